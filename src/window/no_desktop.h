#pragma once
// The desktop seam until the launcher is wired in: it starts nothing and says so.
#include <string>

#include "ui/host.h"

namespace korvi::window {

class NoDesktop final : public ui::Desktop {
public:
    bool open_url(const std::string&) override { return false; }
    bool show_directory(const std::string&) override { return false; }
};

}  // namespace korvi::window
