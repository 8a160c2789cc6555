#pragma once
// The main thread's dialog loop: takes the logic thread's requests from
// ui_main_queue, shows each as a native dialog and answers on ui_event_queue.
//
// It blocks in the backend's event wait while there is nothing to do; a put
// on ui_main_queue and the quit event wake it. Requests are served only from
// the loop itself, one per pass in posting order, never from inside a
// standard dialog's own event processing, so a second request waits until
// the open chooser closes.
//
// A refused request rings the raise doorbell on the logic thread; the ring
// goes straight to the backend's raiser, which gets through to a chooser
// blocked in its own loop, so it never waits for a pass.
//
// Every guarded request (all but show_about) is answered exactly once on
// every path: a failing dialog, a backend that throws and a payload of the
// wrong shape included, because the logic thread refuses every later dialog
// until it hears an answer.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "logic/ui_event.h"
#include "shell/native_dialogs.h"
#include "util/doorbell.h"
#include "util/event.h"
#include "util/queue.h"

namespace korvi {

// Longest key-binding name kept, in characters.
inline constexpr std::size_t KEYBIND_NAME_MAX_CHARS = 32;

// What the loop follows besides its two queues and quit; each may be left out.
struct DialogLoopLinks {
    // Rung when a request was refused because a dialog is open.
    const util::Doorbell* raise_request = nullptr;
    // The main window once it is up; asked before every request, and the
    // dialog shown for it belongs to that window.
    std::function<std::optional<NativeWindowId>()> main_window;
};

class DialogLoop {
public:
    // Installs the backend's waker as the listener of ui_main_queue and of
    // quit, and its raiser as the listener of the raise doorbell; all are
    // removed again by the destructor.
    DialogLoop(NativeDialogs& dialogs, util::Queue<UiMainOp>& ui_main_queue, util::Queue<UiEvent>& ui_event_queue,
               const util::Event& quit, std::string base_dir, DialogLoopLinks links = {});
    ~DialogLoop();
    DialogLoop(const DialogLoop&) = delete;
    DialogLoop& operator=(const DialogLoop&) = delete;

    // Runs passes until quit is set.
    void run();
    // One pass: false when quit is set (nothing done). Otherwise serves at
    // most one request, then runs the backend's events, blocking first when
    // no request is waiting and `may_block`.
    bool run_pass(bool may_block = true);
    // Serves one request; never throws.
    void serve(const UiMainOp& op);

private:
    void _pick_fw();
    void _pick_pak(const UiMainPayload& payload);
    void _edit_keybind_name(const UiMainPayload& payload);
    void _edit_skin_dir(const UiMainPayload& payload);
    void _pick_skin_bg_color(const UiMainPayload& payload);
    void _show_about();

    NativeDialogs& dialogs_;
    util::Queue<UiMainOp>& ops_;
    util::Queue<UiEvent>& answers_;
    const util::Event& quit_;
    std::string base_dir_;
    DialogLoopLinks links_;
};

// The name a key binding gets from its window: the entry's text without
// white space at either end, cut to 32 characters; "" when not accepted.
std::string keybind_name_from(bool accepted, const std::string& text);

// The skin directory window's Browse start: the typed directory when it
// exists (relative texts against base_dir), else base_dir.
std::string _current_initial_dir(const std::string& text, const std::string& base_dir);

}  // namespace korvi
