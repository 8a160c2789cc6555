#pragma once
// The one seam for synthetic keyboard output: bring a backend up and down,
// press and release keys by canonical key name, and explain to the user what
// the platform needs when injection does not work. Backends: uinput (Linux),
// SendInput (Windows), and an unsupported one for every other platform.
#include <string>
#include <string_view>
#include <vector>

namespace korvi {

// One line of advice: prose, or a command the dialog shows as a copyable terminal line.
struct HintLine {
    enum class Kind { text, cmd };
    Kind kind = Kind::text;
    std::string text;
    bool operator==(const HintLine&) const = default;
};
using HintLines = std::vector<HintLine>;

class Injector {
public:
    virtual ~Injector() = default;

    // Whether this system can inject keystrokes. Cheap: opens and creates nothing.
    virtual bool is_supported() = 0;
    // Brings the backend up; true when keys can actually be sent. A second call while up is a success.
    virtual bool open_backend() = 0;
    // Takes the backend down; safe when nothing is open.
    virtual void close_backend() = 0;
    // A key-down / key-up of a canonical key name (any case); false when nothing was sent.
    virtual bool press(std::string_view name) = 0;
    virtual bool release(std::string_view name) = 0;

    // Short name of the mechanism for the menu entry; empty where naming it tells the user nothing.
    virtual std::string backend_label() = 0;
    // How key bindings reach other programs here; the same whether or not injection works.
    virtual std::string platform_overview() = 0;
    // Why injection is unavailable; empty when it is supported.
    virtual std::string platform_note() = 0;
    // The fix, as advice lines; empty when there is nothing to advise.
    virtual HintLines platform_hint_lines() = 0;
};

// The backend of the platform this program was built for, created on first
// use and kept for the life of the process.
Injector& platform_injector();

}  // namespace korvi
