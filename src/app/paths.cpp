/*
 * Holds pure text rules for normalising, joining and testing paths under either flavour, plus the
 * native entry points built on them. The program path lives in a mutex-guarded global that
 * set_program_path writes and executable_dir copies. executable_dir recomputes its result from
 * that path and the working directory on each call. resource_path and app_base_dir both build on
 * executable_dir, and app_base_dir reads the environment each time as well.
 */
#include "app/paths.h"

#include <cctype>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "app/paths_sys.h"
#include "util/path_text.h"
#include "util/unicode_text.h"

namespace korvi {
namespace {

// Empty pieces are kept: "a//b" gives "a", "", "b", and "" gives one empty piece.
std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string join(const std::vector<std::string>& parts, char sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// Byte length of the first UTF-8 sequence, so "a character and a colon" means a
// code point even when the drive letter is not ASCII.
std::size_t first_char_len(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    // A lead byte of 0xF0 or above means 4 bytes, 0xE0 means 3 and 0xC0 means 2. Any other byte
    // counts as 1, and the length never passes the text's end. "é:" starts with 0xC3, so its
    // length is 2 and ':' sits at index 2.
    std::size_t n = 1;
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    return n <= s.size() ? n : s.size();
}

// drive holds "C:" or a UNC or device prefix, root is "\\" or empty, and rest is everything after
// both.
struct WinRoot {
    std::string drive, root, rest;
};

// Drive, root and the rest of a backslash-only Windows path.
WinRoot win_split_root(const std::string& p) {
    if (!p.empty() && p[0] == '\\') {
        if (p.size() > 1 && p[1] == '\\') {
            // UNC share (\\server\share) or device path (\\?\C:, \\?\UNC\server\share).
            std::string head = p.substr(0, 8);
            for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // In "\\?\C:\x" the separators fall at 3 and 6, giving drive "\\?\C:" and rest "x". In
            // "\\srv\share\d", the drive is "\\srv\share", the root is "\" and the rest is "d".
            const std::size_t start = head == "\\\\?\\UNC\\" ? 8 : 2;
            const std::size_t index = p.find('\\', start);
            // Without both a server and a share separator, the whole text becomes the drive and
            // there is no root.
            if (index == std::string::npos) return {p, "", ""};
            const std::size_t index2 = p.find('\\', index + 1);
            if (index2 == std::string::npos) return {p, "", ""};
            return {p.substr(0, index2), "\\", p.substr(index2 + 1)};
        }
        return {"", "\\", p.substr(1)};
    }
    const std::size_t n = first_char_len(p);
    // "C:\a" gives drive "C:", root "\" and rest "a". The drive-relative "C:a" gives an empty
    // root.
    if (n && p.size() > n && p[n] == ':') {
        if (p.size() > n + 1 && p[n + 1] == '\\') return {p.substr(0, n + 1), "\\", p.substr(n + 2)};
        return {p.substr(0, n + 1), "", p.substr(n + 1)};
    }
    return {"", "", p};
}

std::string normpath_windows(std::string_view path) {
    std::string p(path);
    for (char& c : p)
        if (c == '/') c = '\\';
    WinRoot r = win_split_root(p);
    const std::string prefix = r.drive + r.root;
    std::vector<std::string> comps = split(r.rest, '\\');
    std::vector<std::string> out;
    for (const std::string& comp : comps) {
        if (comp.empty() || comp == ".") continue;
        // "C:/a/./b/../c" becomes "C:\a\c". In "..\..\x" nothing can be popped, so both ".." stay,
        // while "\..\x" becomes "\x".
        if (comp == "..") {
            if (!out.empty() && out.back() != "..") {
                out.pop_back();
                continue;
            }
            if (out.empty() && !r.root.empty()) continue;  // nothing above a root
        }
        out.push_back(comp);
    }
    // "" and "." give ".", while "C:" keeps its prefix and stays "C:".
    if (prefix.empty() && out.empty()) out.emplace_back(".");
    return prefix + join(out, '\\');
}

std::string normpath_posix(std::string_view path) {
    if (path.empty()) return ".";
    std::size_t initial_slashes = path.front() == '/' ? 1 : 0;
    // "//a" keeps its two slashes, while "///a" collapses to "/a".
    if (initial_slashes && path.substr(0, 2) == "//" && path.substr(0, 3) != "///") initial_slashes = 2;
    std::vector<std::string> out;
    for (const std::string& comp : split(path, '/')) {
        if (comp.empty() || comp == ".") continue;
        // In "../a/../../b", the first ".." stays, "a" is popped, and the next ".." follows a ".."
        // and stays, giving "../../b". "/../a" drops the ".." and becomes "/a".
        if (comp != ".." || (!initial_slashes && out.empty()) || (!out.empty() && out.back() == "..")) {
            out.push_back(comp);
        } else if (!out.empty()) {
            out.pop_back();
        }
    }
    std::string result = std::string(initial_slashes, '/') + join(out, '/');
    return result.empty() ? "." : result;
}

std::mutex g_program_mutex;
std::optional<std::string> g_program_path;

// On failure this is "", and join_path then leaves a relative program path as it is.
std::string current_dir() {
    std::error_code ec;
    const auto p = std::filesystem::current_path(ec);
    return ec ? std::string() : util::u8_text(p);
}

}  // namespace

std::string lexical_normpath(std::string_view path, PathFlavor flavor) {
    return flavor == PathFlavor::windows ? normpath_windows(path) : normpath_posix(path);
}

bool is_absolute_path(std::string_view path, PathFlavor flavor) {
    if (flavor == PathFlavor::posix) return !path.empty() && path.front() == '/';
    std::string p(path);
    for (char& c : p)
        if (c == '/') c = '\\';
    const WinRoot r = win_split_root(p);
    // A UNC prefix counts as absolute, as does a drive with a root.
    if (r.drive.size() >= 2 && r.drive[0] == '\\' && r.drive[1] == '\\') return true;
    return !r.drive.empty() && !r.root.empty();
}

std::string skin_dir_path_key(const std::string& path, PathFlavor flavor) {
    std::string key = lexical_normpath(path, flavor);
    // The two leading slashes normalisation keeps name the root on Linux too.
    if (flavor == PathFlavor::posix && key.starts_with("//")) key.erase(0, 1);
    // "C:/Skins/" becomes "c:\skins".
    if (flavor == PathFlavor::windows) {
        for (char& c : key)
            if (c == '/') c = '\\';
        key = util::lower_text(key);
    }
    return key;
}

std::string join_path(std::string_view dir, std::string_view rel, PathFlavor flavor) {
    const char sep = flavor == PathFlavor::windows ? '\\' : '/';
    std::string out(dir);
    if (out.empty()) return std::string(rel);
    const char last = out.back();
    // A separator is added only if dir does not end in one. On Windows, a trailing '/' or ':' also
    // counts, so "C:" and "x" join to "C:x". An empty dir returns rel unchanged.
    if (!(last == sep || (flavor == PathFlavor::windows && (last == '/' || last == ':')))) out += sep;
    out += rel;
    return out;
}

std::string executable_dir_from(std::string_view program_path, std::string_view cwd, PathFlavor flavor) {
    std::string full(program_path);
    if (!is_absolute_path(full, flavor)) {
        // "\tools\k.exe" with a working directory of "D:\w" becomes "D:\tools\k.exe". Other
        // relative paths are joined to the working directory, so "./bin/korvi" under "/home/u"
        // leads to "/home/u/bin".
        if (flavor == PathFlavor::windows && !full.empty() && (full[0] == '\\' || full[0] == '/')) {
            // Rooted but without drive: the working directory's drive applies.
            std::string c(cwd);
            for (char& ch : c)
                if (ch == '/') ch = '\\';
            full = win_split_root(c).drive + full;
        } else {
            full = join_path(cwd, full, flavor);
        }
    }
    const std::string norm = lexical_normpath(full, flavor);
    // Directory part: everything before the last separator, the root kept.
    std::size_t cut;
    std::size_t prefix_len = 0;
    if (flavor == PathFlavor::windows) {
        std::string p = norm;
        for (char& ch : p)
            if (ch == '/') ch = '\\';
        const WinRoot r = win_split_root(p);
        prefix_len = r.drive.size() + r.root.size();
        cut = p.find_last_of('\\');
    } else {
        // The leading slashes form the prefix, so "/korvi" has its cut at 0, before the prefix
        // ends, and gives "/". On Windows, "C:\k.exe" gives "C:\".
        prefix_len = norm.find_first_not_of('/');
        if (prefix_len == std::string::npos) prefix_len = norm.size();
        cut = norm.find_last_of('/');
    }
    if (cut == std::string::npos || cut < prefix_len) return norm.substr(0, prefix_len);
    return norm.substr(0, cut);
}

void set_program_path(std::string argv0) {
    std::lock_guard lock(g_program_mutex);
    g_program_path = std::move(argv0);
}

std::string executable_dir() {
    std::optional<std::string> program;
    {
        std::lock_guard lock(g_program_mutex);
        // The path is copied under the lock, and the lock is released before any file-system call.
        program = g_program_path;
    }
    return executable_dir_from(paths_sys::program_file(std::move(program)), current_dir(), native_path_flavor());
}

std::string resource_path(std::string_view rel) { return join_path(executable_dir(), rel, native_path_flavor()); }

std::string app_base_dir_from(PathFlavor flavor, std::string_view exe_dir, std::optional<std::string> xdg_config_home,
                              std::optional<std::string> home) {
    if (flavor == PathFlavor::windows) return std::string(exe_dir);
    // An empty XDG_CONFIG_HOME counts as unset, as the base-directory rules say.
    if (xdg_config_home && !xdg_config_home->empty()) {
        std::string base = *xdg_config_home;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        return join_path(base, "korvi", flavor);
    }
    if (home && !home->empty()) {
        std::string base = *home;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        // A home of "/home/u" gives "/home/u/.config/korvi".
        return join_path(join_path(base, ".config", flavor), "korvi", flavor);
    }
    // No home at all: keep the data beside the program rather than nowhere.
    return std::string(exe_dir);
}

std::string app_base_dir() {
    paths_sys::Environment env = paths_sys::environment();
    return app_base_dir_from(native_path_flavor(), executable_dir(), std::move(env.xdg_config_home),
                             std::move(env.home));
}

}  // namespace korvi
