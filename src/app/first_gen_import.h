#pragma once
// One-time import of the first-generation application's config.txt
// ("key=value" lines) into the settings store, on a start that found no
// settings.json. The file is deleted only once the imported values are on disk.
#include <map>
#include <string>
#include <string_view>

#include "app/settings.h"

namespace korvi {

struct LegacyKv {
    std::map<std::string, std::string> pairs;
    // False when the file could not be read to its end (unreadable, too large,
    // or not UTF-8 from some line on); such a file is never deleted.
    bool complete = false;
};

// Reads config.txt: lines trimmed, split at the first "=", last value wins.
LegacyKv _load_legacy_v1_kv(const std::string& path);

// "USB Serial Device (COM7)" or "COM3 - USB Serial Port" to the device name; "" when none.
std::string _legacy_port_to_device(std::string_view value);

// Imports and deletes config.txt in app_dir if it is there.
void _migrate_v1_settings_if_needed(Settings& settings, const std::string& app_dir);

}  // namespace korvi
