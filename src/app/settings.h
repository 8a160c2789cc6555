#pragma once
// The settings store over settings.json: every persistent user setting, with
// built-in defaults, unknown keys kept, and the whole file rewritten on each
// assignment. One mutex guards the values and their serialisation; the file is
// written outside it, under a writer mutex, so a reader never waits for the disk.
// Readers always get copies, so nobody holds a reference into the store.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/fs.h"

namespace korvi {

using Json = nlohmann::ordered_json;

// The 29 listed keys with their defaults, in file order. A function so that no
// static initialisation order can bite a caller.
const Json& DEFAULTS();

// A number in the file that neither a signed 64-bit integer nor a finite double
// can carry (a 40-digit integer, 1e400) is kept as its literal text inside a
// binary value of this subtype and written back verbatim. Such values only ever
// appear under unknown keys and as values of `skin_window_sizes`.
inline constexpr std::uint64_t RAW_NUMBER_SUBTYPE = 0x4B52;
bool is_raw_number(const Json& value);
Json make_raw_number(std::string_view literal);
std::string raw_number_text(const Json& value);  // "" when not a raw number

// Replaces a whole file with the given text; util::write_file_atomic unless a test
// puts a slow or failing disk in its place.
using FileWriter = std::function<util::FileResult(const std::filesystem::path&, std::string_view)>;

class Settings {
public:
    // Loads path (a missing file is written with all defaults). Never fails
    // because of the file: problems are logged and the store runs on defaults.
    explicit Settings(std::string path, FileWriter writer = {});

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Rebuilds the store from the defaults and the file. Called by the constructor.
    void load();

    // Writes the whole store now; true when the file holds this content (or newer).
    // A store that would be larger or deeper than the reader accepts is not
    // written: the last good file stays and the result is false.
    bool save();

    // The stored value, else the key's default, else null.
    Json operator[](std::string_view key) const { return get(key); }

    // The stored value; for a key not stored, default_value, or when that is
    // null, the key's default (null for unlisted keys).
    Json get(std::string_view key, const Json& default_value = nullptr) const;

    // Typed reads for the common cases; fallback when the stored value is not
    // of a usable kind.
    //  get_bool: the value's truth value (0, "", [], {} and null are false).
    //  get_int: integers as they are, booleans as 1/0, finite reals truncated.
    //  get_string: the text when the value is a text.
    bool get_bool(std::string_view key, bool fallback = false) const;
    std::int64_t get_int(std::string_view key, std::int64_t fallback = 0) const;
    std::string get_string(std::string_view key, std::string_view fallback = {}) const;

    // Item assignment: normalises, stores (a new key goes last) and writes the file.
    // A failed write is only logged; the value stays stored.
    void set(std::string_view key, const Json& value);

    // Normalises and stores in memory only; reaches the file with the next save or set.
    void set_no_save(std::string_view key, const Json& value);

    // Atomic read-modify-write: fn gets a copy of the current value (or the
    // key's default), changes it, and the result is normalised, stored and
    // serialised, all under the store's mutex, then written. fn must not call the
    // store or take other locks. Returns whether the write succeeded.
    bool update(std::string_view key, const std::function<void(Json&)>& fn);

    const std::string& path() const { return _path; }

private:
    Json _lookup_locked(std::string_view key, const Json& default_value) const;
    // Serialises _data as the newest content; caller holds _mutex. Returns its generation.
    std::uint64_t _serialize_locked();
    // Brings the file to the newest content unless a write of generation or later
    // already did. Takes _write_mutex; never called with _mutex held.
    bool _write(std::uint64_t generation);

    std::string _path;
    FileWriter _writer;

    mutable std::mutex _mutex;  // guards _data, _generation and the newest text
    Json _data = Json::object();
    std::uint64_t _generation = 0;
    std::shared_ptr<const std::string> _newest_text;  // null when the newest content cannot be written
    std::string _newest_error;

    std::mutex _write_mutex;  // one file write at a time; guards _disk_generation
    std::uint64_t _disk_generation = 0;
};

}  // namespace korvi
