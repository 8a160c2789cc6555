#pragma once
// The real Desktop.
//
// Both checks live in SystemDesktop itself, so no caller can skip them: it
// opens only web addresses (is_web_url) and shows only an existing directory
// named by an absolute path; anything else is refused with a debug line and
// launches nothing.
#include <string>

#include "ui/kit/desktop_launch.h"
#include "ui/kit/host.h"

namespace korvi::ui {

class SystemDesktop final : public Desktop {
public:
    explicit SystemDesktop(OpenFn open = platform_open()) : _open(std::move(open)) {}
    bool open_url(const std::string& url) override;
    bool show_directory(const std::string& dir) override;

private:
    OpenFn _open;
};

// Whether dir names an existing directory by an absolute path.
bool is_existing_absolute_directory(const std::string& dir);

}  // namespace korvi::ui
