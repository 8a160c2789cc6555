/*
 * Checks each target before handing it to an injected OpenFn: open_url lets through only addresses
 * that pass is_web_url, and show_directory only existing directories named by an absolute path;
 * anything refused gets a debug line and launches nothing. launch wraps the handler, so an empty
 * handler or one that throws counts as a failed launch. xdg_open turns a SpawnFn into an OpenFn by
 * spawning the argument vector {"xdg-open", target}.
 */
#include "ui/kit/desktop.h"

#include <filesystem>
#include <system_error>

#include "ui/kit/log_tag.h"
#include "util/debug.h"
#include "util/path_text.h"

namespace korvi::ui {

namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Hands a checked target to the desktop; a launcher that throws counts as a failed launch.
bool launch(const OpenFn& open, const std::string& target, std::string_view verb) {
    try {
        // An empty handler gives false without being called.
        return open && open(target);
    } catch (...) {
        _dbg(std::string(verb) + target + " failed: " + util::current_exception_text());
        return false;
    }
}

}  // namespace

bool is_web_url(std::string_view url) {
    std::size_t rest = 0;
    if (starts_with_nocase(url, "https://"))
        rest = 8;
    else if (starts_with_nocase(url, "http://"))
        rest = 7;
    else
        return false;
    // Any space, control character or DEL anywhere in the address refuses the whole address.
    for (const char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return false;
    }
    const std::size_t host_end = url.find_first_of("/?#", rest);
    std::string_view authority = url.substr(rest, host_end == std::string_view::npos ? url.npos : host_end - rest);
    // rfind, so only the text after the last '@' counts as host and port.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    return !authority.empty() && authority.front() != ':';
}

OpenFn xdg_open(SpawnFn spawn) {
    return [spawn = std::move(spawn)](const std::string& target) {
        return spawn && spawn({"xdg-open", target});
    };
}

bool is_existing_absolute_directory(const std::string& dir) {
    // The error_code overload keeps is_directory from throwing; a failed check answers false.
    if (dir.empty()) return false;
    const std::filesystem::path p = util::u8_path(dir);
    if (!p.is_absolute()) return false;
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

bool SystemDesktop::open_url(const std::string& url) {
    if (!is_web_url(url)) {
        _dbg("refused to open a non-web address: " + url);
        return false;
    }
    return launch(_open, url, "opening ");
}

bool SystemDesktop::show_directory(const std::string& dir) {
    if (!is_existing_absolute_directory(dir)) {
        _dbg("refused to show a path that is not an existing absolute directory: " + dir);
        return false;
    }
    return launch(_open, dir, "showing ");
}


}  // namespace korvi::ui
