#include "maintenance/worker.h"

#include "util/debug.h"
#include "util/thread_name.h"

namespace korvi {

WorkerSet::~WorkerSet() { cancel_and_join(); }

WorkerDone WorkerSet::start(std::string name, std::string tag, std::function<void()> body) {
    auto done = std::make_shared<util::Event>();
    std::lock_guard lk(mutex_);
    if (cancel_.load()) {
        done->set();
        return done;
    }
    // Reap the workers that have ended, so a long session does not collect threads.
    for (auto it = running_.begin(); it != running_.end();) {
        if (it->done->is_set()) {
            it->thread.join();
            it = running_.erase(it);
        } else {
            ++it;
        }
    }
    std::thread thread([name = std::move(name), tag = std::move(tag), body = std::move(body), done]() mutable {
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
