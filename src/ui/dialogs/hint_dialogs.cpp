/*
 * Builds two dialogs made of hint blocks, the port error and the keybindings notice, plus the
 * permission hint shown under a port error. Each open function fills a record and registers only a
 * draw callback. Each draw builds its blocks at a width found by a first sizing pass and passes
 * them to draw_hint_dialog, which sizes the panel to the blocks, draws them with one OK button and
 * finishes the kept panel. The permission hint depends on the platform and on a group lookup
 * passed in, and by default uses the system's lookups.
 */
#include "ui/dialogs/hint_dialogs.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "render/draw.h"
#include "ui/kit/modal_draw.h"
#include "util/groups.h"
#include "util/numeric.h"
#include "util/text.h"

namespace korvi::ui {
namespace {

using render::Blend;

constexpr int PAD = 16;
constexpr int BTN_H = 26;

int round_int(double v) {
    const auto r = util::round_half_even_int(v);
    // Rounds half to even and clamps the result to 1..2^20; when round_half_even_int returns no
    // value, the result is 1.
    return r ? static_cast<int>(std::clamp<std::int64_t>(*r, 1, 1 << 20)) : 1;
}

// Steps shared by both hint dialogs: a width pass that fixes the wrap width,
// the blocks, the height from them, the panel, the blocks drawn from below the
// title bar, and OK at the bottom right.
template <class R>
void draw_hint_dialog(Dialogs& dialogs, R& m, const std::string& title, int provisional_h,
                      const std::function<HintBlocks(int panel_w)>& make_blocks) {
    GuiContext& gui = dialogs.gui();
    TTF_Font* mb = gui.fonts()._mb_font;
    const GuiLayer layer = gui.gui_layer();
    const int lh = font_line_skip(mb);
    const int cmd_lh = font_line_skip(gui.mono_font());

    // Width pass at provisional_h: 480 is both the minimum and the maximum width, and the blocks
    // are wrapped to the design width this gives.
    const ModalSize first = _modal_panel_size(layer, 480, 480, provisional_h, provisional_h);
    const int panel_w0 =
        _modal_design_size(first.target_w, round_int(provisional_h * first.ui_scale), first.ui_scale).w;
    const HintBlocks blocks = make_blocks(panel_w0);
    // The height is the 34 title, 16 top pad, the blocks, 8, the 26 button, 8 below it and 4
    // spare, capped at 2^20.
    const long long want_h =
        std::min<long long>(34LL + 16 + _blocks_height(blocks, lh, cmd_lh) + 8 + 26 + 8 + 4, 1 << 20);
    const int panel_h0 = static_cast<int>(want_h);

    const ModalSize size = _modal_panel_size(layer, 480, 480, panel_h0, panel_h0);
    const Size design = _modal_design_size(size);
    // Centred in the layer with floor division; px may go negative when the panel is wider than
    // the layer, while py is held at 0.
    const int px = static_cast<int>(util::floor_div(static_cast<long long>(layer.gui_w) - size.target_w, 2));
    const int py = static_cast<int>(
        std::max<long long>(0, util::floor_div(static_cast<long long>(layer.gui_h) - size.target_h, 2)));

    dialogs.dim_layer(layer, {0, 0, 0, 175});
    render::SurfacePtr surf = dialogs.kept_panel().take_surface(design.w, design.h);
    // With no surface nothing more is drawn, though the layer has already been dimmed this frame.
    if (!surf) return;
    SDL_Surface* panel = surf.get();
    render::fill_rect(panel, {0, 0, design.w, design.h}, {34, 34, 40, 248}, Blend::replace);
    render::draw_rounded_rect(panel, {0, 0, design.w, design.h}, 8, 1, {95, 95, 115, 255}, Blend::replace);
    _draw_dialog_title(gui, panel, title, design.w);
    ModalPanel& ui = _begin_modal_panel(dialogs, m, px, py, design.w, design.h, size.target_w, size.target_h);
    // Blocks start below the title at 34 + 16, and the record's copy_result goes along with them.
    _draw_blocks(gui, panel, ui, blocks, 34 + 16, design.w, PAD, lh, cmd_lh, m.copy_result);
    const int ok_w = render::text_width(mb, "OK") + 32;
    ui.emplace<ButtonWidget>(Rect{design.w - ok_w - 16, design.h - BTN_H - 8, ok_w, BTN_H}, "OK", ButtonStyle::neutral,
                             true, WidgetAction(CommonAction::close_modal));
    const PanelPlacement at{px, py, size.target_w, size.target_h, _modal_alpha_mod(dialogs)};
    dialogs.kept_panel().finish(dialogs, m, std::move(surf), m._ui_panel, at);
}

}  // namespace

// Case-insensitive substring match against a fixed list; any single hit counts.
bool is_port_permission_error(std::string_view error) {
    const std::string lower = util::ascii_lower(error);
    for (const char* word : {"permission", "access denied", "access is denied", "errno 13"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

NodeGroupLookup system_node_groups() { return {util::node_group_id, util::group_name}; }

HintLines _port_permission_hint(const std::string& port, PathFlavor platform, const NodeGroupLookup& groups) {
    using Kind = HintLine::Kind;
    if (platform == PathFlavor::windows) return {{Kind::text, "Try running Korvi as Administrator."}};
    std::optional<std::string> group;
    if (groups.gid_of) {
        // Root is never a group to join, and only a plain name goes into the command.
        if (const auto gid = groups.gid_of(port); gid && *gid != 0 && groups.group_name)
            if (auto name = groups.group_name(*gid); name && util::plain_group_name(*name) && *name != "root")
                group = std::move(name);
    }
    // Without a usable group (no lookup, gid 0, root, or a name that plain_group_name rejects),
    // the text asks the administrator for access instead.
    if (group)
        return {{Kind::text, "Add your user to the '" + *group + "' group, then log out and back in:"},
                {Kind::cmd, "sudo usermod -aG " + *group + " $USER"}};
    return {{Kind::text, "Your user needs read and write access to " + port +
                             ". Ask the administrator of this system to grant it."}};
}

HintLines _port_permission_hint(const std::string& port) {
    return _port_permission_hint(port, native_path_flavor(), system_node_groups());
}

void open_port_error(Dialogs& dialogs, const std::string& port, const std::string& error, HintLines hint_lines) {
    auto rec = std::make_shared<PortErrorRecord>();
    rec->port = port;
    rec->error = error;
    rec->hint_lines = std::move(hint_lines);
    ModalCallbacks<PortErrorRecord> cb;
    cb.draw = _draw_port_error_modal;
    dialogs.open(make_typed_modal<PortErrorRecord>(std::move(rec), std::move(cb), true));
}

void open_port_error(Dialogs& dialogs, const std::string& port, const std::string& error) {
    // Only errors that look like permission errors get a hint; any other error shows just the port
    // and the error text.
    open_port_error(dialogs, port, error, is_port_permission_error(error) ? _port_permission_hint(port) : HintLines{});
}

void open_keybinds_unavailable(Dialogs& dialogs, Injector& injector) {
    auto rec = std::make_shared<KeybindsUnavailableRecord>();
    rec->overview = injector.platform_overview();
    rec->note = injector.platform_note();
    rec->hint_lines = injector.platform_hint_lines();
    ModalCallbacks<KeybindsUnavailableRecord> cb;
    cb.draw = _draw_keybinds_unavailable_modal;
    dialogs.open(make_typed_modal<KeybindsUnavailableRecord>(std::move(rec), std::move(cb), true));
}

HintBlocks port_error_blocks(GuiContext& gui, const PortErrorRecord& m, int panel_w) {
    const WrapFn wrap = hint_wrap(gui);
    HintBlocks blocks;
    blocks.push_back(HintBlock::para({"Port: " + m.port}, {185, 185, 200}));
    blocks.push_back(HintBlock::para(wrap(m.error, panel_w - 2 * PAD), {220, 100, 90}));
    // A rule separates the hint, and is added only when there is a hint.
    if (!m.hint_lines.empty()) {
        blocks.push_back(HintBlock::rule());
        for (HintBlock& b : _hint_blocks(gui, m.hint_lines, panel_w, PAD)) blocks.push_back(std::move(b));
    }
    return blocks;
}

HintBlocks keybinds_unavailable_blocks(GuiContext& gui, const KeybindsUnavailableRecord& m, int panel_w) {
    const WrapFn wrap = hint_wrap(gui);
    HintBlocks blocks;
    // An empty overview or note adds no block, and the rule comes only together with a note.
    if (!m.overview.empty()) blocks.push_back(HintBlock::para(wrap(m.overview, panel_w - 2 * PAD), {166, 171, 182}));
    if (!m.note.empty()) {
        blocks.push_back(HintBlock::rule());
        blocks.push_back(HintBlock::para(wrap(m.note, panel_w - 2 * PAD), {222, 152, 92}));
    }
    for (HintBlock& b : _hint_blocks(gui, m.hint_lines, panel_w, PAD)) blocks.push_back(std::move(b));
    return blocks;
}

void _draw_port_error_modal(Dialogs& dialogs, PortErrorRecord& m) {
    GuiContext& gui = dialogs.gui();
    // The 220 here and the 200 below are provisional heights used only for the width pass.
    draw_hint_dialog(dialogs, m, "Could not open port", 220,
                     [&](int panel_w) { return port_error_blocks(gui, m, panel_w); });
}

void _draw_keybinds_unavailable_modal(Dialogs& dialogs, KeybindsUnavailableRecord& m) {
    GuiContext& gui = dialogs.gui();
    draw_hint_dialog(dialogs, m, "Keybindings unavailable", 200,
                     [&](int panel_w) { return keybinds_unavailable_blocks(gui, m, panel_w); });
}

}  // namespace korvi::ui
