// A plain bubble for the quick start guide: the page's title and text in the
// middle of the window with its Prev, Next and Skip/Done buttons. It stores the
// rectangles the guide's click callback tests. (The overlay that points at the
// window's parts draws over this one's place.)
#include <algorithm>

#include "render/draw.h"
#include "ui/hint_blocks.h"
#include "ui/startup_help_dialog.h"
#include "ui/text.h"
#include "util/numeric.h"

namespace korvi::ui {

// Nothing is drawn and none of m's rectangles are changed when there are no pages or no target, so
// the rectangles from the last frame drawn stay in m.
void _draw_startup_help_modal(Dialogs& dialogs, StartupHelpRecord& m) {
    Host& host = dialogs.host();
    const GuiLayer layer = host.gui_layer();
    TTF_Font* mb = host.fonts()._mb_font;
    TTF_Font* title_font = host.fonts()._prog_font;
    if (m.pages.empty() || !layer.target) return;
    const long long n = static_cast<long long>(m.pages.size());
    // m.idx may lie outside the pages; clamping to 0..n-1 shows the nearest one, e.g. idx 7 with 3
    // pages shows page 2. The early return makes n at least 1.
    const StartupHelpPage& page = m.pages[static_cast<std::size_t>(std::clamp(m.idx, 0LL, n - 1))];
    const int w = 315;
    const int pad = 14;
    const int lh = font_line_skip(mb);
    const std::vector<std::string> body = _wrap(mb, page.body, w - 2 * pad);
    // Height stacks padding, title line, an 8 px gap, the wrapped body, a 12 px gap, the 26 px
    // button row and padding; with line skips of 20 and 3 body lines: 14+20+8+60+12+26+14 = 154.
    const int h = pad + font_line_skip(title_font) + 8 + static_cast<int>(body.size()) * lh + 12 + 26 + pad;
    const int x = static_cast<int>(util::floor_div(static_cast<long long>(layer.gui_w) - w, 2));
    // Centred with floor_div so odd leftovers round down; only y is clamped at 0, keeping the
    // title on screen in a window shorter than the bubble.
    const int y = static_cast<int>(std::max<long long>(0, util::floor_div(static_cast<long long>(layer.gui_h) - h, 2)));
    render::fill_rounded_rect(layer.target, {x, y, w, h}, 8, {34, 34, 44, 245}, render::Blend::blend);
    render::draw_rounded_rect(layer.target, {x, y, w, h}, 8, 1, {95, 95, 115, 255}, render::Blend::blend);
    int ty = y + pad;
    blit_text(layer.target, render_text(title_font, page.title, {255, 215, 80}), x + pad, ty);
    ty += font_line_skip(title_font) + 8;
    for (const std::string& line : body) {
        blit_text(layer.target, render_text(mb, line, {220, 220, 230}), x + pad, ty);
        ty += lh;
    }
    // Compared with the unclamped idx, so an idx past the end also counts as the last page.
    const bool last = m.idx >= n - 1;
    const int by = y + h - pad - 26;
    const Rect prev{x + pad, by, 70, 26};
    // Right-aligned: the finish button at the right padding, Next 8 px to its left; Prev sits at
    // the left padding.
    const Rect finish{x + w - pad - 60, by, 60, 26};
    const Rect next{finish.x - 8 - 70, by, 70, 26};
    const auto button = [&](const Rect& r, const std::string& label) {
        render::fill_rounded_rect(layer.target, {r.x, r.y, r.w, r.h}, 4, {58, 58, 76, 255}, render::Blend::blend);
        const Surface s = render_text(mb, label, {220, 220, 230});
        blit_text(layer.target, s, r.x + static_cast<int>(util::floor_div(r.w - surface_w(s), 2)),
                  r.y + static_cast<int>(util::floor_div(r.h - surface_h(s), 2)));
    };
    button(prev, "\u25c4  Prev");
    if (!last) button(next, "Next  \u25ba");
    button(finish, last ? "Done" : "Skip");
    // The click callback tests these, so they must match what was just drawn; _next_r is empty on
    // the last page, where no Next is drawn.
    m.rect = Rect{x, y, w, h};
    m._prev_r = prev;
    m._next_r = last ? std::nullopt : std::optional<Rect>(next);
    m._finish_r = finish;
}

}  // namespace korvi::ui
