/*
 * Thin wrappers over C runtime, Win32 and POSIX calls that tests use to set environment variables
 * for a scope, read peak memory and open-handle counts, and probe for symbolic links, each with
 * one branch per platform.
 */
#include "support/portable.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#include <winternl.h>
#else
#include <sys/resource.h>
#endif

#include "support/test_paths.h"

namespace korvi::testing {

void set_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable there.
    ::_putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
#endif
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // The old value is read before the new one is set, so the destructor can restore it, or remove
    // the variable when it was absent.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set_env(name_, value);
}

ScopedEnv::~ScopedEnv() { set_env(name_, old_); }

long peak_rss_kib() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    // A failed query reports 0. The peak working set comes in bytes.
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters))) return 0;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    // On Linux ru_maxrss is already in KiB.
    return u.ru_maxrss;
#endif
}

long open_handle_count() {
#ifdef _WIN32
    // The system's handle table, filtered to ours: Wine answers
    // GetProcessHandleCount with 0.
    constexpr NTSTATUS too_small = static_cast<NTSTATUS>(0xC0000004L);
    std::vector<unsigned char> buffer(1 << 16);
    NTSTATUS status = 0;
    ULONG needed = 0;
    while ((status = ::NtQuerySystemInformation(SystemHandleInformation, buffer.data(),
                                                static_cast<ULONG>(buffer.size()), &needed)) == too_small)
        buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
    if (status < 0) return -1;
    const auto* table = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    const ULONG self = ::GetCurrentProcessId();
    long count = 0;
    for (ULONG i = 0; i < table->Count; ++i) count += table->Handle[i].OwnerPid == self;
    return count;
#else
    return static_cast<long>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator{}));
#endif
}

bool symlinks_supported() {
#ifdef _WIN32
    // Probed once per process, since the static is initialised on the first call. Both a file link
    // and a directory link must succeed.
    static const bool supported = [] {
        namespace fs = std::filesystem;
        TempDir dir;
        std::error_code ec;
        fs::create_symlink("target", dir / "file", ec);
        const bool files = !ec;
        fs::create_directory_symlink(dir.path(), dir / "folder", ec);
        // files was taken before ec was reused, so this checks both creations.
        return files && !ec;
    }();
    return supported;
#else
    return true;
#endif
}

}  // namespace korvi::testing
