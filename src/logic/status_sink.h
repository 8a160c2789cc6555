#pragma once
// Where code off the logic thread's own files posts the toasts the user sees;
// StatusBoard is the real one.
#include <string>

#include "util/color.h"

namespace korvi {

class StatusSink {
public:
    virtual ~StatusSink() = default;
    // Callable from any thread.
    virtual void _set_status(const std::string& msg, Rgb color = {255, 255, 255}, double duration = 4.0) = 0;
};

}  // namespace korvi
