#pragma once
// The real Desktop and the one way dialogs reveal a directory.
//
// Both checks live in SystemDesktop itself, so no caller can skip them: it
// opens only web addresses (is_web_url) and shows only an existing directory
// named by an absolute path; anything else is refused with a debug line and
// launches nothing. reveal_dir_in_files() adds what a dialog needs on top:
// relative paths taken from the application directory, and the toast
// "Directory not found." when there is nothing to show.
#include <string>

#include "ui/desktop_launch.h"
#include "ui/host.h"

namespace korvi::ui {

inline constexpr const char* DIRECTORY_NOT_FOUND = "Directory not found.";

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

// Shows a skin directory in the file manager: a relative path is taken from
// base_dir (the application directory). Only an existing directory is handed
// to the desktop, as an absolute path; otherwise the toast above, no launch.
bool reveal_dir_in_files(Host& host, const std::string& rel_or_abs, const std::string& base_dir);

}  // namespace korvi::ui
