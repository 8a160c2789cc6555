#pragma once
// The skin engine behind the logic thread's catalog reload.
#include <string>
#include <vector>

#include "logic/logic_seams.h"

namespace korvi {

// Reads every skin folder from disk through the skin engine.
class DiskSkinCatalogLoader final : public SkinCatalogLoader {
public:
    LoadedCatalog load(const std::vector<std::string>& skins_dirs, const std::string& base_dir) override;
};

}  // namespace korvi
