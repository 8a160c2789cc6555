/*
 * Builds the skin catalog and answers look-ups on it. load_skins resolves each search directory
 * against base_dir, skips repeats by path key and walks each one, making one Skin per skin.xml, or
 * one per supported type when a file lists several; every skin of one call loads through a single
 * ImageStore. The result is stably sorted by type, then by lower-cased name. The other functions
 * only read the catalog.
 */
#include "skins/catalog.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/paths.h"
#include "skins/values.h"
#include "util/path_text.h"
#include "util/unicode_text.h"

namespace korvi {
namespace {

namespace fs = std::filesystem;
using skins::_dbg;

// A file whose Skin reports no success adds nothing; an exception is logged and the file skipped,
// so one broken skin never ends the walk.
void load_file(const fs::path& xml, const std::string& base_dir, SkinCatalog& out, skins::ImageStore& images) {
    const std::string path = util::u8_text(xml);
    try {
        auto skin = std::make_shared<Skin>(path, base_dir, std::nullopt, images);
        if (!skin->success) return;
        // With at most one supported type the untyped skin is the only entry.
        if (skin->supported_types.size() <= 1) {
            out.push_back(std::move(skin));
            return;
        }
        // Copied first because reset releases the skin that owns the vector; e.g. types {"a","b"}
        // give two entries, each kept only if it succeeds.
        const std::vector<std::string> types = skin->supported_types;
        skin.reset();
        for (const std::string& t : types) {
            auto typed = std::make_shared<Skin>(path, base_dir, t, images);
            if (typed->success) out.push_back(std::move(typed));
        }
    } catch (const std::exception& e) {
        _dbg("Warning - Error loading skin " + path + ": " + e.what());
    }
}

// Top-down and depth first: a directory's skin.xml before its subdirectories;
// links to directories are not followed. Listings are sorted so that equal
// sort keys come out the same on every run.
void walk(const fs::path& dir, const std::string& base_dir, SkinCatalog& out, skins::ImageStore& images, int depth) {
    constexpr int MAX_DEPTH = 64;  // a guard against pathological trees only
    if (depth > MAX_DEPTH) return;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) {
        _dbg("Warning - Cannot read skin folder " + util::u8_text(dir) + ": " + ec.message());
        return;
    }
    std::vector<fs::path> files, dirs;
    // A failure partway keeps the entries already read and stops this directory only.
    for (; it != end; it.increment(ec)) {
        if (ec) {
            _dbg("Warning - Cannot read skin folder " + util::u8_text(dir) + ": " + ec.message());
            break;
        }
        const fs::directory_entry& e = *it;
        std::error_code sec;
        fs::file_status ls = e.symlink_status(sec);
        if (sec) continue;
        if (fs::is_directory(ls))
            dirs.push_back(e.path());
        else if (e.path().filename() == "skin.xml")
            files.push_back(e.path());
    }
    // Files holds at most one path, since only the exact name skin.xml is taken.
    std::sort(dirs.begin(), dirs.end());
    for (const fs::path& f : files) load_file(f, base_dir, out, images);
    for (const fs::path& d : dirs) walk(d, base_dir, out, images, depth + 1);
}

}  // namespace

SkinCatalog load_skins(const std::vector<std::string>& skins_dirs, const std::string& base_dir,
                       const skins::MemoryBounds& bounds) {
    SkinCatalog result;
    skins::ImageStore images(bounds);
    std::set<std::string> seen;
    for (const std::string& d : skins_dirs) {
        try {
            const fs::path entry = util::u8_path(d);
            const fs::path resolved = entry.is_absolute() ? entry : util::u8_path(base_dir) / entry;
            std::string key = skin_dir_path_key(util::u8_text(resolved));
            // A directory listed twice, as judged by skin_dir_path_key, is walked once.
            if (!seen.insert(key).second) continue;
            std::error_code ec;
            if (!fs::is_directory(resolved, ec) || ec) continue;
            walk(resolved, base_dir, result, images, 0);
        } catch (...) {
            // An entry that is no usable path ends quietly; the next one is taken.
        }
    }
    // Stable, so entries with equal type and lower-cased name keep the walk's order.
    std::stable_sort(result.begin(), result.end(), [](const SkinPtr& a, const SkinPtr& b) {
        if (a->type != b->type) return a->type < b->type;
        return util::lower_text(a->name) < util::lower_text(b->name);
    });
    return result;
}

// Counts rows times pitch per surface, keyed by the pixel buffer's address, so a buffer shared by
// several elements or skins adds once; e.g. 100 rows at pitch 400 add 40000 bytes.
std::size_t catalog_image_bytes(const SkinCatalog& skins) {
    std::set<const void*> seen;
    std::size_t bytes = 0;
    auto count = [&](const skins::SharedSurface& s) {
        if (s && seen.insert(s->pixels).second) bytes += static_cast<std::size_t>(s->h) * static_cast<std::size_t>(s->pitch);
    };
    for (const SkinPtr& skin : skins) {
        for (const Background& b : skin->backgrounds) count(b.img);
        for (const auto& e : skin->details) count(e.img);
        for (const auto& e : skin->buttons) count(e.img);
        for (const auto& e : skin->rangebuttons) count(e.img);
        for (const auto& e : skin->sticks) count(e.img);
        for (const auto& e : skin->analogs) count(e.img);
    }
    return bytes;
}

std::map<std::string, std::string> background_map(const Json& skin_backgrounds) {
    std::map<std::string, std::string> out;
    if (!skin_backgrounds.is_object()) return out;
    for (auto it = skin_backgrounds.begin(); it != skin_backgrounds.end(); ++it)
        if (it.value().is_string()) out[it.key()] = it.value().get<std::string>();
    return out;
}

SkinCatalog skins_for_type(const SkinCatalog& skins, const std::string& ctrl_type) {
    SkinCatalog out;
    for (const SkinPtr& s : skins)
        if (s->type == ctrl_type) out.push_back(s);
    return out;
}

// Exact match first; only if none, the first match after lower-casing both sides, in catalog
// order.
SkinPtr find_skin(const SkinCatalog& skins, const std::string& rel_dir) {
    for (const SkinPtr& s : skins)
        if (s->rel_dir == rel_dir) return s;
    std::string wanted = util::lower_text(rel_dir);
    for (const SkinPtr& s : skins)
        if (util::lower_text(s->rel_dir) == wanted) return s;
    return nullptr;
}

const Background* preferred_background(const Skin& skin, const std::map<std::string, std::string>& bg_map) {
    if (skin.backgrounds.empty()) return nullptr;
    auto it = bg_map.find(skin.rel_dir);
    // An absent or empty setting falls through to the first background.
    if (it != bg_map.end() && !it->second.empty()) {
        // Each background is tried against identity, image path and name in turn; the first that
        // matches any wins.
        for (const Background& bg : skin.backgrounds)
            if (bg.identity == it->second || bg.rel_image == it->second || bg.name == it->second) return &bg;
    }
    return &skin.backgrounds.front();
}

std::string background_id(const Background& background) {
    if (!background.identity.empty()) return background.identity;
    if (!background.rel_image.empty()) return background.rel_image;
    return background.name;
}

// e.g. rel_dir "pads/a" with id "blue.png" gives "pads/a:blue.png".
std::string background_setting_key(const Skin& skin, const Background& background) {
    return skin.rel_dir + ":" + background_id(background);
}

}  // namespace korvi
