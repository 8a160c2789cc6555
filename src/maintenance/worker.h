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

class WorkerSet {
public:
    WorkerSet() = default;
    ~WorkerSet();  // cancel_and_join()
    WorkerSet(const WorkerSet&) = delete;
    WorkerSet& operator=(const WorkerSet&) = delete;

    // Starts `body` on a thread named `name`; any exception it lets out is
    // caught and logged under `tag`. Returns the event set when the thread has
    // ended. After cancel_and_join nothing runs and the event is already set.
    WorkerDone start(std::string name, std::string tag, std::function<void()> body);

    // Raised by cancel_and_join; long waits of a worker (HttpOptions::cancel) watch it.
    const std::atomic<bool>& cancel_flag() const { return cancel_; }
    // Asks every worker to give up and waits until all have ended. Idempotent.
    void cancel_and_join();

private:
    struct Running {
        std::thread thread;
        WorkerDone done;
    };
    std::mutex mutex_;  // guards running_ and the start/cancel order
    std::vector<Running> running_;
    std::atomic<bool> cancel_{false};
};

}  // namespace korvi
