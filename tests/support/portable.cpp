#include "support/portable.h"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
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
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set_env(name_, value);
}

ScopedEnv::~ScopedEnv() { set_env(name_, old_); }

long peak_rss_kib() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters))) return 0;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
#endif
}

bool symlinks_supported() {
#ifdef _WIN32
    static const bool supported = [] {
        namespace fs = std::filesystem;
        TempDir dir;
        std::error_code ec;
        fs::create_symlink("target", dir / "file", ec);
        const bool files = !ec;
        fs::create_directory_symlink(dir.path(), dir / "folder", ec);
        return files && !ec;
    }();
    return supported;
#else
    return true;
#endif
}

}  // namespace korvi::testing
