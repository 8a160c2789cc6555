#pragma once
// A scripted NativeDialogs: each standard dialog takes its outcome from a
// script (cancel when the script is empty), every call is recorded, and the
// two small windows stay "open" until the test answers them. The event wait
// really blocks until the waker is called, so a loop that polls shows up.
// The owner each dialog was shown for is kept, and the raiser counts.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/native_dialogs.h"

namespace korvi::testing {

class FakeNativeDialogs : public NativeDialogs {
public:
    struct Call {
        std::string kind;  // open_file, save_file, ask_yes_no, show_info, choose_color, name_window, skin_dir_window
        std::string title;
        std::vector<FileType> types;
        std::string extra;  // default extension, message or initial text
        Rgb color{};
    };

    // Scripts, consumed front first.
    std::deque<DialogOutcome<std::string>> paths;
    std::deque<DialogOutcome<bool>> yes_no;
    std::deque<DialogOutcome<std::optional<Rgb>>> colors;
    DialogError window_error;      // the next window fails to build with this
    bool throw_in_next_call = false;  // the next dialog call throws instead

    std::vector<Call> calls;
    std::vector<std::optional<NativeWindowId>> owners;  // the owner at each call, beside `calls`
    std::optional<NativeWindowId> owner;                // the one set last
    std::function<void(bool, std::string)> name_done;
    std::function<void(std::string)> dir_done;
    std::function<std::string(const std::string&)> initial_dir_for;
    std::function<bool()> quitting;
    std::function<void()> on_call;  // runs inside every dialog call (to post while "open")

    DialogOutcome<std::string> open_file(const std::string& title, const std::vector<FileType>& types) override {
        enter({"open_file", title, types, "", {}});
        return take(paths, DialogOutcome<std::string>::ok(""));
    }
    DialogOutcome<std::string> save_file(const std::string& title, const std::string& ext,
                                         const std::vector<FileType>& types) override {
        enter({"save_file", title, types, ext, {}});
        return take(paths, DialogOutcome<std::string>::ok(""));
    }
    DialogOutcome<bool> ask_yes_no(const std::string& title, const std::string& message) override {
        enter({"ask_yes_no", title, {}, message, {}});
        return take(yes_no, DialogOutcome<bool>::ok(false));
    }
    DialogOutcome<bool> show_info(const std::string& title, const std::string& message) override {
        enter({"show_info", title, {}, message, {}});
        return DialogOutcome<bool>::ok(true);
    }
    DialogOutcome<std::optional<Rgb>> choose_color(const std::string& title, Rgb initial,
                                                   std::function<bool()> q) override {
        enter({"choose_color", title, {}, "", initial});
        quitting = std::move(q);
        return take(colors, DialogOutcome<std::optional<Rgb>>::ok(std::nullopt));
    }
    DialogError open_name_window(const std::string& initial, std::function<void(bool, std::string)> done) override {
        enter({"name_window", "", {}, initial, {}});
        if (auto err = std::exchange(window_error, std::nullopt)) return err;
        name_done = std::move(done);
        return std::nullopt;
    }
    DialogError open_skin_dir_window(const std::string& initial, std::function<std::string(const std::string&)> dir_for,
                                     std::function<void(std::string)> done) override {
        enter({"skin_dir_window", "", {}, initial, {}});
        if (auto err = std::exchange(window_error, std::nullopt)) return err;
        initial_dir_for = std::move(dir_for);
        dir_done = std::move(done);
        return std::nullopt;
    }

    void process_events(bool wait) override {
        std::unique_lock lk(wake_->m);
        ++process_calls;
        if (!wait) return;
        ++blocking_waits;
        wake_->cv.wait(lk, [&] { return wake_->pending > 0; });
        wake_->pending = 0;
    }
    void set_owner(std::optional<NativeWindowId> main_window) override { owner = main_window; }
    // As the real backend, shutdown closes the small windows unanswered: their
    // answers go while the program's queues and quit event still live.
    void destroy_root() override {
        name_done = nullptr;
        dir_done = nullptr;
    }
    std::function<void()> raiser() override {
        return [r = raises_] { r->fetch_add(1); };
    }
    int raises() const { return raises_->load(); }

    std::function<void()> waker() override {
        return [w = wake_] {
            {
                std::lock_guard lk(w->m);
                ++w->pending;
                ++w->total;
            }
            w->cv.notify_all();
        };
    }
    int wakes() const {
        std::lock_guard lk(wake_->m);
        return wake_->total;
    }
    int process_calls = 0;
    int blocking_waits = 0;

private:
    struct Wake {
        std::mutex m;
        std::condition_variable cv;
        int pending = 0;
        int total = 0;
    };
    std::shared_ptr<Wake> wake_ = std::make_shared<Wake>();
    std::shared_ptr<std::atomic<int>> raises_ = std::make_shared<std::atomic<int>>(0);

    void enter(Call call) {
        calls.push_back(std::move(call));
        owners.push_back(owner);
        if (on_call) on_call();
        if (std::exchange(throw_in_next_call, false)) throw std::runtime_error("backend exploded");
    }
    template <class T>
    static T take(std::deque<T>& script, T fallback) {
        if (script.empty()) return fallback;
        T v = std::move(script.front());
        script.pop_front();
        return v;
    }
};

}  // namespace korvi::testing
