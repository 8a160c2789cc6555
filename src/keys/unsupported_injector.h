#pragma once
// The backend of a platform without key injection: nothing is ever sent, and
// the texts say that key bindings need Windows or Linux.
#include "keys/injector.h"

namespace korvi {

class UnsupportedInjector final : public Injector {
public:
    bool is_supported() override { return false; }
    bool open_backend() override { return false; }
    void close_backend() override {}
    bool press(std::string_view) override { return false; }
    bool release(std::string_view) override { return false; }
    std::string backend_label() override { return {}; }
    std::string platform_overview() override;
    std::string platform_note() override;
    HintLines platform_hint_lines() override { return {}; }
};

}  // namespace korvi
