#include "maintenance/worker.h"

#include "util/debug.h"
#include "util/thread_name.h"

namespace korvi {

WorkerSet::WorkerSet(ThreadStarter start_thread) : start_thread_(std::move(start_thread)) {
    if (!start_thread_) start_thread_ = [](std::function<void()> run) { return std::thread(std::move(run)); };
}

WorkerSet::~WorkerSet() { cancel_and_join(); }

WorkerDone WorkerSet::start(std::string name, std::string tag, std::function<void()> body,
                            std::function<void(const std::string& why)> not_run) {
    auto done = std::make_shared<util::Event>();
    std::string refused;
    {
        std::lock_guard lk(mutex_);
        if (cancel_.load()) {
            refused = "shutting down";
        } else {
            // Reap the workers that have ended, so a long session does not collect threads.
            for (auto it = running_.begin(); it != running_.end();) {
                if (it->done->is_set()) {
                    it->thread.join();
                    it = running_.erase(it);
                } else {
                    ++it;
                }
            }
            try {
                // Room first: a started thread that could not be kept would end the process.
                running_.reserve(running_.size() + 1);
                std::thread thread = start_thread_([name, tag, body = std::move(body), done]() mutable {
                    try {
                        util::name_this_thread(name);
                        body();
                    } catch (const std::exception& e) {
                        util::dbg(tag, name + " failed: " + e.what());
                    } catch (...) {
                        util::dbg(tag, name + " failed: unknown exception");
                    }
                    body = nullptr;  // drop captures before signalling the end
                    done->set();
                });
                running_.push_back({std::move(thread), done});
                return done;
            } catch (...) {
                refused = util::current_exception_text();
            }
        }
    }
    // Told outside the lock: not_run may start another worker.
    util::dbg(tag, name + " not started: " + refused);
    if (not_run) {
        try {
            not_run(refused);
        } catch (...) {
            util::dbg(tag, name + " could not tell that it did not start: " + util::current_exception_text());
        }
    }
    done->set();
    return done;
}

void WorkerSet::cancel_and_join() {
    std::vector<Running> all;
    {
        std::lock_guard lk(mutex_);
        cancel_.store(true);
        all.swap(running_);
    }
    // Joined outside the lock: a worker never takes it, but a late start() may.
    for (auto& r : all)
        if (r.thread.joinable()) r.thread.join();
}

}  // namespace korvi
