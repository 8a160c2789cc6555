#pragma once
// What tests need of the system, the same on Linux and Windows: setting an
// environment variable, and whether this system lets them make symbolic
// links (mingw's file-system library does not, under Wine or on Windows).
#include <filesystem>
#include <optional>
#include <string>

namespace korvi::testing {

// Sets the variable, or removes it when value is nothing.
void set_env(const std::string& name, const std::optional<std::string>& value);

// Sets a variable while it lives and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The process's peak resident memory so far, in KiB.
long peak_rss_kib();

// The files and other system objects the process holds open: its descriptors
// on Linux, its handles on Windows. (Under Wine, /proc/self/fd counts Wine's
// own descriptors too, which come and go with its threads and caches.)
long open_handle_count();

// True when a file and a directory link can be made (tried once, in the
// temporary directory).
bool symlinks_supported();

}  // namespace korvi::testing

// Ends a test that makes symbolic links where none can be made, with the reason.
#define KORVI_SKIP_WITHOUT_SYMLINKS()                                                                \
    do {                                                                                             \
        if (!::korvi::testing::symlinks_supported())                                                 \
            GTEST_SKIP() << "symbolic links cannot be made here (mingw's std::filesystem has none)"; \
    } while (0)

// Ends a test of a POSIX-only matter (file modes, signals) on Windows, with the reason.
#ifdef _WIN32
#define KORVI_SKIP_ON_WINDOWS(reason) GTEST_SKIP() << reason
#else
#define KORVI_SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif
