/*
 * Builds and opens the dialog shown when a port cannot be opened. The render thread's opener fills
 * a PortErrorRecord with the port and error text, and adds permission hints only when the text
 * reads as a refused access. make_port_error_modal wraps the record in a typed modal whose draw
 * step is draw_port_error_plain, which paints one ellipsized line for the port, the error and each
 * hint.
 */
#include "window/port_error_modal.h"

#include <algorithm>
#include <cctype>

#include "render/text.h"
#include "ui/modal_draw.h"
#include "window/render_thread.h"

namespace korvi {
namespace window {

// Lowercases a copy, then looks for any of the phrases as a substring, so "[Errno 13] Permission
// denied" matches on both "permission" and "errno 13".
bool is_permission_error(const std::string& error) {
    std::string text = error;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* word : {"permission", "access denied", "access is denied", "errno 13"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

// With no panel from begin_modal_frame it returns before finish_modal_frame; each line is
// ellipsized to the design width less 32, a 16 px margin on each side, and y advances by the
// font's line skip plus 2.
void draw_port_error_plain(ui::Dialogs& dialogs, PortErrorRecord& m) {
    ui::ModalFrame f = ui::begin_modal_frame(dialogs, m, ui::ModalLook::first, {360, 560, 160, 320},
                                             "Could not open port");
    if (!f.panel) return;
    ui::Host& host = dialogs.host();
    TTF_Font* font = host.fonts()._mb_font;
    const int lh = render::font_line_skip(font) + 2;
    const int room = f.design.w - 32;
    int y = ui::_TITLE_H + 14;
    auto line = [&](const std::string& text, Rgb color) {
        render::draw_text(f.panel.get(), font, render::_ellipsize(font, text, room), color, 16, y);
        y += lh;
    };
    line("Port: " + m.port, {230, 230, 240});
    line(m.error, {235, 110, 110});
    // Command hints are prefixed with "$ " so they read as shell lines; other hints are drawn as
    // they are.
    for (const HintLine& h : m.hint_lines) line(h.kind == HintLine::Kind::cmd ? "$ " + h.text : h.text, {200, 200, 215});
    ui::finish_modal_frame(dialogs, m, f);
}

std::shared_ptr<ui::LegacyModal> make_port_error_modal(std::shared_ptr<PortErrorRecord> record) {
    ui::ModalCallbacks<PortErrorRecord> cb;
    cb.draw = draw_port_error_plain;
    return ui::make_typed_modal(std::move(record), std::move(cb), true);
}

}  // namespace window

void RenderThread::_open_port_error_modal(const std::string& port, const std::string& error) {
    auto m = std::make_shared<window::PortErrorRecord>();
    m->port = port;
    m->error = error;
    // Without a permission match hint_lines stays empty, and the dialog shows just the port and
    // the error.
    if (window::is_permission_error(error)) m->hint_lines = _port_permission_hint(port);
    _dialogs.open(window::make_port_error_modal(std::move(m)));
}

}  // namespace korvi
