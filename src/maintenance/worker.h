#pragma once
// Short-lived background workers (the update checks). Every worker belongs to
// a WorkerSet, and the set's owner outlives what its workers use: destroying
// the set raises its cancel flag and joins every worker, so none is left
// running on freed state or past the process's exit. Each worker sets its
// `done` event last, which is all a test (or anything else) may wait for.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/event.h"

namespace korvi {

using WorkerDone = std::shared_ptr<util::Event>;

// Starts a thread running the function, as std::thread does (which throws
// std::system_error when the system has no thread to give); a test puts in one
// that fails.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

class WorkerSet {
public:
    explicit WorkerSet(ThreadStarter start_thread = {});
    ~WorkerSet();  // cancel_and_join()
    WorkerSet(const WorkerSet&) = delete;
    WorkerSet& operator=(const WorkerSet&) = delete;

    // Starts `body` on a thread named `name`; any exception it lets out is
    // caught and logged under `tag`. Returns the event set when the thread has
    // ended. When the body cannot run (after cancel_and_join, or no thread
    // could be started) it is logged under `tag`, `not_run` is given the
    // reason on the caller's thread, and the event is already set. Nothing is
    // thrown to the caller.
    WorkerDone start(std::string name, std::string tag, std::function<void()> body,
                     std::function<void(const std::string& why)> not_run = {});

    // Raised by cancel_and_join; long waits of a worker (HttpOptions::cancel) watch it.
    const std::atomic<bool>& cancel_flag() const { return cancel_; }
    // Asks every worker to give up and waits until all have ended. Idempotent.
    void cancel_and_join();

private:
    struct Running {
        std::thread thread;
        WorkerDone done;
    };
    ThreadStarter start_thread_;
    std::mutex mutex_;  // guards running_ and the start/cancel order
    std::vector<Running> running_;
    std::atomic<bool> cancel_{false};
};

}  // namespace korvi
