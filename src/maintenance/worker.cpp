#include "maintenance/worker.h"

#include <thread>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "util/debug.h"

namespace korvi {

namespace {

void name_this_thread(const std::string& name) {
#if defined(__linux__)
    // The kernel keeps 15 characters.
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
#else
    (void)name;
#endif
}

}  // namespace

WorkerDone start_worker(std::string name, std::string tag, std::function<void()> body) {
    auto done = std::make_shared<util::Event>();
    std::thread([name = std::move(name), tag = std::move(tag), body = std::move(body), done]() mutable {
        try {
            name_this_thread(name);
            body();
        } catch (const std::exception& e) {
            util::dbg(tag, name + " failed: " + e.what());
        } catch (...) {
            util::dbg(tag, name + " failed: unknown exception");
        }
        body = nullptr;  // drop captures before signalling the end
        done->set();
    }).detach();
    return done;
}

}  // namespace korvi
