/*
 * Starts a child with posix_spawn, with stdin from /dev/null and stdout and stderr sent into two
 * pipes that a background thread drains into strings under a mutex. wait polls waitpid with
 * WNOHANG every 5 ms until a deadline, stores the exit code once and then joins the reader. The
 * destructor kills and reaps any child that has no stored code before joining the reader.
 * run_program chains these steps: spawn, wait, kill on time-out, then copy both outputs.
 */
#include "support/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

extern char** environ;

namespace korvi::testing {

Subprocess::Subprocess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    int out_pipe[2], err_pipe[2];
    // O_CLOEXEC keeps the original pipe descriptors out of the child, so only the copies placed on
    // 1 and 2 by the file actions survive exec.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> args, envp;
    // The const_cast only satisfies posix_spawn's char* parameter type; the strings in argv
    // outlive the call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // envp points into env_text, which must stay alive until posix_spawn returns.
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn, not posix_spawnp, so there is no PATH search and argv[0] must be a usable path.
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends so that the reader gets end of file once the child's copies
    // close.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    // The reader thread now owns both read ends and closes each one when it is done.
    reader_ = std::thread([this, o = out_pipe[0], e = err_pipe[0]] { reader(o, e); });
}

Subprocess::~Subprocess() {
    // An empty code_ means the child has not been reaped yet.
    if (!code_) {
        kill();
        wait(30.0);
    }
    if (reader_.joinable()) reader_.join();
}

void Subprocess::reader(int out_fd, int err_fd) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open = 2;
    char buf[4096];
    while (open > 0) {
        // Blocks with no time-out; a failed poll, such as one interrupted by a signal, is simply
        // retried.
        if (poll(fds, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                std::lock_guard lk(mu_);
                (i == 0 ? out_ : err_).append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

std::optional<int> Subprocess::wait(double timeout_s) {
    // The stored code makes later calls return without calling waitpid again.
    if (code_) return code_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (reader_.joinable()) reader_.join();  // the pipes close with the child
            return code_;
        }
        // On time-out the child is left running; the caller decides whether to kill it.
        if (std::chrono::steady_clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Subprocess::kill() {
    // The guards keep a reaped pid, or -1 (which kill would apply to every process it may signal),
    // from ever being signalled.
    if (!code_ && pid_ > 0) ::kill(pid_, SIGKILL);
}

// Returns a copy under the lock because the reader thread may still be appending.
std::string Subprocess::out() const {
    std::lock_guard lk(mu_);
    return out_;
}
std::string Subprocess::err() const {
    std::lock_guard lk(mu_);
    return err_;
}

// Splits each environ entry at its first '=', so values may contain '='; unset is applied before
// set, so a name in both lists ends up set to the new value.
std::map<std::string, std::string> environment_with(const std::map<std::string, std::string>& set,
                                                    const std::vector<std::string>& unset) {
    std::map<std::string, std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string kv(*e);
        const auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& name : unset) env.erase(name);
    for (const auto& [k, v] : set) env[k] = v;
    return env;
}

RunResult run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                      double timeout_s) {
    Subprocess p(argv, env);
    RunResult r;
    r.code = p.wait(timeout_s);
    // On time-out the child is killed and reaped, code stays empty, and the outputs read
    // afterwards hold everything written before the kill.
    if (!r.code) {
        p.kill();
        p.wait(30.0);
    }
    r.out = p.out();
    r.err = p.err();
    return r;
}

}  // namespace korvi::testing
