#pragma once
// A child program with its own environment, its standard output and error
// collected by a reader thread, waited for with a time-out.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace korvi::testing {

class Subprocess {
public:
    // env: the whole environment of the child (nothing inherited).
    Subprocess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
    ~Subprocess();  // kills a child that is still running
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // The exit code, or nothing when it did not end in time (-1: killed by a signal).
    std::optional<int> wait(double timeout_s);
    void kill();
    std::string out() const;
    std::string err() const;
    pid_t pid() const { return pid_; }

private:
    void reader(int out_fd, int err_fd);

    pid_t pid_ = -1;
    std::optional<int> code_;
    mutable std::mutex mu_;
    std::string out_, err_;
    std::thread reader_;
};

// The test process's environment plus/minus some variables.
std::map<std::string, std::string> environment_with(const std::map<std::string, std::string>& set,
                                                    const std::vector<std::string>& unset = {});

// Runs to the end (killed after timeout_s): exit code, stdout, stderr.
struct RunResult {
    std::optional<int> code;
    std::string out, err;
};
RunResult run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                      double timeout_s = 60.0);

}  // namespace korvi::testing
