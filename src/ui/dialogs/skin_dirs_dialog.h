#pragma once
// "Skin Search Directories": the list of skins_dirs with Add, Edit, Remove,
// Show in Files and OK. The dialog never writes the list: Add, Edit and Remove
// go to the logic thread, which asks for the path window, stores the list and
// reloads the catalog; every frame reads the list again, so changes show on
// the next frame. The selection is an index and keeps its place, not its entry.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/kit/geometry.h"
#include "ui/kit/modal.h"
#include "ui/kit/record.h"
#include "ui/kit/widget_action.h"

namespace korvi {
class Settings;
}

namespace korvi::ui {

struct SkinDirsRecord : DialogRecord {
    SkinDirsRecord() : DialogRecord(ModalKind::skin_dirs) {}

    std::int64_t sel_idx = -1;  // index into skins_dirs, -1 for none
    std::int64_t scroll = 0;    // the entry in the first row
    // Written by the drawer every frame.
    std::optional<Rect> list_rect;                            // GUI space
    std::vector<std::pair<std::int64_t, Rect>> row_hitboxes;  // design space
};

// The list as the dialog shows it: a copy, empty when unset or not a list.
std::vector<std::string> skin_dirs_entries(const Settings& settings);

// Opens the dialog in place of any other; outside clicks do not close it.
std::shared_ptr<SkinDirsRecord> _open_skin_dirs_modal(Dialogs& dialogs);

void _draw_skin_dirs_modal(Dialogs& dialogs, SkinDirsRecord& m);
bool _modal_click_skin_dirs(Dialogs& dialogs, SkinDirsRecord& m, int mx_g, int my_g);
void _handle_skin_dirs_modal_click(Dialogs& dialogs, SkinDirsRecord& m, int mx_g, int my_g);
bool _modal_scroll_skin_dirs(Dialogs& dialogs, SkinDirsRecord& m, const SDL_MouseWheelEvent& event, int mx_g, int my_g);

// Shows a skins_dirs entry in the file manager: a relative entry is taken from
// the application directory. Only an existing directory is handed to the
// desktop; anything else does nothing, silently.
void _reveal_dir_in_files(const SkinHost& skins, Services& services, const std::string& rel_or_abs);

// The buttons beside the list; all but Add carry the selected row.
enum class SkinDirsAction { add, edit, remove, reveal };

bool skin_dirs_action(Dialogs& dialogs, const std::shared_ptr<SkinDirsRecord>& m, const WidgetAction& action);

}  // namespace korvi::ui
