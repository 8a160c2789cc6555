#pragma once
// Skin settings changed on the logic thread: the skin search directories, the
// per-background colours, and the reload of the skin catalog that follows a
// directory change (with the skin settings pruned to the new catalog).
#include <cstdint>
#include <string>
#include <vector>

#include "app/paths.h"
#include "logic/logic_seams.h"
#include "logic/ui_event.h"

namespace korvi {

class LogicContext;

// The entries in order, without each one whose path key (skin_dir_path_key)
// equals an earlier one's. Relative entries are compared as written.
std::vector<std::string> _dedupe_skin_dirs_for_use(const std::vector<std::string>& skins_dirs,
                                                   PathFlavor flavor = native_path_flavor());

// The skins_dirs setting as texts (unset or not a list: empty).
std::vector<std::string> skins_dirs_setting(LogicContext& logic);

void handle_skin_dirs_remove(LogicContext& logic, SkinCatalogLoader& loader, const std::string& base_dir,
                             std::int64_t index);
void handle_skin_dir_dialog_result(LogicContext& logic, SkinCatalogLoader& loader, const std::string& base_dir,
                                   const UiSkinDirDialogResult& answer);
void handle_pick_skin_bg_color(LogicContext& logic, const UiSkinBgColorRequest& request);
void handle_skin_bg_color_result(LogicContext& logic, const UiSkinBgColorResult& answer);
void handle_reset_skin_bg_color(LogicContext& logic, const std::string& combo_key);

// Reloads the catalog from skins_dirs, prunes and re-keys the skin settings,
// hands the catalog to the render thread and reports with a toast. Never throws.
void _refresh_skins_from_settings(LogicContext& logic, SkinCatalogLoader& loader, const std::string& base_dir);

}  // namespace korvi
