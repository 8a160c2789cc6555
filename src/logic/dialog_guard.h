#pragma once
// One native dialog at a time. A request for one goes to the main thread's
// dialog loop through the UiMainOp queue and sets the guard; the answer (a
// UiEvent) clears it. Touched only on the logic thread, but for the raise
// request, which the main thread listens to.
#include <utility>

#include "logic/ui_event.h"
#include "util/doorbell.h"
#include "util/queue.h"

namespace korvi {

class DialogGuard {
public:
    explicit DialogGuard(util::Queue<UiMainOp>& ui_main_queue) : ui_main_q_(ui_main_queue) {}

    bool is_open() const { return open_; }
    void set_open(bool open) { open_ = open; }
    // The answer came (or the request was dropped).
    void close() { open_ = false; }
    // Sets the guard and posts the dialog request.
    void open(UiMainOp op) {
        open_ = true;
        _ui_post_main(std::move(op));
    }
    void _ui_post_main(UiMainOp op) { ui_main_q_.put(std::move(op)); }

    // A request was refused because a dialog is open: the open one is asked
    // to the front, since the user may have lost it behind the window.
    void refused() { raise_request_.ring(); }
    // Rung by refused(); the main thread's dialog loop listens to it.
    const util::Doorbell& raise_request() const { return raise_request_; }

private:
    util::Queue<UiMainOp>& ui_main_q_;
    bool open_ = false;
    util::Doorbell raise_request_;
};

}  // namespace korvi
