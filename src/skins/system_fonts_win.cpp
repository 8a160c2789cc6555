// Windows has no fontconfig: the installed fonts are the font files in the
// resource directory (font.ttf beside the program) and in the system's and
// the user's font folders, each described by its own tables. The folders are
// read once, on the first lookup; files are mapped, so only the few tables a
// face is known by are read from disk.
#include "skins/system_fonts.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/paths.h"
#include "skins/font_faces.h"
#include "util/path_text.h"

namespace korvi::skins {
namespace {

namespace fs = std::filesystem;

// One face of one installed file; a file holding several faces gives one entry per face, each with
// the same file.
struct Installed {
    std::string file;
    FontFace face;
};

std::vector<FontFace> faces_of(const fs::path& file) {
    std::vector<FontFace> out;
    HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return out;
    LARGE_INTEGER size{};
    // Mapping a zero-length file fails, so empty files are skipped before CreateFileMappingW and
    // give no faces.
    if (::GetFileSizeEx(handle, &size) && size.QuadPart > 0) {
        HANDLE mapping = ::CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping) {
            if (const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
                out = read_font_faces({static_cast<const char*>(view), static_cast<std::size_t>(size.QuadPart)});
                ::UnmapViewOfFile(view);
            }
            ::CloseHandle(mapping);
        }
    }
    ::CloseHandle(handle);
    return out;
}

// Order matters: the executable's directory, then the system font folder, then the per-user
// folder. The scan keeps this order, so faces from earlier directories win when a lookup finds
// several.
std::vector<fs::path> font_dirs() {
    std::vector<fs::path> dirs;
    dirs.push_back(util::u8_path(executable_dir()));
    std::array<wchar_t, MAX_PATH + 1> windows{};
    // The call returns the length copied, or the size needed when the buffer is too small, or 0 on
    // failure; only a value strictly inside the buffer is a complete path.
    const UINT n = ::GetWindowsDirectoryW(windows.data(), static_cast<UINT>(windows.size()));
    if (n > 0 && n < windows.size()) dirs.push_back(fs::path(windows.data()) / L"Fonts");
    // If LOCALAPPDATA is missing or empty, the per-user folder is simply left out.
    if (const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA"); local && *local)
        dirs.push_back(fs::path(local) / L"Microsoft" / L"Windows" / L"Fonts");
    return dirs;
}

bool font_file_name(const fs::path& file) {
    std::wstring ext = file.extension().wstring();
    for (wchar_t& c : ext) c = static_cast<wchar_t>(::towlower(c));
    return ext == L".ttf" || ext == L".otf" || ext == L".ttc";
}

// Lists each directory's font files sorted by path, so the result does not depend on directory
// order, and collects every face of each. A directory that cannot be read stops its own listing
// through the error code instead of throwing, and the next directory is still scanned.
std::vector<Installed> scan() {
    std::vector<Installed> out;
    for (const fs::path& dir : font_dirs()) {
        std::error_code ec;
        std::vector<fs::path> files;
        // Both increment(ec) and is_regular_file(ec) report through ec; any error ends this
        // directory's listing and keeps the files found so far.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (font_file_name(it->path()) && it->is_regular_file(ec)) files.push_back(it->path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
            for (FontFace& face : faces_of(file)) out.push_back({util::u8_text(file), std::move(face)});
    }
    return out;
}

// Scanned once, on the first call, by the function-local static; fonts installed after that are
// not seen.
const std::vector<Installed>& installed() {
    static const std::vector<Installed> fonts = scan();
    return fonts;
}

// What fontconfig would take for the generic names, in order.
std::vector<std::string> generic_families(const std::string& key) {
    if (key == "sans" || key == "sansserif") return {"segoeui", "arial", "tahoma", "verdana", "dejavusans"};
    if (key == "serif") return {"timesnewroman", "georgia", "dejavuserif"};
    return {};
}

// Prefers the first face that is neither bold nor italic, else the first face found; null when the
// list is empty.
const Installed* regular_first(const std::vector<const Installed*>& found) {
    for (const Installed* f : found)
        if (!f->face.bold && !f->face.italic) return f;
    return found.empty() ? nullptr : found.front();
}

// The key must already be normalised by font_family_key, because it is compared with the
// normalised family of each face.
const Installed* family_face(const std::string& key) {
    std::vector<const Installed*> found;
    for (const Installed& f : installed())
        if (font_family_key(f.face.family) == key) found.push_back(&f);
    return regular_first(found);
}

const Installed* monospace_face() {
    std::vector<const Installed*> found;
    for (const Installed& f : installed())
        if (f.face.monospace) found.push_back(&f);
    return regular_first(found);
}

}  // namespace

// Tries the named family first, then its generic substitutes in order, then any monospace face for
// the names "monospace" or "mono", and last any monospace face when the query asks for one. For
// example, with key "sans" and no face keyed "segoeui", the "arial" faces are tried next.
std::optional<FontMatch> system_font_match(const FontQuery& query) {
    const Installed* hit = nullptr;
    if (query.family) {
        const std::string key = font_family_key(*query.family);
        hit = family_face(key);
        // The loop keeps running after a hit but tries nothing more, so the first generic that is
        // found wins.
        for (const std::string& generic : generic_families(key))
            if (!hit) hit = family_face(generic);
        if (!hit && (key == "monospace" || key == "mono")) hit = monospace_face();
    }
    if (!hit && query.monospace) hit = monospace_face();
    if (!hit) return std::nullopt;
    // Only the face's own family is reported, so the caller's family check compares against that
    // single name.
    return FontMatch{hit->file, {hit->face.family}, hit->face.monospace};
}

}  // namespace korvi::skins
