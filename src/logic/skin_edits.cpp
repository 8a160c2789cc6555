/*
 * Handles skin setting edits on the logic thread: entries of the skins_dirs list, the
 * background-colour chooser and its answer, and the rebuild of the skin catalog. Directory edits
 * write the list back to settings and then call _refresh_skins_from_settings. That function loads
 * the deduplicated directories and prunes skin_backgrounds and skin_window_sizes to skins still
 * loaded. It also re-keys skin_bg_colors to each background's identity, clears chosen skins that
 * are gone, saves at most once, and hands the loaded skins to the render thread. The chooser pairs
 * handle_pick_skin_bg_color with handle_skin_bg_color_result through logic.dialogs(), and the
 * skin_bg_color_dialog_open flag in SharedState follows it.
 */
#include "logic/skin_edits.h"

#include <exception>
#include <functional>
#include <set>

#include "app/ctrl_types.h"
#include "app/paths.h"
#include "app/settings.h"
#include "app/settings_normalize.h"
#include "logic/logic_context.h"
#include "util/status_colors.h"

namespace korvi {

namespace {



// Non-string values such as null, numbers or arrays give empty text, which callers treat as
// nothing chosen.
std::string json_text(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// Returns a copy, and a missing or non-object setting becomes an empty object, so callers can
// erase or assign keys without type checks. Changes reach settings only through a later set.
Json object_setting(Settings& settings, std::string_view key) {
    Json v = settings.get(key);
    return v.is_object() ? v : Json::object();
}

// Stored as a three-element array [r, g, b].
Json rgb_json(const Rgb& c) { return Json::array({c.r, c.g, c.b}); }

// Written under SharedState.lock because the render side reads this flag to decide whether the
// skin dialog may offer the chooser.
void set_color_dialog_flag(LogicContext& logic, bool open) {
    std::lock_guard lk(logic.shared().lock);
    logic.shared().skin_bg_color_dialog_open = open;
}

// Empty text is not a number, so an empty token never selects index 0.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

using BackgroundNames = LoadedSkinNames::Background;

// Tries identity, relative image path and name first, in list order, so an earlier background
// whose name matches wins. Only after that is the token read as a decimal index. Example: with
// three backgrounds, "2" or "002" gives the third one and "3" gives null.
const BackgroundNames* match_background(const LoadedSkinNames& skin, const std::string& token) {
    for (const BackgroundNames& bg : skin.backgrounds)
        if (bg.identity == token || bg.rel_image == token || bg.name == token) return &bg;
    if (!all_digits(token)) return nullptr;
    // Leading zeros do not change the index ("007" is 7).
    std::string_view digits(token);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    // Longer than any count: no background; also keeps the conversion in range.
    if (digits.size() > 9) return nullptr;
    // At most nine digits means a value below 10^9, so stoul cannot throw or overflow here.
    const std::size_t idx = std::stoul(std::string(digits));
    return idx < skin.backgrounds.size() ? &skin.backgrounds[idx] : nullptr;
}

}  // namespace

// Keeps the first entry for each path key and its text as written. Example: ["a", "b", "a"] gives
// ["a", "b"].
std::vector<std::string> _dedupe_skin_dirs_for_use(const std::vector<std::string>& skins_dirs, PathFlavor flavor) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const std::string& d : skins_dirs)
        if (seen.insert(skin_dir_path_key(d, flavor)).second) out.push_back(d);
    return out;
}

std::vector<std::string> skins_dirs_setting(LogicContext& logic) {
    std::vector<std::string> out;
    const Json v = logic.settings().get("skins_dirs");
    if (!v.is_array()) return out;
    // Non-string elements are kept as their text_form rather than dropped, so indices still match
    // the stored list for remove and edit.
    for (const Json& e : v) out.push_back(e.is_string() ? e.get<std::string>() : text_form(e));
    return out;
}

void handle_skin_dirs_remove(LogicContext& logic, SkinCatalogLoader& loader, const std::string& base_dir,
                             std::int64_t index) {
    std::vector<std::string> dirs = skins_dirs_setting(logic);
    // A negative or out-of-range index changes nothing and skips the reload.
    if (index < 0 || index >= static_cast<std::int64_t>(dirs.size())) return;
    dirs.erase(dirs.begin() + index);
    logic.settings().set("skins_dirs", Json(dirs));
    _refresh_skins_from_settings(logic, loader, base_dir);
}

void handle_skin_dir_dialog_result(LogicContext& logic, SkinCatalogLoader& loader, const std::string& base_dir,
                                   const UiSkinDirDialogResult& answer) {
    // The dialog guard is closed whatever the answer; an empty path means cancelled and leaves
    // settings and catalog alone.
    logic.dialogs().close();
    if (answer.path.empty()) return;
    std::vector<std::string> dirs = skins_dirs_setting(logic);
    // Only mode "edit" with an in-range index replaces an entry. Any other mode, or an edit index
    // past the end, appends the path instead.
    if (answer.mode == "edit" && answer.index >= 0 && answer.index < static_cast<std::int64_t>(dirs.size()))
        dirs[static_cast<std::size_t>(answer.index)] = answer.path;
    else
        dirs.push_back(answer.path);
    logic.settings().set("skins_dirs", Json(dirs));
    _refresh_skins_from_settings(logic, loader, base_dir);
}

void handle_pick_skin_bg_color(LogicContext& logic, const UiSkinBgColorRequest& request) {
    if (logic.dialogs().is_open()) {
        // Another native dialog holds the guard; let the skin dialog offer the chooser again.
        set_color_dialog_flag(logic, false);
        logic.dialogs().refused();
        return;
    }
    // Set before the dialog opens, so the render side sees the chooser as open from the start.
    set_color_dialog_flag(logic, true);
    // The answer comes back through handle_skin_bg_color_result, which closes the dialog and
    // clears the flag.
    logic.dialogs().open(UiMainOp{UiMainOpKind::pick_skin_bg_color,
                                  PickSkinBgColorOp{request.combo_key, request.initial, request.default_color}});
}

void handle_skin_bg_color_result(LogicContext& logic, const UiSkinBgColorResult& answer) {
    // An answer without a key or a colour changes no setting, but still closes the dialog and
    // clears the flag below.
    if (!answer.combo_key.empty() && answer.color) {
        Json d = object_setting(logic.settings(), "skin_bg_colors");
        const std::string& key = answer.combo_key;
        // Picking exactly the default colour removes the entry instead of storing a copy of the
        // default.
        if (answer.default_color && *answer.default_color == *answer.color) {
            d.erase(key);
            logic.status()._set_status("Skin background color reset to default.", OK_COLOR, 2.0);
        } else {
            d[key] = rgb_json(*answer.color);
            logic.status()._set_status("Skin background color updated.", OK_COLOR, 2.0);
        }
        logic.settings().set("skin_bg_colors", d);
    }
    logic.dialogs().close();
    set_color_dialog_flag(logic, false);
}

// Does nothing, and posts no toast, for an empty key or a key with no stored colour.
void handle_reset_skin_bg_color(LogicContext& logic, const std::string& combo_key) {
    if (combo_key.empty()) return;
    Json d = object_setting(logic.settings(), "skin_bg_colors");
    if (!d.contains(combo_key)) return;
    d.erase(combo_key);
    logic.settings().set("skin_bg_colors", d);
    logic.status()._set_status("Skin background color reset to default.", OK_COLOR, 2.0);
}

// All steps share one try, so a loader or settings error ends as a failure toast and the render
// thread gets no refresh.
void _refresh_skins_from_settings(LogicContext& logic, SkinCatalogLoader& loader, const std::string& base_dir) {
    Settings& settings = logic.settings();
    try {
        // 1. Directories.
        const std::vector<std::string> configured = skins_dirs_setting(logic);
        const std::vector<std::string> to_load = _dedupe_skin_dirs_for_use(configured);

        // 2. Load.
        LoadedCatalog loaded = loader.load(to_load, base_dir);
        // valid_rel_dirs keeps the catalog's order without duplicates; valid_set answers
        // membership.
        std::vector<std::string> valid_rel_dirs;
        std::set<std::string> valid_set;
        for (const LoadedSkinNames& skin : loaded.names)
            if (valid_set.insert(skin.rel_dir).second) valid_rel_dirs.push_back(skin.rel_dir);

        // 3. Chosen backgrounds of skins that still exist.
        // The render thread writes these maps too (a user resize, a pick): each
        // prune is one read-modify-write under the store's lock.
        // The render thread writes these maps too (a user resize, a pick): a
        // prune is one read-modify-write under the store's lock, and only runs
        // (and writes the file) when a read shows something to drop.
        const auto keep_background = [&](const std::string& k) { return valid_set.count(k) > 0; };
        // A window-size key survives only when it splits into one of the loaded rel_dirs and a
        // remainder.
        const auto keep_size = [&](const std::string& k) {
            return split_background_setting_key(k, valid_rel_dirs).has_value();
        };
        // Checks a copy first and returns false without writing when every key is kept. Otherwise
        // it filters the value current inside update, so keys added meanwhile are judged too.
        // Returns whether an update ran.
        const auto prune = [&](std::string_view key, const std::function<bool(const std::string&)>& keep) {
            const Json current = object_setting(settings, key);
            bool stale = false;
            for (const auto& [k, v] : current.items()) stale = stale || !keep(k);
            if (!stale) return false;
            settings.update(key, [&](Json& value) {
                Json kept = Json::object();
                if (value.is_object())
                    for (const auto& [k, v] : value.items())
                        if (keep(k)) kept[k] = v;
                value = std::move(kept);
            });
            return true;
        };
        const bool pruned_backgrounds = prune("skin_backgrounds", keep_background);
        const bool pruned_sizes = prune("skin_window_sizes", keep_size);

        // 5. Colours, moved to the canonical key of the background they name.
        const Json colors = object_setting(settings, "skin_bg_colors");
        Json new_colors = Json::object();
        for (const auto& [k, v] : colors.items()) {
            const auto split = split_background_setting_key(k, valid_rel_dirs);
            // Keys that name no loaded skin are dropped.
            if (!split) continue;
            // The first entry of exactly that rel_dir (find_skin would also match by case).
            const LoadedSkinNames* exact = nullptr;
            for (const LoadedSkinNames& s : loaded.names)
                if (s.rel_dir == split->first) {
                    exact = &s;
                    break;
                }
            if (!exact) continue;
            const BackgroundNames* bg = match_background(*exact, split->second);
            if (!bg) continue;
            // Re-keyed as rel_dir:identity. Example: "skinA:1", where background 1 has identity
            // "blue", becomes "skinA:blue". When two keys name the same background, the one
            // iterated later wins.
            new_colors[exact->rel_dir + ":" + bg->identity] = v;
        }
        settings.set_no_save("skin_bg_colors", new_colors);

        // 6. Change test.
        bool changed = pruned_backgrounds || pruned_sizes || new_colors != colors;

        // 7. Chosen skins that are gone.
        for (const CtrlTypeRow& row : CTRL_TYPE_TABLE) {
            const std::string key(row.skin_key);
            // A non-string or empty choice counts as unset and is left alone.
            const std::string value = json_text(settings.get(key));
            if (!value.empty() && !valid_set.count(value)) {
                settings.set_no_save(key, "");
                changed = true;
            }
        }

        // 8. Save once.
        if (changed) settings.save();

        // 9. Active controller type.
        std::string active;
        {
            std::lock_guard lk(logic.shared().lock);
            active = logic.shared().ctrl_type;
        }
        // Before any controller has been seen, the last one in settings picks the skin the render
        // thread shows.
        if (active.empty()) active = json_text(settings.get("last_controller_type"));

        // 10. Hand-over.
        logic.render().request_catalog_refresh(std::move(loaded.skins), active);

        // 11. Report.
        logic.status()._set_status("Skin directories updated (" + std::to_string(configured.size()) + " entries).",
                                   INFO_COLOR, 2.0);
    } catch (const std::exception& e) {
        logic.status()._set_status(std::string("Failed to refresh skins: ") + e.what(), FAIL_COLOR, 3.0);
    } catch (...) {
        logic.status()._set_status("Failed to refresh skins: unknown error", FAIL_COLOR, 3.0);
    }
}

}  // namespace korvi
