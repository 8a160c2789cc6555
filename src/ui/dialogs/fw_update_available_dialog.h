#pragma once
// The firmware update offer ("Firmware Update Available"): the newer firmware
// for the connected device with the changelog of every newer version in a
// scrollable box; update now, postpone, skip this version, flash a file
// instead, and the box that switches the automatic check off. On bridge
// firmware the offer is forced: only "Update Now" and "From File", and Escape
// does not close it. Render thread only.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shared_state.h"
#include "ui/kit/modal.h"
#include "ui/kit/record.h"
#include "ui/kit/text.h"
#include "ui/kit/widget_action.h"

namespace korvi {
class Settings;
}

namespace korvi::ui {

// The firmware text of the bridge firmware, on which the update is mandatory.
inline constexpr std::string_view BRIDGE_FIRMWARE = "V1.10.0";
bool is_bridge_firmware(std::string_view device_version);

struct FwUpdateAvailableRecord : DialogRecord {
    FwUpdateAvailableRecord() : DialogRecord(ModalKind::fw_update_available) {}
    std::string device;
    std::string version;
    std::string url;
    std::string page_url;
    std::vector<ChangelogEntry> changelog;
    bool disable_checked = false;
    std::int64_t cl_scroll = 0;
    bool forced = false;
    // Written by the drawer on every pass.
    int cl_lines_count = 0;
    int cl_vis = 0;
    std::optional<Rect> _cl_rect_local;
    std::optional<Rect> cl_rect;

    // The changelog rows wrapped for one text width and font; rebuilt when either changes.
    struct Row {
        std::string text;
        Rgb color;
    };
    std::vector<Row> _rows;
    int _rows_width = -1;
    TTF_Font* _rows_font = nullptr;
    // The rows in view as last drawn into their box, and what they were drawn
    // from: a frame that shows the same rows blends the same picture again.
    struct RowsPictureKey {
        int width = -1;
        TTF_Font* font = nullptr;
        int line_h = 0;
        std::int64_t scroll = 0;
        int visible = 0;
        int box_w = 0, box_h = 0;
        friend bool operator==(const RowsPictureKey&, const RowsPictureKey&) = default;
    };
    std::shared_ptr<SDL_Surface> _rows_picture;
    RowsPictureKey _rows_picture_key;
};

// Opens the offer for `info`, replacing any open dialog; `forced` from the
// device's firmware text as the host reports it now.
std::shared_ptr<FwUpdateAvailableRecord> open_fw_update_available(Dialogs& dialogs, const FwUpdateInfo& info);

// Whether the user skipped this offer's version for its device (never on bridge firmware).
bool is_skipped_fw_update(const Settings& settings, std::string_view device_version, const FwUpdateInfo& info);

void _draw_fw_update_available_modal(Dialogs& dialogs, FwUpdateAvailableRecord& m);
// The wheel over the changelog box: true when the pointer is over it.
bool _modal_scroll_fw_changelog(FwUpdateAvailableRecord& m, int wheel_y, int mx_g, int my_g);
// Escape closes the offer unless it is forced; either way the key is taken.
bool fw_update_available_key(Dialogs& dialogs, FwUpdateAvailableRecord& m, const SDL_KeyboardEvent& event);

// The offer's buttons and the "don't check" box.
enum class FwUpdateAction { yes, no, skip, from_file, toggle_disable };

bool fw_update_available_action(Dialogs& dialogs, const std::shared_ptr<FwUpdateAvailableRecord>& m,
                                const WidgetAction& action);

// Greedy word wrap by rendered width: words split at runs of white space, an
// exact fit stays on the line, a word wider than max_w stands alone. At least
// one line (the empty text gives one empty line).
std::vector<std::string> _wrap_update_text(const TextMeasure& measure, std::string_view text, int max_w);

// The changelog rows: per version its heading, its wrapped change lines, a blank row.
std::vector<FwUpdateAvailableRecord::Row> fw_changelog_rows(const TextMeasure& measure,
                                                            const std::vector<ChangelogEntry>& changelog, int text_w);

// The height model and the space budget of the offer, in design pixels.
struct FwOfferHeights {
    int h_must = 0;
    int h_info = 0;
    int h_warn = 0;
    int h_cl_min = 0;
    int ideal_h = 0;
};
FwOfferHeights fw_offer_heights(int line_h, int prog_line_h, int header_lines, int info_lines, int warn_lines,
                                int rows, bool forced);
struct FwOfferBudget {
    bool show_info = false;
    bool show_warn = false;
    int cl_vis = 0;  // changelog rows shown; 0 drops the whole section
};
FwOfferBudget fw_offer_budget(int panel_h, const FwOfferHeights& h, int rows, int line_h);

}  // namespace korvi::ui
