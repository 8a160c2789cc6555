#pragma once
// The skin catalog: every usable skin below the search directories, one entry
// per skin directory and controller type, and the look-ups its users share.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings_normalize.h"  // split_background_setting_key
#include "skins/skin.h"

namespace korvi {

using SkinPtr = std::shared_ptr<Skin>;
// Built whole by load_skins and then only read; entries are shared with the render thread.
using SkinCatalog = std::vector<SkinPtr>;

// Walks every entry (absolute, or relative to base_dir). Runs on one thread at
// a time: image loading redirects the process's standard error.
// Each distinct image file is decoded once per call and its surfaces shared;
// a skin whose images go past a bound is left out with a warning.
SkinCatalog load_skins(const std::vector<std::string>& skins_dirs, const std::string& base_dir,
                       const skins::MemoryBounds& bounds = {});

// Bytes of pixels the catalog holds, each shared surface counted once.
std::size_t catalog_image_bytes(const SkinCatalog& skins);

SkinCatalog skins_for_type(const SkinCatalog& skins, const std::string& ctrl_type);
SkinPtr find_skin(const SkinCatalog& skins, const std::string& rel_dir);
// The skin_backgrounds setting as preferred_background takes it; entries that
// are not texts are left out.
std::map<std::string, std::string> background_map(const Json& skin_backgrounds);
// bg_map: rel_dir -> chosen background (the skin_backgrounds setting). Null only
// for a skin without backgrounds, which the catalog never holds.
const Background* preferred_background(const Skin& skin, const std::map<std::string, std::string>& bg_map);
std::string background_id(const Background& background);
std::string background_setting_key(const Skin& skin, const Background& background);

}  // namespace korvi
