/*
 * Reads config.txt from the application directory as key=value pairs, then copies a fixed set of
 * checked values into Settings with set_no_save, renaming some keys and turning the old port label
 * into a device name. The controller type is mapped to its canonical name, which also decides
 * where the skin directory and background are stored. The order is parse, then every set_no_save,
 * then one save and flush, and only then delete the file. A file not read to its end is never
 * deleted.
 */
#include "app/first_gen_import.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/ctrl_types.h"
#include "app/settings_normalize.h"
#include "util/fs.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace korvi {
namespace {

// The first-generation file is a handful of lines; a huge one is not it.
constexpr std::uintmax_t MAX_CONFIG_BYTES = 1024u * 1024u;

// A config.txt type value names a controller type when, lower-cased and with
// its '_' removed, it is one of the type's aliases (so "wii_classic" is
// "wiiclassic").
const CtrlTypeRow* imported_ctrl_type(const std::string& lowered) {
    std::string token;
    for (char c : lowered)
        if (c != '_') token.push_back(c);
    // Short names are off, so a type of "gc" imports nothing, while "GameCube" or "wii_classic"
    // match an alias.
    return ctrl_type_by_alias(token, false);
}

// Bounds are inclusive. A value that does not parse, saturates or falls outside them is skipped,
// and any setting already in the store stays as it was.
struct RangeKey {
    const char* name;
    std::int64_t lo, hi;
};
constexpr std::array<RangeKey, 9> RANGE_KEYS{{
    {"n64_dz_en", 0, 1},
    {"n64_dz", 0, 255},
    {"gc_dz_en", 0, 1},
    {"gc_dz", 0, 255},
    {"gc_c_dz_en", 0, 1},
    {"gc_c_dz", 0, 255},
    {"show_counters", 0, 1},
    {"force_legacy_mode", 0, 1},
    {"force_low_baud", 0, 1},
}};

// The check ignores case, and "COM" on its own passes.
bool starts_with_com(std::string_view s) {
    return s.size() >= 3 && (s[0] == 'C' || s[0] == 'c') && (s[1] == 'O' || s[1] == 'o') &&
           (s[2] == 'M' || s[2] == 'm');
}

// Both "COM3" and "/dev/ttyUSB0" pass. substr is safe on texts shorter than five characters.
bool looks_like_port(std::string_view s) { return starts_with_com(s) || s.substr(0, 5) == "/dev/"; }

// A missing key and an empty value both give "", and the callers treat the two alike.
std::string value_of(const LegacyKv& kv, const std::string& key) {
    auto it = kv.pairs.find(key);
    return it == kv.pairs.end() ? std::string() : it->second;
}

void remove_file(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);  // a file that stays is read no more: settings.json exists now
}

}  // namespace

LegacyKv _load_legacy_v1_kv(const std::string& path) {
    LegacyKv out;
    auto bytes = util::read_file_capped(util::u8_path(path), MAX_CONFIG_BYTES);
    // An empty result has `complete` still false, so the caller will not delete the file.
    if (!bytes) return out;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // "\r\n", a lone "\r" and a lone "\n" each end a line, and text after the last break is a
        // line as well. "a=1\r\nb=2" gives the lines "a=1" and "b=2".
        std::size_t end = text.find_first_of("\r\n", pos);
        std::size_t next;
        if (end == std::string_view::npos) {
            end = text.size();
            next = end;
        } else {
            next = end + 1;
            // "\r\n" is taken as one break, so it does not yield an extra empty line.
            if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        }
        const std::string_view line = text.substr(pos, end - pos);
        pos = next;
        // Reading stops at the first line that is not UTF-8; the pairs before it count.
        if (!util::utf8_valid(line)) return out;
        const std::string trimmed = trim_text(line);
        const std::size_t eq = trimmed.find('=');
        // Lines without '=' are skipped. The split is at the first '=', so " a = b=c " stores key
        // "a" with value "b=c".
        if (trimmed.empty() || eq == std::string::npos) continue;
        out.pairs[trim_text(std::string_view(trimmed).substr(0, eq))] = trim_text(std::string_view(trimmed).substr(eq + 1));
    }
    // This is reached only when every line was valid UTF-8.
    out.complete = true;
    return out;
}

std::string _legacy_port_to_device(std::string_view value) {
    const std::string label = trim_text(value);
    if (label.empty()) return {};
    // For "USB Serial Device (COM7)", the search from the character before the final ')' finds '('
    // and the result is "COM7". The text inside is returned without a port check. A nested form
    // like "(a(b))" finds ')' first and falls through.
    if (label.back() == ')') {
        const std::size_t open = label.find_last_of("()", label.size() - 2);
        if (open != std::string::npos && label[open] == '(' && open + 1 < label.size() - 1) {
            std::string inside = trim_text(std::string_view(label).substr(open + 1, label.size() - 2 - open));
            if (!inside.empty()) return inside;
        }
    }
    // For "COM3 - USB Serial Port", the part before " - " is "COM3". If that part is not a port,
    // the whole label is tried.
    const std::size_t dash = label.find(" - ");
    const std::string head = trim_text(dash == std::string::npos ? std::string_view(label)
                                                                  : std::string_view(label).substr(0, dash));
    if (!head.empty() && looks_like_port(head)) return head;
    if (looks_like_port(label)) return label;
    return {};
}

void _migrate_v1_settings_if_needed(Settings& settings, const std::string& app_dir) {
    const std::filesystem::path path = util::u8_path(app_dir) / "config.txt";
    std::error_code ec;
    // An error while checking for the file counts as no file.
    if (!std::filesystem::exists(path, ec)) return;
    const LegacyKv kv = _load_legacy_v1_kv(util::u8_text(path));
    // Either nothing was read, or no line held an '='.
    if (kv.pairs.empty()) {
        // Nothing usable. Only a file read to its end is known to hold nothing.
        if (kv.complete) remove_file(path);
        return;
    }

    auto _int_in_range = [&](const char* name, std::int64_t lo, std::int64_t hi) {
        auto it = kv.pairs.find(name);
        if (it == kv.pairs.end()) return;
        const auto n = parse_decimal_int(it->second);
        if (!n || n->saturated || n->value < lo || n->value > hi) return;
        settings.set_no_save(name, n->value);
    };
    for (const RangeKey& k : RANGE_KEYS) _int_in_range(k.name, k.lo, k.hi);

    // The key is renamed to show_adapter_menu and folded to 0 or 1, so "5" gives 1.
    if (auto it = kv.pairs.find("show_menu"); it != kv.pairs.end()) {
        // A saturated value is still a non-zero integer.
        if (const auto n = parse_decimal_int(it->second)) settings.set_no_save("show_adapter_menu", n->value != 0 ? 1 : 0);
    }
    if (auto it = kv.pairs.find("menu_font_size"); it != kv.pairs.end()) {
        const auto n = parse_decimal_int(it->second);
        // The key is renamed to adapter_menu_font_size and kept only within 10 to 30, so "8" is
        // dropped.
        if (n && !n->saturated && n->value >= 10 && n->value <= 30) settings.set_no_save("adapter_menu_font_size", n->value);
    }

    if (const std::string device = _legacy_port_to_device(value_of(kv, "port")); !device.empty())
        settings.set_no_save("port", device);

    // The type is lower-cased, while the skin directory and background keep their case because
    // they are paths.
    const std::string type = lower_text(trim_text(value_of(kv, "type")));
    const std::string skin_dir = trim_text(value_of(kv, "skin_dir"));
    const std::string background = trim_text(value_of(kv, "background_image"));
    // Without a recognised type, skin_dir and background_image are dropped, and a background needs
    // a skin directory.
    if (const CtrlTypeRow* row = imported_ctrl_type(type)) {
        settings.set_no_save("last_controller_type", std::string(row->type));
        if (!skin_dir.empty()) {
            settings.set_no_save(std::string(row->skin_key), skin_dir);
            if (!background.empty()) {
                // The backgrounds map is keyed by the skin directory text. A stored value that is
                // not an object is replaced by a fresh one holding only this entry.
                Json backgrounds = settings.get("skin_backgrounds", Json::object());
                if (!backgrounds.is_object()) backgrounds = Json::object();
                backgrounds[skin_dir] = background;
                settings.set_no_save("skin_backgrounds", backgrounds);
            }
        }
    }

    // config.txt goes only once its values are on disk, and only if it was read whole.
    if (settings.save() && settings.flush() && kv.complete) remove_file(path);
}

}  // namespace korvi
