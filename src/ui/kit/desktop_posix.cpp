// The POSIX launcher: posix_spawnp of xdg-open with an argument vector; a
// detached thread waits for the child so none is left a zombie.
#ifndef _WIN32
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "ui/kit/desktop_launch.h"
#include "ui/kit/log_tag.h"
#include "util/debug.h"

extern char** environ;

namespace korvi::ui {

bool spawn_reaped(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        _dbg("could not start " + argv.front() + " (error " + std::to_string(rc) + ")");
        return false;
    }
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // No thread for the waiter: reap in place rather than leave a zombie.
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return true;
}

OpenFn platform_open(SpawnFn spawn) { return xdg_open(spawn ? std::move(spawn) : SpawnFn(spawn_reaped)); }

OpenFn shell_execute_open() {
    return [](const std::string&) { return false; };
}

}  // namespace korvi::ui
#endif
