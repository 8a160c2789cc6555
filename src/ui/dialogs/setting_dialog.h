#pragma once
// The settings dialogs ("Deadzone Settings", "Advanced Settings"): rows of
// ON/OFF toggles and whole numbers with minus and plus. Every click writes the
// settings store at once and tells the logic thread (settings_changed); there
// is no cancel. The drawer reads the store and each row's enabled rule on every
// pass. Render thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/modal.h"
#include "ui/kit/record.h"
#include "ui/kit/widget_action.h"

namespace korvi {
class Settings;
}

namespace korvi::ui {

// combo: an ON/OFF switch and the number it enables; toggle: the switch alone;
// number: the number alone.
enum class SettingRowKind { number, combo, toggle };

struct SettingRow {
    SettingRowKind kind = SettingRowKind::number;
    std::string label;
    std::string key;         // toggle and number rows; the fallback of the two below
    std::string toggle_key;  // combo rows
    std::string value_key;   // combo rows
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t step = 1;
    bool invert = false;              // toggle rows: ON while the setting is false
    std::function<bool()> enabled_fn;  // none: always enabled

    const std::string& toggle_setting() const { return toggle_key.empty() ? key : toggle_key; }
    const std::string& value_setting() const { return value_key.empty() ? key : value_key; }
};

struct SettingRecord : DialogRecord {
    SettingRecord() : DialogRecord(ModalKind::setting) {}
    std::string kind;  // the preset: "deadzones" or "advanced"
    std::optional<std::string> title;
    std::vector<SettingRow> rows;
};

// Opens the preset named kind ("deadzones", "advanced"), each opening with rows
// of its own; any other name opens nothing (null) and leaves the slot alone.
std::shared_ptr<SettingRecord> open_setting(Dialogs& dialogs, std::string_view kind);

void _draw_setting_modal(Dialogs& dialogs, SettingRecord& m);

// The steppers (key, step, bounds) and the ON/OFF switches (key).
enum class SettingAction { dec, inc, toggle, toggle_inverted };

bool setting_action(Dialogs& dialogs, const std::shared_ptr<SettingRecord>& m, const WidgetAction& action);

// A number setting as the steppers count it: the stored integer, else the
// key's default when the stored value is not a number that fits.
std::int64_t setting_number(const Settings& settings, const std::string& key);

}  // namespace korvi::ui
