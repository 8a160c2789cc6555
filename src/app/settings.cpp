#include "app/settings.h"

#include <filesystem>
#include <system_error>

#include "app/ctrl_types.h"
#include "app/settings_json.h"
#include "app/settings_normalize.h"
#include "util/debug.h"
#include "util/fs.h"
#include "util/path_text.h"
#include "util/numeric.h"
#include "util/utf8.h"

namespace korvi {
namespace {

inline constexpr util::DebugTag _dbg{"[Settings] "};

constexpr int MAX_BAD_COPIES = 1000;

// Besides each type's skin key (CTRL_TYPE_TABLE).
const char* const RENORMALIZED_KEYS[] = {"skins_dirs", "skin_backgrounds", "skin_window_sizes", "skin_bg_colors",
                                         "keybindings"};

Json build_defaults() {
    Json d = Json::object();
    d["port"] = "";
    d["last_controller_type"] = "";
    for (const CtrlTypeRow& row : CTRL_TYPE_TABLE) d[std::string(row.skin_key)] = "";
    d["skin_backgrounds"] = Json::object();
    d["skins_dirs"] = Json::array();
    d["n64_dz_en"] = 0;
    d["n64_dz"] = 8;
    d["gc_dz_en"] = 0;
    d["gc_dz"] = 10;
    d["gc_c_dz_en"] = 0;
    d["gc_c_dz"] = 10;
    d["show_adapter_menu"] = 1;
    d["adapter_menu_font_size"] = 16;
    d["show_counters"] = 1;
    d["force_legacy_mode"] = 0;
    d["force_low_baud"] = 0;
    d["show_startup_help"] = true;
    d["disable_update_check"] = false;
    d["disable_fw_update_check"] = false;
    d["skip_app_update_version"] = "";
    d["skip_fw_update_versions"] = Json::object();
    d["skin_window_sizes"] = Json::object();
    d["skin_bg_colors"] = Json::object();
    d["keybindings"] = Json::array();
    d["keybinds_enabled"] = false;
    return d;
}

const Json* find_member(const Json& object, std::string_view key) {
    for (const auto& [k, v] : object.get_ref<const Json::object_t&>())
        if (k == key) return &v;
    return nullptr;
}

Json* find_member(Json& object, std::string_view key) {
    for (auto& [k, v] : object.get_ref<Json::object_t&>())
        if (k == key) return &v;
    return nullptr;
}

bool has_type_of(const Json& value, const Json& def) {
    if (def.is_string()) return value.is_string();
    if (def.is_boolean()) return value.is_boolean();
    // Integer keys: a boolean is an integer too and stays a boolean.
    if (def.is_number_integer()) return value.is_number_integer() || value.is_boolean();
    if (def.is_array()) return value.is_array();
    if (def.is_object()) return value.is_object();
    return true;
}

std::optional<Json> to_integer(const Json& v) {
    if (v.is_number_float()) {
        if (auto n = util::trunc_to_int(v.get<double>())) return Json(*n);
        return std::nullopt;
    }
    if (v.is_number_unsigned()) return std::nullopt;  // beyond int64
    if (v.is_string()) {
        auto n = parse_decimal_int(v.get_ref<const std::string&>());
        if (!n || n->saturated) return std::nullopt;
        return Json(n->value);
    }
    return std::nullopt;
}

std::optional<Json> to_list(const Json& v) {
    if (v.is_string()) {
        Json out = Json::array();
        for (const char32_t c : util::utf8_decode(v.get_ref<const std::string&>())) {
            std::string one;
            util::utf8_append(one, c);
            out.push_back(std::move(one));
        }
        return out;
    }
    if (v.is_object()) {
        Json out = Json::array();
        for (const auto& [k, e] : v.items()) out.push_back(k);
        return out;
    }
    return std::nullopt;
}

std::optional<Json> to_map(const Json& v) {
    if (v.is_string()) {
        if (v.get_ref<const std::string&>().empty()) return Json::object();
        return std::nullopt;
    }
    if (!v.is_array()) return std::nullopt;
    OrderedMapBuilder out;
    for (const Json& e : v) {
        Json first, second;
        if (e.is_array() && e.size() == 2) {
            first = e[0];
            second = e[1];
        } else if (e.is_string() && util::utf8_length(e.get_ref<const std::string&>()) == 2) {
            const std::u32string cps = util::utf8_decode(e.get_ref<const std::string&>());
            std::string a, b;
            util::utf8_append(a, cps[0]);
            util::utf8_append(b, cps[1]);
            first = a;
            second = b;
        } else if (e.is_object() && e.size() == 2) {
            auto it = e.items().begin();
            first = it.key();
            ++it;
            second = it.key();
        } else {
            return std::nullopt;
        }
        if (first.is_array() || first.is_object()) return std::nullopt;
        // Map keys are texts here; the normaliser reads every key by its text form.
        out.put(first.is_string() ? first.get<std::string>() : text_form(first), std::move(second));
    }
    return out.finish();
}

// Converts a file value to the type of the key's default; nothing when refused.
std::optional<Json> convert_to_type_of(const Json& v, const Json& def) {
    if (def.is_string()) return Json(display_text(v));
    if (def.is_boolean()) return Json(util::json_truth(v));
    if (def.is_number_integer()) return to_integer(v);
    if (def.is_array()) return to_list(v);
    if (def.is_object()) return to_map(v);
    return std::nullopt;
}

// Moves an unreadable settings file aside so the next write cannot destroy
// the user's bindings and skin directories. Never replaces an older copy.
// Returns where the file went; nothing when it stayed.
std::optional<std::string> move_aside(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(util::u8_path(path), ec)) return std::nullopt;
    for (int n = 0; n < MAX_BAD_COPIES; ++n) {
        const std::string target = path + ".bad" + (n == 0 ? std::string() : "." + std::to_string(n));
        ec = util::rename_no_replace(util::u8_path(path), util::u8_path(target));
        if (ec == std::errc::file_exists) continue;
        if (ec) return std::nullopt;
        _dbg("Kept the unreadable file as " + target);
        return target;
    }
    return std::nullopt;
}

}  // namespace

const Json& DEFAULTS() {
    static const Json table = build_defaults();
    return table;
}

Settings::Settings(std::string path, FileWriter writer) : _path(std::move(path)), _writer(std::move(writer)) {
    if (!_writer) _writer = [](const std::filesystem::path& p, std::string_view text) { return util::write_file_atomic(p, text); };
    _writer_thread = std::thread([this] { _writer_loop(); });
    try {
        load();
    } catch (...) {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake_writer.notify_all();
        _writer_thread.join();
        throw;
    }
}

Settings::~Settings() {
    // A write that failed earlier gets one more try here. The program itself
    // ends with _Exit and never gets here: the shell's flush at quit is its last.
    try {
        flush();
    } catch (...) {
    }
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake_writer.notify_all();
    // The writer drains the newest generation before it ends.
    _writer_thread.join();
}

void Settings::load() {
    {
        // Writes killed mid-way (a crash, a power cut) leave their temporaries.
        std::lock_guard wlock(_write_mutex);
        util::remove_stale_temporaries(util::u8_path(_path));
    }
    Json data = DEFAULTS();  // a deep copy: containers are the store's own
    std::optional<std::string> kept_as;
    std::error_code ec;
    if (std::filesystem::exists(util::u8_path(_path), ec)) {
        std::string error;
        std::optional<Json> parsed;
        if (auto bytes = util::read_file_capped(util::u8_path(_path), SETTINGS_MAX_BYTES, &error)) {
            parsed = parse_settings_json(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                         &error);
            if (parsed && !parsed->is_object()) {
                parsed.reset();
                error = "the file does not hold a JSON object";
            }
        }
        if (!parsed) {
            _dbg("Load error: " + error);
            kept_as = move_aside(_path);
        } else {
            for (auto& [key, value] : parsed->get_ref<Json::object_t&>()) {
                const Json* def = find_member(DEFAULTS(), key);
                if (!def) {
                    // Unknown key, unique in the parsed object: kept exactly as stored, in file order.
                    data.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
                    continue;
                }
                Json* slot = find_member(data, key);
                if (has_type_of(value, *def)) {
                    *slot = _normalize_value(key, value);
                } else if (auto converted = convert_to_type_of(value, *def)) {
                    *slot = _normalize_value(key, *converted);
                }
            }
        }
    }
    for (const CtrlTypeRow& row : CTRL_TYPE_TABLE) {
        const std::string key(row.skin_key);
        Json* slot = find_member(data, key);
        *slot = _normalize_value(key, *slot);
    }
    for (const char* key : RENORMALIZED_KEYS) {
        Json* slot = find_member(data, key);
        *slot = _normalize_value(key, *slot);
    }
    {
        std::lock_guard lock(_mutex);
        _data = std::move(data);
        _unreadable_kept_as = std::move(kept_as);
    }
    // A first start leaves a whole file before anyone reads it from the disk.
    if (!std::filesystem::exists(util::u8_path(_path), ec) && save()) flush();
}

std::optional<std::string> Settings::unreadable_kept_as() const {
    std::lock_guard lock(_mutex);
    return _unreadable_kept_as;
}

bool Settings::save() {
    std::lock_guard lock(_mutex);
    return _serialize_locked();
}

bool Settings::flush() {
    std::unique_lock lock(_mutex);
    const std::uint64_t target = _generation;
    _handled.wait(lock, [&] { return _handled_generation >= target; });
    if (_disk_generation >= target) return true;
    // A failed write counts as dealt with, but its content is still not on the
    // disk: the folder may be writable again by now. One more try and no more,
    // so a disk that still refuses answers at once. Content the reader would
    // refuse is never written, so there is nothing to try.
    if (!_newest_text) return false;
    _rewrite_wanted = true;
    _wake_writer.notify_one();
    _handled.wait(lock, [&] { return !_rewrite_wanted && _finished_attempts >= _rewrite_attempt; });
    return _disk_generation >= target;
}

Json Settings::_lookup_locked(std::string_view key, const Json& default_value) const {
    if (const Json* v = find_member(_data, key)) return *v;
    if (!default_value.is_null()) return default_value;
    if (const Json* d = find_member(DEFAULTS(), key)) return *d;
    return nullptr;
}

Json Settings::get(std::string_view key, const Json& default_value) const {
    std::lock_guard lock(_mutex);
    return _lookup_locked(key, default_value);
}

bool Settings::get_bool(std::string_view key, bool fallback) const {
    const Json v = get(key);
    if (v.is_null()) return fallback;
    return util::json_truth(v);
}

std::int64_t Settings::get_int(std::string_view key, std::int64_t fallback) const {
    const Json v = get(key);
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(u) : fallback;
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) return util::trunc_to_int(v.get<double>()).value_or(fallback);
    return fallback;
}

std::string Settings::get_string(std::string_view key, std::string_view fallback) const {
    const Json v = get(key);
    if (v.is_string()) return v.get<std::string>();
    return std::string(fallback);
}

void Settings::set(std::string_view key, const Json& value) {
    std::lock_guard lock(_mutex);
    _data[std::string(key)] = _normalize_value(key, value);
    _serialize_locked();
}

void Settings::set_no_save(std::string_view key, const Json& value) {
    std::lock_guard lock(_mutex);
    _data[std::string(key)] = _normalize_value(key, value);
}

bool Settings::update(std::string_view key, const std::function<void(Json&)>& fn) {
    std::lock_guard lock(_mutex);
    Json value = _lookup_locked(key, nullptr);
    fn(value);
    _data[std::string(key)] = _normalize_value(key, value);
    return _serialize_locked();
}

bool Settings::_serialize_locked() {
    std::string error;
    std::optional<std::string> text = dump_settings_file(_data, native_line_end(), &error);
    _newest_text = text ? std::make_shared<const std::string>(std::move(*text)) : nullptr;
    _newest_error = text ? nullptr : std::make_shared<const std::string>(std::move(error));
    ++_generation;
    _wake_writer.notify_one();
    return _newest_text != nullptr;
}

void Settings::_writer_loop() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake_writer.wait(lock, [&] { return _stopping || _rewrite_wanted || _handled_generation < _generation; });
        if (_handled_generation >= _generation && !_rewrite_wanted) return;  // stopping, and nothing left to write
        // Only the newest content is written: the generations before it are in it.
        const std::uint64_t generation = _generation;
        const std::uint64_t attempt = ++_started_attempts;
        if (_rewrite_wanted) {
            _rewrite_wanted = false;
            _rewrite_attempt = attempt;
        }
        // Copies that cannot throw: nothing may leave this thread.
        const std::shared_ptr<const std::string> text = _newest_text;
        const std::shared_ptr<const std::string> refused = _newest_error;
        lock.unlock();
        bool ok = false;
        std::string why;
        try {
            ok = _write(text, refused, why);
        } catch (...) {
            why = util::current_exception_text();
            _dbg("Save error: " + why);
        }
        lock.lock();
        _handled_generation = generation;
        _finished_attempts = attempt;
        if (ok) {
            _disk_generation = generation;
            _write_failure.reset();
        } else {
            _write_failure = std::move(why);
            // The user is told once per change that did not reach the disk, not
            // again for each try of the same content.
            if (generation != _failed_generation) {
                _failed_generation = generation;
                _failed_writes.fetch_add(1, std::memory_order_release);
            }
        }
        _handled.notify_all();
    }
}

bool Settings::_write(const std::shared_ptr<const std::string>& text,
                      const std::shared_ptr<const std::string>& refused, std::string& why) {
    // The user is told where the file should have gone, so the reason names it.
    auto failed = [&](const std::string& target, const std::string& reason) {
        _dbg("Save error: " + reason);
        why = target + ": " + reason;
        return false;
    };
    if (!text) {
        // The reader would refuse it at the next start: keep the last good file.
        return failed(_path, refused ? *refused : std::string());
    }
    std::lock_guard wlock(_write_mutex);
    std::string shown = _path;
    try {
        const std::filesystem::path target = std::filesystem::absolute(util::u8_path(_path));
        shown = util::u8_text(target);
        std::error_code ec;
        if (target.has_parent_path()) {
            std::filesystem::create_directories(target.parent_path(), ec);
            if (ec) return failed(shown, ec.message());
        }
        const util::FileResult r = _writer(target, *text);
        if (!r.ok) return failed(shown, r.error);
        return true;
    } catch (const std::exception& e) {
        return failed(shown, e.what());
    }
}

std::optional<std::string> Settings::write_failure() const {
    std::lock_guard lock(_mutex);
    return _write_failure;
}

}  // namespace korvi
