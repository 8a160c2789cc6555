#pragma once
// The settings store over settings.json: every persistent user setting, with
// built-in defaults, unknown keys kept, and the whole file rewritten after each
// assignment. One mutex guards the values and their serialisation; the file is
// written by the store's own writer thread, which always takes the newest
// content, so neither a reader nor a writer of a value ever waits for the disk
// and a burst of changes reaches the file once or twice. flush() is the one
// call that waits. Readers always get copies, so nobody holds a reference into
// the store.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/json_value.h"
#include "util/fs.h"

namespace korvi {

// The 29 listed keys with their defaults, in file order. A function so that no
// static initialisation order can bite a caller.
const Json& DEFAULTS();

// Replaces a whole file with the given text; util::write_file_atomic unless a test
// puts a slow or failing disk in its place.
using FileWriter = std::function<util::FileResult(const std::filesystem::path&, std::string_view)>;

class Settings {
public:
    // Loads path (a missing file is written with all defaults before this
    // returns). Never fails because of the file: problems are logged and the
    // store runs on defaults.
    explicit Settings(std::string path, FileWriter writer = {});
    // Flushes, then joins the writer thread.
    ~Settings();

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Rebuilds the store from the defaults and the file. Called by the constructor.
    void load();

    // Where the last load kept a file it could not read before running on the
    // defaults; nothing when the file was read, missing, or could not be moved.
    std::optional<std::string> unreadable_kept_as() const;

    // Hands the whole store to the writer thread and returns at once. A store
    // that would be larger or deeper than the reader accepts is not written:
    // the last good file stays and the result is false.
    bool save();

    // Waits until the newest content handed to the writer has been dealt with;
    // true when the file holds it (or newer). When its write failed (logged),
    // the writer tries it once more before this answers; a second failure
    // answers false at once.
    bool flush();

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

    // Item assignment: normalises and stores at once (a new key goes last), and
    // hands the file write to the writer thread. A failed write is only logged;
    // the value stays stored.
    void set(std::string_view key, const Json& value);

    // Normalises and stores in memory only; reaches the file with the next save or set.
    void set_no_save(std::string_view key, const Json& value);

    // Atomic read-modify-write: fn gets a copy of the current value (or the
    // key's default), changes it, and the result is normalised, stored and
    // serialised, all under the store's mutex, then handed to the writer thread.
    // fn must not call the store or take other locks. Returns whether the new
    // content can be written (see save); flush() tells whether it was.
    bool update(std::string_view key, const std::function<void(Json&)>& fn);

    const std::string& path() const { return _path; }

    // How many writes of the file have failed so far, and why the newest did:
    // the file it should have replaced and the reason, for telling the user.
    // Nothing since the newest write that succeeded. A retry that fails again
    // with the same content is not counted twice: the user was told of it.
    std::uint64_t failed_writes() const { return _failed_writes.load(std::memory_order_acquire); }
    std::optional<std::string> write_failure() const;

private:
    Json _lookup_locked(std::string_view key, const Json& default_value) const;
    // Serialises _data as the newest content and wakes the writer; caller holds
    // _mutex. Returns whether that content can be written.
    bool _serialize_locked();
    // The writer thread: writes the newest generation until stopped and drained.
    void _writer_loop();
    // Replaces the file with text (null: refused with the given reason). Takes
    // _write_mutex; never called with _mutex held.
    // why: the reason when it was not written.
    bool _write(const std::shared_ptr<const std::string>& text, const std::shared_ptr<const std::string>& refused,
                std::string& why);

    std::string _path;
    FileWriter _writer;

    mutable std::mutex _mutex;  // guards everything below down to _write_mutex
    Json _data = Json::object();
    std::optional<std::string> _unreadable_kept_as;
    std::uint64_t _generation = 0;
    std::shared_ptr<const std::string> _newest_text;  // null when the newest content cannot be written
    std::shared_ptr<const std::string> _newest_error;  // why, when the newest content cannot be written
    std::uint64_t _handled_generation = 0;  // the newest generation the writer has dealt with
    std::uint64_t _disk_generation = 0;     // the newest generation the file holds
    std::uint64_t _failed_generation = 0;   // the newest generation whose failed write was counted
    bool _rewrite_wanted = false;           // a flush asks for one more try of content not on the disk
    std::uint64_t _started_attempts = 0;    // writes the writer has begun
    std::uint64_t _finished_attempts = 0;   // and of those, the newest that has ended
    std::uint64_t _rewrite_attempt = 0;     // the write that took up the newest flush's request
    bool _stopping = false;
    std::optional<std::string> _write_failure;  // of the newest write, when it failed
    std::condition_variable _wake_writer;
    std::condition_variable _handled;

    std::atomic<std::uint64_t> _failed_writes{0};  // read each frame, so no lock
    std::mutex _write_mutex;  // one file change at a time: the writer's, or load's tidying
    std::thread _writer_thread;  // last: starts once everything above exists
};

}  // namespace korvi
