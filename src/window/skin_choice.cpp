// Which skin and background are shown: the choice for a new controller type,
// the catalog hand-over from the logic thread with its defaults, the initial
// choice at start, and dropping the selection when nothing can be shown.
#include <set>

#include "app/ctrl_types.h"
#include "render/constants.h"
#include "window/skin_presenter.h"

namespace korvi::window {
namespace {

std::string text_of(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

bool is_ctrl_type(const std::string& t) { return find_ctrl_type(t) != nullptr; }

}  // namespace

// Uses the type's saved skin when it resolves among that type's skins, else the first skin of the
// type. Without any skin of the type, or without a background for the pick, nothing changes and
// the type is not recorded as the last one.
void SkinPresenter::_auto_select_skin(const std::string& ctrl_type) {
    const std::string rel_dir = text_of(_settings["skin_" + ctrl_type]);
    const SkinCatalog skins = skins_for_type(_all_skins, ctrl_type);
    if (skins.empty()) return;
    SkinPtr skin = rel_dir.empty() ? nullptr : find_skin(skins, rel_dir);
    if (!skin) skin = skins.front();
    // A null background leaves the current skin shown and skips the settings write below.
    const Background* bg = preferred_background(*skin, background_map(_settings["skin_backgrounds"]));
    if (!bg) return;
    _apply_skin(skin, bg);
    _settings.set_no_save("last_controller_type", ctrl_type);
    _settings.save();
}

// For each row of the defaults table, a type with no saved skin, or with one that no longer
// resolves, gets the row's named skin if present, else the first of its type. It also gets the
// row's named background if present, else the skin's first one. Settings are written once, and
// only when some row changed them.
void SkinPresenter::_auto_apply_default_skins(const SkinCatalog& skins) {
    Json bg_map = _settings.get("skin_backgrounds", Json::object());
    if (!bg_map.is_object()) bg_map = Json::object();
    bool changed = false;
    for (const render::DefaultSkin& row : render::CTRL_DEFAULT_SKINS) {
        const std::string ct(row.ctrl_type);
        const std::string key = "skin_" + ct;
        const std::string cur_dir = text_of(_settings.get(key, ""));
        const SkinCatalog typed = skins_for_type(skins, ct);
        if (typed.empty()) continue;
        if (!cur_dir.empty() && find_skin(typed, cur_dir)) continue;  // a saved choice that resolves stays
        SkinPtr skin = typed.front();
        for (const SkinPtr& s : typed)
            if (s->name == row.skin_name) {
                skin = s;
                break;
            }
        // A skin without backgrounds still becomes the type's choice, but no background entry is
        // stored for it.
        const Background* bg = skin->backgrounds.empty() ? nullptr : &skin->backgrounds.front();
        for (const Background& b : skin->backgrounds)
            if (b.name == row.background_name) {
                bg = &b;
                break;
            }
        _settings.set_no_save(key, skin->rel_dir);
        if (bg) bg_map[skin->rel_dir] = background_id(*bg);
        changed = true;
    }
    if (changed) {
        _settings.set_no_save("skin_backgrounds", bg_map);
        _settings.save();
    }
}

void SkinPresenter::_apply_catalog_refresh(SkinCatalog skins, const std::string& active_ctrl) {
    _all_skins = std::move(skins);
    _auto_apply_default_skins(_all_skins);

    std::set<std::string> valid_rel_dirs;
    for (const SkinPtr& s : _all_skins) valid_rel_dirs.insert(s->rel_dir);
    const bool active_skin_valid = _skin && valid_rel_dirs.count(_skin->rel_dir) > 0;

    // The active controller's type comes first. Without one, a shown skin still in the new catalog
    // stays as it is (empty type). Otherwise gamecube is the fallback, so a vanished skin with no
    // controller connected is replaced by gamecube's saved or first skin.
    const std::string display_ctrl = !active_ctrl.empty() ? active_ctrl : active_skin_valid ? "" : "gamecube";
    SkinPtr chosen;
    if (!display_ctrl.empty()) {
        const std::string pref_rel_dir = is_ctrl_type(display_ctrl) ? text_of(_settings.get("skin_" + display_ctrl, ""))
                                                                     : std::string();
        if (!pref_rel_dir.empty()) chosen = find_skin(_all_skins, pref_rel_dir);  // over the whole catalog
        if (!chosen) {
            const SkinCatalog typed = skins_for_type(_all_skins, display_ctrl);
            if (!typed.empty()) chosen = typed.front();
        }
    }
    const Background* bg = chosen ? preferred_background(*chosen, background_map(_settings["skin_backgrounds"])) : nullptr;
    if (chosen && bg) {
        _apply_skin(chosen, bg);
        // The chosen skin's type is recorded, so _apply_controller_state does not choose again for
        // a controller of this same type.
        _last_ctrl_type = chosen->type;
    } else if (!active_skin_valid) {
        _clear_skin_selection();
    }

    // The first-run skins dialog stays open until the catalog holds a skin. Startup help follows
    // unless the setting turns it off; it defaults to shown.
    if (_dialogs._modal_is(ui::ModalKind::first_run_skins) && !_all_skins.empty()) {
        _dialogs.close();
        if (_settings.get_bool("show_startup_help", true)) _dialogs._open_startup_help_modal();
    }
}

void SkinPresenter::_clear_skin_selection() {
    _skin.reset();
    _bg = nullptr;
    _view.drop_all();
    _drop_bar_picture();
    // The default window size is asked for through the authority, so a maximised or fullscreen
    // window keeps its size until it is restored.
    _apply_size_effects(_authority.our_size({render::DEFAULT_WIN_W, render::DEFAULT_WIN_H}, _wm_state()));
    // The layer surface was sized for the old window, so it is dropped.
    _screen.drop_layer_surface();
    _set_caption("Korvi " + _version);
}

void SkinPresenter::_initial_skin_choice() {
    std::string t = text_of(_settings["last_controller_type"]);
    if (t.empty()) {
        // Rows are scanned from last to first, so when several types have a saved skin, the one
        // latest in CTRL_TYPE_TABLE wins.
        for (auto row = CTRL_TYPE_TABLE.rbegin(); row != CTRL_TYPE_TABLE.rend(); ++row) {
            if (!text_of(_settings[std::string(row->skin_key)]).empty()) {
                t = row->type;
                break;
            }
        }
    }
    if (!t.empty()) {
        _last_ctrl_type = t;
        _auto_select_skin(t);
    }
    // Reached when no type was known or its selection failed: the catalog's first skin is shown if
    // it has a preferred background.
    if (!_skin && !_all_skins.empty()) {
        const SkinPtr& skin = _all_skins.front();
        if (const Background* bg = preferred_background(*skin, background_map(_settings["skin_backgrounds"]))) {
            _apply_skin(skin, bg);
            _last_ctrl_type = skin->type;
        }
    }
}

}  // namespace korvi::window
