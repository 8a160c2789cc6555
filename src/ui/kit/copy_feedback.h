#pragma once
// The copy feedback of a dialog's command boxes: the command last clicked and
// whether it reached the clipboard. Records of kinds with command boxes derive
// from it, so the generic copy_command action can store its result.
#include <string>

namespace korvi::ui {

struct CopyResult {
    std::string command;
    std::string status;  // "", "copied" or "failed"
    friend bool operator==(const CopyResult&, const CopyResult&) = default;
};

struct HasCopyResult {
    virtual ~HasCopyResult() = default;
    CopyResult copy_result;
};

}  // namespace korvi::ui
