/*
 * Shows the skin search directories kept under the "skins_dirs" setting as a scrollable,
 * selectable list with Add, Edit, Remove, Show in Files and OK buttons. The draw pass re-reads the
 * list every frame, clamps the selection and scroll to it, and stores the visible rows' hitboxes
 * and the list's GUI-space rectangle. The click and wheel handlers work only from those stored
 * values, so they act on what the last frame showed. Add, Edit and Remove post events carrying an
 * index into the list, while Show in Files opens the folder directly.
 */
#include "ui/dialogs/skin_dirs_dialog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/settings.h"
#include "render/constants.h"
#include "render/draw.h"
#include "ui/kit/desktop.h"
#include "ui/kit/draw_units.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "util/numeric.h"
#include "util/path_text.h"

namespace korvi::ui {
namespace {

using render::Blend;

constexpr ModalBounds BOUNDS{300, 600, 230, 320};
constexpr int MARGIN = 12;
constexpr int ROOM_RIGHT = 150;  // kept right of the list for the buttons
constexpr int ROW_PITCH = 24;
constexpr int BTN_H = 28;
constexpr int BTN_PITCH = 36;
constexpr Rgb ROW_HOVER{60, 60, 60};

// False for any negative index, including the -1 that means no selection.
bool in_range(std::int64_t idx, std::size_t count) { return idx >= 0 && idx < static_cast<std::int64_t>(count); }

// The index an Edit, Remove or Show in Files names: its payload, else the selection.
std::optional<std::int64_t> action_index(const SkinDirsRecord& m, const WidgetAction& action) {
    // An integer payload wins; an empty payload falls back to the current selection; any other
    // payload type yields none, so the action then does nothing.
    if (const auto* i = std::get_if<std::int64_t>(&action.payload)) return *i;
    if (std::holds_alternative<std::monostate>(action.payload)) return m.sel_idx;
    return std::nullopt;
}

}  // namespace

// Empty when the setting is missing or not an array. Non-text entries keep their slot so that the
// indices posted by Edit and Remove match positions in the stored array.
std::vector<std::string> skin_dirs_entries(const Settings& settings) {
    std::vector<std::string> out;
    const Json v = settings.get("skins_dirs", Json::array());
    if (!v.is_array()) return out;
    out.reserve(v.size());
    // The store keeps texts only; anything else stays in its place as an empty row.
    for (const Json& e : v) out.push_back(e.is_string() ? e.get<std::string>() : std::string());
    return out;
}

std::shared_ptr<SkinDirsRecord> _open_skin_dirs_modal(Dialogs& dialogs) {
    auto m = std::make_shared<SkinDirsRecord>();
    // The first entry starts selected when there is one, else -1.
    m->sel_idx = skin_dirs_entries(dialogs.services().settings()).empty() ? -1 : 0;
    m->scroll = 0;
    ModalCallbacks<SkinDirsRecord> cb;
    cb.draw = _draw_skin_dirs_modal;
    cb.click = _modal_click_skin_dirs;
    cb.scroll = _modal_scroll_skin_dirs;
    dialogs.open(make_typed_modal(m, std::move(cb), modal_kind_info(ModalKind::skin_dirs).outside_dismiss));
    return m;
}

void _draw_skin_dirs_modal(Dialogs& dialogs, SkinDirsRecord& m) {
    GuiContext& gui = dialogs.gui();
    Services& services = dialogs.services();
    TTF_Font* font = gui.fonts()._mb_font;
    ModalFrame f = begin_modal_frame(dialogs, m, ModalLook::second, BOUNDS, "Skin Search Directories");
    // With no panel nothing is drawn, and the hitboxes and list rectangle keep their values from
    // the previous frame.
    if (!f.panel) return;
    SDL_Surface* panel = f.panel.get();
    const int panel_w = f.design.w, panel_h = f.design.h;

    // The list can change between frames, so the selection is clamped each time: with 3 entries a
    // selection of 5 becomes 2, and -1 becomes 0.
    const std::vector<std::string> dirs = skin_dirs_entries(services.settings());
    const std::int64_t count = static_cast<std::int64_t>(dirs.size());
    if (dirs.empty()) {
        m.sel_idx = -1;
    } else {
        m.sel_idx = std::max<std::int64_t>(0, m.sel_idx);
        if (m.sel_idx >= count) m.sel_idx = std::max<std::int64_t>(0, count - 1);
    }

    const int list_x = MARGIN;
    const int list_y = _TITLE_H + MARGIN;
    const int list_w = panel_w - ROOM_RIGHT;
    const int btn_x = list_x + list_w + MARGIN;
    const int btn_w = panel_w - btn_x - MARGIN;
    const int ok_y = panel_h - MARGIN - BTN_H;
    // The list is at least 24 pixels high, which is room for one row.
    const int list_h = std::max(24, panel_h - MARGIN - list_y);

    // For example, list_h 200 gives 8 visible rows; with 10 entries max_scroll is 2, so scroll
    // stays within 0..2.
    const std::int64_t visible_rows = std::max(1, list_h / ROW_PITCH);
    const std::int64_t max_scroll = std::max<std::int64_t>(0, count - visible_rows);
    m.scroll = std::max<std::int64_t>(0, std::min(max_scroll, m.scroll));

    const Rect list_box{list_x, list_y, list_w, list_h};
    render::fill_rounded_rect(panel, sdl(list_box), 4, {30, 30, 30, 255}, Blend::replace);
    render::draw_rounded_rect(panel, sdl(list_box), 4, 1, {85, 85, 85, 255}, Blend::replace);

    const Point hover = frame_hover_point(gui, f);

    std::vector<std::pair<std::int64_t, Rect>> hitboxes;
    if (dirs.empty()) {
        blit_text(panel, render_text(font, "No search directories configured", render::MB_COL_TEXT_DIS), 20,
                  list_y + 5);
    } else {
        // Rows are clipped to the inside of the box so they never paint over its border; the old
        // clip is restored afterwards.
        SDL_Rect old_clip;
        SDL_GetClipRect(panel, &old_clip);
        const SDL_Rect inside{list_x + 1, list_y + 1, std::max(1, list_w - 2), std::max(1, list_h - 2)};
        SDL_SetClipRect(panel, &inside);
        for (std::int64_t vr = 0; vr < visible_rows; ++vr) {
            const std::int64_t idx = m.scroll + vr;
            if (idx >= count) break;
            const Rect row{list_x + 4, list_y + static_cast<int>(vr) * ROW_PITCH + 1, list_w - 8, ROW_PITCH - 2};
            // The selection highlight takes priority over the hover highlight.
            if (idx == m.sel_idx)
                render::fill_rounded_rect(panel, sdl(row), 3, opaque(render::MB_COL_ITEM_HOV), Blend::replace);
            else if (row.contains(hover.x, hover.y))
                render::fill_rounded_rect(panel, sdl(row), 3, opaque(ROW_HOVER), Blend::replace);
            const std::string text = _ellipsize(font, dirs[static_cast<std::size_t>(idx)], std::max(8, row.w - 16));
            const Surface s = render_text(font, text, render::MB_COL_TEXT);
            if (s) blit_text(panel, s, row.x + 8, row.y + half(row.h - s->h));
            // Only drawn rows get hitboxes, in panel-local coordinates, which the click handler
            // matches after converting the pointer with _modal_local_from_gui.
            hitboxes.emplace_back(idx, row);
        }
        SDL_SetClipRect(panel, &old_clip);
    }

    // Edit, Remove and Show in Files are disabled while the list is empty or the selection is out
    // of range.
    const bool has_sel = in_range(m.sel_idx, dirs.size());
    const std::int64_t sel = m.sel_idx;
    auto button = [&](int y, const char* label, bool enabled, WidgetAction action) {
        f.ui->emplace<ButtonWidget>(Rect{btn_x, y, btn_w, BTN_H}, label, ButtonStyle::primary, enabled,
                                    std::move(action));
    };
    button(list_y, "Add", true, WidgetAction(SkinDirsAction::add));
    // Each button carries the selection as drawn, so action_index uses that index rather than a
    // later one.
    button(list_y + BTN_PITCH, "Edit", has_sel, WidgetAction(SkinDirsAction::edit, sel));
    button(list_y + 2 * BTN_PITCH, "Remove", has_sel, WidgetAction(SkinDirsAction::remove, sel));
    button(list_y + 3 * BTN_PITCH, "Show in Files", has_sel, WidgetAction(SkinDirsAction::reveal, sel));
    button(ok_y, "OK", true, WidgetAction(CommonAction::close_modal));

    finish_modal_frame(dialogs, m, f);
    m.list_rect = _modal_abs_rect(m, list_box);
    m.row_hitboxes = std::move(hitboxes);
}

// Always true, so the dialog consumes every click that reaches it, even one that hits no row.
bool _modal_click_skin_dirs(Dialogs& dialogs, SkinDirsRecord& m, int mx_g, int my_g) {
    _handle_skin_dirs_modal_click(dialogs, m, mx_g, my_g);
    return true;
}

// A click outside every row leaves the selection unchanged.
void _handle_skin_dirs_modal_click(Dialogs&, SkinDirsRecord& m, int mx_g, int my_g) {
    const std::optional<Point> p = _modal_local_from_gui(m, mx_g, my_g);
    if (!p) return;
    for (const auto& [idx, row] : m.row_hitboxes) {
        if (row.contains(p->x, p->y)) {
            m.sel_idx = idx;
            return;
        }
    }
}

bool _modal_scroll_skin_dirs(Dialogs& dialogs, SkinDirsRecord& m, const SDL_MouseWheelEvent& event, int mx_g,
                             int my_g) {
    // Only the wheel over the list scrolls it; elsewhere the event is left unhandled. A positive
    // event.y (wheel up) lowers scroll toward the top.
    if (!m.list_rect || !m.list_rect->contains(mx_g, my_g)) return false;
    const std::int64_t count = static_cast<std::int64_t>(skin_dirs_entries(dialogs.services().settings()).size());
    const std::int64_t visible = std::max(1, m.list_rect->h / ROW_PITCH);
    const std::int64_t max_scroll = std::max<std::int64_t>(0, count - visible);
    m.scroll = std::max<std::int64_t>(0, std::min(max_scroll, m.scroll - event.y));
    return true;
}

void _reveal_dir_in_files(const SkinHost& skins, Services& services, const std::string& rel_or_abs) {
    // Whatever goes wrong here stays quiet: the dialog just stays as it was.
    try {
        // An empty entry has nothing to show.
        if (rel_or_abs.empty()) return;
        std::filesystem::path p = util::u8_path(rel_or_abs);
        // Relative entries are resolved against the application's base directory.
        if (p.is_relative()) p = util::u8_path(skins.app_base_dir()) / p;
        std::error_code ec;
        // lexically_normal folds ".." segments, so the directory check sees the final path.
        const std::filesystem::path full = std::filesystem::absolute(p, ec).lexically_normal();
        if (ec) return;
        // Only a folder: the entry is free text and must never start a program or open a document.
        const std::string dir = util::u8_text(full);
        if (!is_existing_absolute_directory(dir)) return;
        services.desktop().show_directory(dir);
    } catch (...) {
    }
}

// True for the actions this dialog owns and false for any other action. An index that is missing
// or out of range is still consumed, but does nothing.
bool skin_dirs_action(Dialogs& dialogs, const std::shared_ptr<SkinDirsRecord>& m, const WidgetAction& action) {
    Services& services = dialogs.services();
    if (action.id == SkinDirsAction::add) {
        services.post(UiEvent{UiEventKind::skin_dirs_add, {}});
        return true;
    }
    const bool edit = action.id == SkinDirsAction::edit;
    const bool remove = action.id == SkinDirsAction::remove;
    const bool reveal = action.id == SkinDirsAction::reveal;
    if (!edit && !remove && !reveal) return false;
    const std::optional<std::int64_t> idx = action_index(*m, action);
    const std::vector<std::string> dirs = skin_dirs_entries(services.settings());
    if (!idx || !in_range(*idx, dirs.size())) return true;
    if (edit) services.post(UiEvent{UiEventKind::skin_dirs_edit, UiIndex{*idx}});
    if (remove) services.post(UiEvent{UiEventKind::skin_dirs_remove, UiIndex{*idx}});
    // Show in Files uses the entry's text as re-read here, not as it was drawn.
    if (reveal) _reveal_dir_in_files(dialogs.skins(), services, dirs[static_cast<std::size_t>(*idx)]);
    return true;
}

}  // namespace korvi::ui
