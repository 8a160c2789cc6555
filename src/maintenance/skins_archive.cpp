// ZIP reading through libarchive, with only the ZIP format enabled and the
// central directory as the authority on what the archive holds.
#include "maintenance/skins_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cctype>
#include <memory>
#include <set>
#include <system_error>

#include "maintenance/skins_archive_sys.h"
#include "util/fs.h"
#include "util/path_text.h"

namespace korvi {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t BLOCK = 65536;

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

std::string archive_error(archive* a, std::string_view fallback) {
    const char* e = archive_error_string(a);
    return e && *e ? std::string(e) : std::string(fallback);
}

ArchivePtr open_zip(std::span<const std::uint8_t> data, std::string& error) {
    ArchivePtr a(archive_read_new());
    if (!a) {
        error = "archive reader could not be created";
        return nullptr;
    }
    archive_read_support_format_zip_seekable(a.get());
    // Names without the UTF-8 flag are code page 437, as ZIP has it.
    archive_read_set_format_option(a.get(), "zip", "hdrcharset", "CP437");
    if (archive_read_open_memory(a.get(), data.data(), data.size()) != ARCHIVE_OK) {
        error = archive_error(a.get(), "not a ZIP archive");
        return nullptr;
    }
    return a;
}

std::string entry_name(archive_entry* e) {
    if (std::optional<std::string> name = archive_sys::system_entry_name(e)) return *name;
    if (const char* n = archive_entry_pathname_utf8(e)) return n;
    if (const char* n = archive_entry_pathname(e)) return n;
    return {};
}

enum class Place { ok, skip, fail };

// Walks from target to the member's folder, making what is missing (noted in
// made); every component that exists must be a real folder, not a link to one.
Place make_parents(const fs::path& target, const std::vector<std::string>& comps, const ExtractHooks& hooks,
                   fs::path& dest, std::vector<fs::path>& made, std::string& error) {
    fs::path cur = target;
    for (std::size_t i = 0; i + 1 < comps.size(); ++i) {
        cur /= util::u8_path(comps[i]);
        std::error_code ec;
        fs::file_status st = fs::symlink_status(cur, ec);
        if (st.type() == fs::file_type::not_found) {
            bool created = false;
            if (hooks.make_folder) {
                ec = hooks.make_folder(cur);
                created = !ec;
            } else {
                created = fs::create_directory(cur, ec);
            }
            if (created) {
                made.push_back(cur);
            } else if (ec) {
                error = util::u8_text(cur.filename()) + ": " + ec.message();
                return Place::fail;
            }
            st = fs::symlink_status(cur, ec);
        }
        if (st.type() != fs::file_type::directory) return Place::skip;
    }
    dest = cur / util::u8_path(comps.back());
    std::error_code ec;
    const fs::file_type t = fs::symlink_status(dest, ec).type();
    // A link there is replaced by the rename; a folder or a device is left alone.
    if (t != fs::file_type::not_found && t != fs::file_type::regular && t != fs::file_type::symlink)
        return Place::skip;
    return Place::ok;
}

std::uint32_t le(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

std::uint64_t le64(std::span<const std::uint8_t> b, std::size_t at) {
    return le(b, at, 4) | (static_cast<std::uint64_t>(le(b, at + 4, 4)) << 32);
}

// Code page 437's upper half, for names without the UTF-8 flag.
constexpr std::array<char16_t, 128> CP437_HIGH = {
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',
    u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'₧', u'ƒ',
    u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»',
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    u'α', u'ß', u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω', u'δ', u'∞', u'φ', u'ε', u'∩',
    u'≡', u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'∙', u'·', u'√', u'ⁿ', u'²', u'■', u'\u00a0',
};

std::string cp437_to_utf8(std::span<const std::uint8_t> raw) {
    std::string out;
    for (const std::uint8_t c : raw) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const char16_t u = CP437_HIGH[c - 0x80];
        if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

// The names (as UTF-8) of the central directory entries that a Unix writer
// marked as FIFOs. Nothing when the directory cannot be found; libarchive then
// judges the archive on its own.
std::set<std::string> fifo_member_names(std::span<const std::uint8_t> b) {
    std::set<std::string> out;
    if (b.size() < 22) return out;
    std::size_t eocd = b.size() - 22;
    const std::size_t lowest = b.size() > 22 + 0xFFFF ? b.size() - 22 - 0xFFFF : 0;
    while (le(b, eocd, 4) != 0x06054b50) {
        if (eocd == lowest) return out;
        --eocd;
    }
    std::uint64_t entries = le(b, eocd + 10, 2);
    std::uint64_t offset = le(b, eocd + 16, 4);
    if ((entries == 0xFFFF || offset == 0xFFFFFFFF) && eocd >= 20 && le(b, eocd - 20, 4) == 0x07064b50) {
        const std::uint64_t z64 = le64(b, eocd - 20 + 8);
        if (b.size() < 56 || z64 > b.size() - 56 || le(b, static_cast<std::size_t>(z64), 4) != 0x06064b50) return out;
        entries = le64(b, static_cast<std::size_t>(z64) + 32);
        offset = le64(b, static_cast<std::size_t>(z64) + 48);
    }
    std::size_t at = offset < b.size() ? static_cast<std::size_t>(offset) : b.size();
    for (std::uint64_t i = 0; i < entries && at + 46 <= b.size() && le(b, at, 4) == 0x02014b50; ++i) {
        const std::size_t name_len = le(b, at + 28, 2);
        const std::size_t next = at + 46 + name_len + le(b, at + 30, 2) + le(b, at + 32, 2);
        if (next > b.size()) break;
        const bool unix_host = (le(b, at + 4, 2) >> 8) == 3;
        const std::uint32_t mode = le(b, at + 38, 4) >> 16;
        if (unix_host && (mode & 0170000) == 0010000) {
            const auto raw = b.subspan(at + 46, name_len);
            out.insert((le(b, at + 8, 2) & 0x0800) ? std::string(raw.begin(), raw.end()) : cp437_to_utf8(raw));
        }
        at = next;
    }
    return out;
}

// Below the staging folder, the file or link that a member replaces keeps a
// second name under its own path relative to target, so that what is saved
// says which name it belongs to without a word written anywhere else.
constexpr std::string_view SAVED = "saved";

// One extraction's staging folder, held while it lives so that another
// instance's clean-up leaves it alone, and removed with what is in it at the
// end, unless a saved copy could not go back: the folder then stays for the
// next extraction's sweep.
struct StagingFolder {
    fs::path dir;
    util::FolderHold hold;
    bool leave = false;
    ~StagingFolder() {
        if (leave)
            hold.release();
        else
            hold.remove_folder();
    }
};

// Whether every folder on the way from target to rel's name is a real folder.
bool real_folders_on_the_way(const fs::path& target, const fs::path& rel) {
    fs::path cur = target;
    const fs::path parent = rel.parent_path();
    for (const fs::path& comp : parent) {
        cur /= comp;
        std::error_code ec;
        if (fs::symlink_status(cur, ec).type() != fs::file_type::directory) return false;
    }
    return true;
}

// What a staging folder saved for a name that is missing now goes back there.
// Names come from the folder's own listing, so they stay below target; a name
// whose folder is gone or has become a link is left alone.
void put_back_missing(const fs::path& staging, const fs::path& target) {
    const fs::path saved = staging / util::u8_path(SAVED);
    std::error_code ec;
    if (fs::symlink_status(saved, ec).type() != fs::file_type::directory) return;
    std::vector<fs::path> found;
    for (fs::recursive_directory_iterator it(saved, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code st;
        const fs::file_type type = it->symlink_status(st).type();
        if (type == fs::file_type::regular || type == fs::file_type::symlink)
            found.push_back(it->path().lexically_relative(saved));
    }
    for (const fs::path& rel : found) {
        if (rel.empty() || !real_folders_on_the_way(target, rel)) continue;
        if (fs::symlink_status(target / rel, ec).type() != fs::file_type::not_found) continue;
        util::rename_over(saved / rel, target / rel);
    }
}

// Staging folders that a killed or crashed extraction left beside target: each
// one nobody holds goes, once what it saved for a missing name is back. A link
// under such a name is unlinked, never followed.
void remove_leftover_staging(const fs::path& base, const fs::path& target) {
    try {
        const fs::path parent = base.parent_path().empty() ? fs::path(".") : base.parent_path();
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec))
            if (util::is_random_temporary_name_for(base, util::u8_text(it->path().filename()))) found.push_back(it->path());
        for (const fs::path& p : found) {
            const fs::file_type type = fs::symlink_status(p, ec).type();
            if (type == fs::file_type::symlink) {
                fs::remove(p, ec);
            } else if (type == fs::file_type::directory) {
                util::FolderHold hold;
                if (hold.take(p) != util::FolderHold::Take::taken) continue;
                put_back_missing(p, target);
                hold.remove_folder();
            }
        }
    } catch (...) {
        // A name that does not convert: what is left stays for the next extraction.
    }
}

// A fresh, empty folder beside target for one extraction. Members are written
// there under short names of their own (a member name near the 255-byte limit
// leaves no room for a temporary suffix) and moved below target only at the
// end, so a refused archive leaves target as it was.
bool make_staging(const fs::path& target, StagingFolder& staging, std::string& error) {
    const fs::path folder = target.has_filename() ? target : target.parent_path();  // "skins/" is "skins"
    const fs::path base = folder.parent_path() / util::u8_path(util::u8_text(folder.filename()) + ".unpack");
    remove_leftover_staging(base, folder);
    std::error_code ec;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path dir = util::temporary_name_for(base);
        if (!fs::create_directory(dir, ec)) {
            if (ec && ec != std::errc::file_exists) break;
            continue;
        }
        std::string why;
        switch (staging.hold.take(dir, &why)) {
            case util::FolderHold::Take::taken:
                staging.dir = dir;
                return true;
            case util::FolderHold::Take::busy:
                continue;  // another instance's clean-up got to it first and removes it
            case util::FolderHold::Take::failed:
                fs::remove_all(dir, ec);
                error = util::u8_text(dir.filename()) + ": " + why;
                return false;
        }
    }
    error = util::u8_text(folder.parent_path()) + ": " + (ec ? ec.message() : "no staging folder could be made");
    return false;
}

struct Staged {
    std::vector<std::string> comps;
    fs::path file;
};

// Moves staged members below target and notes each step, so that a failure
// part-way puts target back as it was. No step leaves a name of target
// missing, not even when the process dies right after it: the file or link
// that a member replaces first gets a second name below the staging folder's
// SAVED (a hard link where the file system has them, else a copy), then the
// member goes over the name in one rename, and an undo renames the saved one
// back over it. Undone when dropped before keep().
class Placement {
public:
    Placement(const fs::path& target, StagingFolder& staging, const ExtractHooks& hooks)
        : _target(target), _staging(staging), _hooks(hooks) {}
    ~Placement() {
        if (!_kept) undo();
    }
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

    Place put(const Staged& s, std::string& error) {
        fs::path dest;
        std::vector<fs::path> made;
        const Place place = make_parents(_target, s.comps, _hooks, dest, made, error);
        for (fs::path& dir : made) {
            _written.insert(dir.parent_path());
            _steps.push_back({Step::Kind::made_folder, std::move(dir), {}});
        }
        if (place != Place::ok) return place;
        auto fail = [&](std::error_code e) {
            error = util::u8_text(dest.filename()) + ": " + e.message();
            return Place::fail;
        };
        fs::path rel;
        for (const std::string& c : s.comps) rel /= util::u8_path(c);
        // A name that an earlier member took already has its first state noted.
        const bool first = _touched.insert(rel.generic_u8string()).second;
        std::error_code ec;
        fs::path saved;
        if (first && fs::symlink_status(dest, ec).type() != fs::file_type::not_found) {
            saved = _staging.dir / util::u8_path(SAVED) / rel;
            if (const std::error_code e = save(dest, saved, s.comps)) return fail(e);
        }
        if (const std::error_code e = move(s.file, dest)) return fail(e);
        _written.insert(dest.parent_path());
        if (first) _steps.push_back({Step::Kind::placed, dest, saved.empty() ? s.file : saved, !saved.empty()});
        return Place::ok;
    }

    // Flushes each folder below target that got a name, once however many it
    // got, so the move lasts a power cut; what failed, else nothing.
    std::string sync_folders() {
        for (const fs::path& dir : _written)
            if (const std::error_code e = util::sync_folder(dir))
                return util::u8_text(dir.filename()) + ": " + e.message();
        return {};
    }

    void keep() { _kept = true; }

    // Newest step first: a name gets back what it held, a name that was not
    // there goes back out, and a folder goes once what was moved into it is out
    // again. A saved copy that does not go back stays with the staging folder,
    // for the next extraction's sweep; what failed is returned.
    std::string undo() noexcept {
        std::string errors;
        try {
            auto note = [&](const fs::path& at, std::string_view what, const std::error_code& e) {
                if (!errors.empty()) errors += "; ";
                errors += util::u8_text(at.filename()) + " " + std::string(what) + ": " + e.message();
            };
            for (auto it = _steps.rbegin(); it != _steps.rend(); ++it) {
                std::error_code ec;
                switch (it->kind) {
                    case Step::Kind::placed:
                        if (it->saved) {
                            if (const std::error_code e = move(it->from, it->at)) {
                                _staging.leave = true;
                                note(it->at, "not put back", e);
                            }
                        } else if (move(it->at, it->from)) {
                            fs::remove(it->at, ec);
                            if (ec) note(it->at, "not taken out", ec);
                        }
                        break;
                    case Step::Kind::made_folder:
                        fs::remove(it->at, ec);  // only when empty
                        break;
                }
            }
        } catch (...) {
            // Out of memory for a path: what is left is left, the saved copies with it.
            _staging.leave = true;
        }
        _steps.clear();
        return errors;
    }

private:
    struct Step {
        enum class Kind { made_folder, placed };
        Kind kind;
        fs::path at;         // below target
        fs::path from = {};  // in the staging folder: the saved copy, or where a new name goes back out
        bool saved = false;
    };

    // The folders on the way to a saved copy, then the copy itself.
    std::error_code save(const fs::path& dest, const fs::path& saved, const std::vector<std::string>& comps) {
        fs::path cur = _staging.dir / util::u8_path(SAVED);
        for (std::size_t i = 0;; ++i) {
            std::error_code ec;
            if (fs::symlink_status(cur, ec).type() == fs::file_type::not_found) {
                if (_hooks.make_folder) {
                    ec = _hooks.make_folder(cur);
                } else {
                    fs::create_directory(cur, ec);
                }
                if (ec) return ec;
            }
            if (i + 1 >= comps.size()) break;
            cur /= util::u8_path(comps[i]);
        }
        if (_hooks.keep_copy) return _hooks.keep_copy(dest, saved);
        return util::link_or_copy(dest, saved);
    }

    std::error_code move(const fs::path& from, const fs::path& to) {
        if (_hooks.rename) return _hooks.rename(from, to);
        return util::rename_over(from, to);
    }

    const fs::path& _target;
    StagingFolder& _staging;
    const ExtractHooks& _hooks;
    std::vector<Step> _steps;
    std::set<std::u8string> _touched;
    std::set<fs::path> _written;  // folders below target that got a new name
    bool _kept = false;
};

}  // namespace

bool is_folder_entry(std::string_view name) { return name.ends_with('/'); }

bool reserved_file_name(std::string_view comp, PathFlavor flavor) {
    if (flavor == PathFlavor::posix || comp.empty()) return false;
    if (comp.find(':') != std::string_view::npos || comp.back() == '.' || comp.back() == ' ') return true;
    std::string stem(comp.substr(0, comp.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    for (const auto r : plain)
        if (stem == r) return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9';
}

std::optional<std::vector<std::string>> member_path_components(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    if (name.front() == '/' || name.front() == '\\') return std::nullopt;  // absolute, root or UNC
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return std::nullopt;  // a drive, with or without a separator after it
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = name.find_first_of("/\\", start);
        const std::string_view comp = name.substr(start, cut == std::string_view::npos ? cut : cut - start);
        if (comp.empty() || comp == "..") return std::nullopt;
        if (comp != "." && reserved_file_name(comp, native_path_flavor())) return std::nullopt;
        if (comp != ".") out.emplace_back(comp);
        if (cut == std::string_view::npos) break;
        start = cut + 1;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

ExtractOutcome extract_zip(std::span<const std::uint8_t> data, const fs::path& target, const ExtractLimits& limits,
                           const ExtractHooks& hooks) {
    ExtractOutcome out;
    auto failed = [&](std::string why) {
        out.end = ExtractOutcome::End::failed;
        out.error = std::move(why);
        return out;
    };
    auto keep_going = [&] { return !hooks.keep_going || hooks.keep_going(); };
    try {
        const archive_sys::Utf8MemberNames utf8;
        // Pass 1: the headers only, for the member count and the entry cap.
        std::string error;
        ArchivePtr a = open_zip(data, error);
        if (!a) return failed(error);
        std::size_t entries = 0;
        for (;;) {
            archive_entry* e = nullptr;
            const int r = archive_read_next_header(a.get(), &e);
            if (r == ARCHIVE_EOF) break;
            if (r < ARCHIVE_WARN) return failed(archive_error(a.get(), "damaged ZIP archive"));
            if (++entries > limits.max_entries)
                return failed("archive has more than " + std::to_string(limits.max_entries) + " entries");
            if (!is_folder_entry(entry_name(e))) ++out.members;
        }
        const std::size_t count = std::max<std::size_t>(1, out.members);
        const std::set<std::string> fifos = fifo_member_names(data);

        StagingFolder staging;
        if (!make_staging(target, staging, error)) return failed(error);

        // Pass 2: the members, into the staging folder.
        a = open_zip(data, error);
        if (!a) return failed(error);
        std::vector<Staged> staged;
        std::uint64_t unpacked = 0;
        std::size_t index = 0;
        std::vector<std::uint8_t> block(BLOCK);
        for (;;) {
            archive_entry* e = nullptr;
            const int r = archive_read_next_header(a.get(), &e);
            if (r == ARCHIVE_EOF) break;
            if (r < ARCHIVE_WARN) return failed(archive_error(a.get(), "damaged ZIP archive"));
            const std::string name = entry_name(e);
            if (is_folder_entry(name)) continue;
            if (!keep_going()) {
                out.end = ExtractOutcome::End::cancelled;
                break;
            }
            // The reader reports a FIFO as a regular file; the central directory still tells.
            const bool write = archive_entry_filetype(e) == AE_IFREG && archive_entry_hardlink(e) == nullptr &&
                               archive_entry_symlink(e) == nullptr && !fifos.contains(name);
            std::optional<std::vector<std::string>> comps;
            if (write) comps = member_path_components(name);
            if (comps) {
                const fs::path file = staging.dir / util::u8_path(std::to_string(staged.size()));
                util::StreamingFileWriter writer;
                util::FileResult fr = writer.open(file);
                if (!fr.ok) return failed(name + ": " + fr.error);
                for (;;) {
                    // Asked between blocks too, so a cancel never waits for a big member to finish.
                    if (!keep_going()) {
                        out.end = ExtractOutcome::End::cancelled;
                        break;
                    }
                    const la_ssize_t n = archive_read_data(a.get(), block.data(), block.size());
                    if (n == 0) break;
                    // Anything short of a clean read (a bad CRC is only a warning) spoils the member.
                    if (n < 0) return failed(name + ": " + archive_error(a.get(), "damaged member"));
                    unpacked += static_cast<std::uint64_t>(n);
                    if (unpacked > limits.max_bytes)
                        return failed("archive unpacks to more than " + std::to_string(limits.max_bytes) + " bytes");
                    fr = writer.write(std::span(block.data(), static_cast<std::size_t>(n)));
                    if (!fr.ok) return failed(name + ": " + fr.error);
                }
                if (out.end == ExtractOutcome::End::cancelled) break;  // the member half read is dropped
                // The staging folder is flushed once for all its members, below.
                fr = writer.commit(util::StreamingFileWriter::FolderSync::by_caller);
                if (!fr.ok) return failed(name + ": " + fr.error);
                staged.push_back({std::move(*comps), file});
            } else {
                ++out.skipped;
                archive_read_data_skip(a.get());
            }
            ++index;
            if (hooks.progress) hooks.progress(index, count);
        }
        a.reset();
        // The members' names in the staging folder are on disk before any moves out.
        if (!staged.empty())
            if (const std::error_code ec = util::sync_folder(staging.dir))
                return failed(util::u8_text(staging.dir.filename()) + ": " + ec.message());

        // Into place, in archive order (a later member of the same name wins), all
        // or none. A cancel keeps the members finished before it.
        Placement placement(target, staging, hooks);
        auto undone = [&](const std::string& why) {
            const std::string undo_error = placement.undo();
            return failed(undo_error.empty() ? why : why + "; " + undo_error);
        };
        for (const Staged& s : staged) {
            const Place place = placement.put(s, error);
            if (place == Place::fail) return undone(error);
            if (place == Place::skip) {
                ++out.skipped;
                continue;
            }
            ++out.written;
        }
        // A move that might not last a power cut is no move: the target goes back as it was.
        if (const std::string why = placement.sync_folders(); !why.empty()) return undone(why);
        placement.keep();
        return out;
    } catch (const std::exception& ex) {
        return failed(ex.what());
    } catch (...) {
        return failed("unknown error");
    }
}

}  // namespace korvi
