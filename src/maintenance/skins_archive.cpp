// ZIP reading through libarchive, with only the ZIP format enabled and the
// central directory as the authority on what the archive holds.
#include "maintenance/skins_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cctype>
#include <memory>
#include <system_error>

#include "util/fs.h"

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

fs::path utf8_path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string entry_name(archive_entry* e) {
    if (const char* n = archive_entry_pathname_utf8(e)) return n;
    if (const char* n = archive_entry_pathname(e)) return n;
    return {};
}

#ifdef _WIN32
bool reserved_on_windows(std::string_view comp) {
    if (comp.back() == '.' || comp.back() == ' ') return true;
    std::string stem(comp.substr(0, comp.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    for (const auto r : plain)
        if (stem == r) return true;
    if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9')
        return true;
    return false;
}
#endif

enum class Place { ok, skip, fail };

// Walks from target to the member's folder, making what is missing; every
// component that exists must be a real folder, not a link to one.
Place make_parents(const fs::path& target, const std::vector<std::string>& comps, fs::path& dest, std::string& error) {
    fs::path cur = target;
    for (std::size_t i = 0; i + 1 < comps.size(); ++i) {
        cur /= utf8_path(comps[i]);
        std::error_code ec;
        fs::file_status st = fs::symlink_status(cur, ec);
        if (st.type() == fs::file_type::not_found) {
            if (!fs::create_directory(cur, ec) && ec) {
                error = cur.filename().string() + ": " + ec.message();
                return Place::fail;
            }
            st = fs::symlink_status(cur, ec);
        }
        if (st.type() != fs::file_type::directory) return Place::skip;
    }
    dest = cur / utf8_path(comps.back());
    std::error_code ec;
    const fs::file_type t = fs::symlink_status(dest, ec).type();
    // A link there is replaced by the rename; a folder or a device is left alone.
    if (t != fs::file_type::not_found && t != fs::file_type::regular && t != fs::file_type::symlink)
        return Place::skip;
    return Place::ok;
}

}  // namespace

bool is_folder_entry(std::string_view name) { return name.ends_with('/'); }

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
#ifdef _WIN32
        if (comp != "." && (comp.find(':') != std::string_view::npos || reserved_on_windows(comp))) return std::nullopt;
#endif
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
    try {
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

        // Pass 2: the members.
        a = open_zip(data, error);
        if (!a) return failed(error);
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
            if (hooks.keep_going && !hooks.keep_going()) {
                out.end = ExtractOutcome::End::cancelled;
                return out;
            }
            bool write = archive_entry_filetype(e) == AE_IFREG && archive_entry_hardlink(e) == nullptr &&
                         archive_entry_symlink(e) == nullptr;
            std::optional<std::vector<std::string>> comps;
            if (write) comps = member_path_components(name);
            fs::path dest;
            if (write && comps) {
                const Place place = make_parents(target, *comps, dest, error);
                if (place == Place::fail) return failed(error);
                write = place == Place::ok;
            } else {
                write = false;
            }
            if (write) {
                util::StreamingFileWriter file;
                util::FileResult fr = file.open(dest);
                if (!fr.ok) return failed(dest.filename().string() + ": " + fr.error);
                for (;;) {
                    const la_ssize_t n = archive_read_data(a.get(), block.data(), block.size());
                    if (n == 0) break;
                    // Anything short of a clean read (a bad CRC is only a warning) spoils the member.
                    if (n < 0) return failed(name + ": " + archive_error(a.get(), "damaged member"));
                    unpacked += static_cast<std::uint64_t>(n);
                    if (unpacked > limits.max_bytes)
                        return failed("archive unpacks to more than " + std::to_string(limits.max_bytes) + " bytes");
                    fr = file.write(std::span(block.data(), static_cast<std::size_t>(n)));
                    if (!fr.ok) return failed(dest.filename().string() + ": " + fr.error);
                }
                fr = file.commit();
                if (!fr.ok) return failed(dest.filename().string() + ": " + fr.error);
                ++out.written;
            } else {
                ++out.skipped;
                archive_read_data_skip(a.get());
            }
            ++index;
            if (hooks.progress) hooks.progress(index, count);
        }
        return out;
    } catch (const std::exception& ex) {
        return failed(ex.what());
    } catch (...) {
        return failed("unknown error");
    }
}

}  // namespace korvi
