/*
 * Loads the skins through the skin engine and returns them with a parallel list of names. For each
 * skin, in load order, it records its folder and each background's identity, image path and name,
 * so names[i] describes skins[i].
 */
#include "engine/skin_loader.h"

#include "skins/catalog.h"

namespace korvi {

LoadedCatalog DiskSkinCatalogLoader::load(const std::vector<std::string>& skins_dirs, const std::string& base_dir) {
    LoadedCatalog out;
    out.skins = load_skins(skins_dirs, base_dir);
    out.names.reserve(out.skins.size());
    for (const SkinPtr& skin : out.skins) {
        LoadedSkinNames names{skin->rel_dir, {}};
        names.backgrounds.reserve(skin->backgrounds.size());
        for (const Background& bg : skin->backgrounds) names.backgrounds.push_back({bg.identity, bg.rel_image, bg.name});
        out.names.push_back(std::move(names));
    }
    return out;
}

}  // namespace korvi
