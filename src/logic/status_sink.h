#pragma once
// Where code off the logic thread's own files posts the toasts the user sees;
// StatusBoard is the real one.
#include <string>

#include "util/color.h"
#include "util/status_colors.h"

namespace korvi {

class StatusSink {
public:
    virtual ~StatusSink() = default;
    // Callable from any thread.
    virtual void _set_status(const std::string& msg, Rgb color = {255, 255, 255}, double duration = 4.0) = 0;
};

// The refusal every native-dialog request gives while another dialog is open.
inline void say_dialog_already_open(StatusSink& status) {
    status._set_status("A dialog is already open.", WARN_COLOR, 2.0);
}

}  // namespace korvi
