#pragma once
// The application update offer (kind update_available): its record, opener,
// drawer, wheel callback, actions, and the skip rule of automatic offers.
//
// The offer comes from the update manifest, so its texts are untrusted: the
// page address is shown and opened only when it is a web address (else the
// product page), and changelog rows are wrapped once per (changelog, width,
// font size) and cut to a bounded length before they are rendered.
#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "ui/kit/modal.h"
#include "ui/kit/record.h"
#include "ui/kit/text.h"
#include "util/color.h"

namespace korvi {
class Settings;
}

namespace korvi::ui {

// One display row of the changelog box.
struct ChangelogRow {
    std::string text;
    Rgb color;
    friend bool operator==(const ChangelogRow&, const ChangelogRow&) = default;
};

// Rows wrapped for one (changelog, wrap width, font size); the changelog is
// fixed for the record's life, so width and size are the key.
struct ChangelogRowsCache {
    std::optional<std::pair<int, int>> key;  // (wrap width, font height)
    std::vector<ChangelogRow> rows;
    int builds = 0;  // how often the rows were wrapped (tests)
};

struct UpdateAvailableRecord : DialogRecord {
    UpdateAvailableRecord() : DialogRecord(ModalKind::update_available) {}

    std::string version;          // the offered version
    std::string current_version;  // the running version (not shown)
    std::string url;              // the offer's web page
    std::string download_url;     // not shown
    std::vector<ChangelogEntry> changelog;
    bool disable_checked = false;  // the "Don't check" box
    long long cl_scroll = 0;       // first changelog row shown
    // Written by the drawer every frame.
    long long cl_lines_count = 0;
    long long cl_vis = 0;
    std::optional<Rect> _cl_rect_local;
    std::optional<Rect> cl_rect;
    ChangelogRowsCache _cl_cache;
};

// The opener: replaces any open dialog.
void open_update_available(Dialogs& dialogs, const UpdateInfo& info);

// OK, Skip this version, and the "don't check" box.
enum class UpdateAction { ok, skip, toggle_disable };

bool update_available_action(Dialogs& dialogs, const std::shared_ptr<UpdateAvailableRecord>& m,
                             const WidgetAction& action);

// The wheel over the changelog box (both update offers use the same rule).
bool _modal_scroll_changelog(long long& cl_scroll, const std::optional<Rect>& cl_rect, long long cl_lines_count,
                             long long cl_vis, const SDL_MouseWheelEvent& event, int mx_g, int my_g);
bool _modal_scroll_changelog(Dialogs& dialogs, UpdateAvailableRecord& m, const SDL_MouseWheelEvent& event, int mx_g,
                             int my_g);

// An automatic offer of the version the user chose to skip.
bool _is_skipped_app_update(const Settings& settings, const UpdateInfo& info);

// The drawer (update_available_draw.cpp).
void _draw_update_available_modal(Dialogs& dialogs, UpdateAvailableRecord& m);

// The changelog as display rows: "Version v", each change line as "• line"
// wrapped to wrap_w (continuations without bullet), then a blank row.
std::vector<ChangelogRow> changelog_rows(const TextMeasure& measure, const std::vector<ChangelogEntry>& changelog,
                                         int wrap_w);

// Longest changelog row rendered, in code points; the box clips far shorter.
inline constexpr std::size_t CL_ROW_MAX_CODE_POINTS = 400;

}  // namespace korvi::ui
