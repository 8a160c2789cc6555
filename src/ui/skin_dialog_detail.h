#pragma once
// What the chooser's drawer and its click handler share, and nothing else uses.
#include <map>
#include <string>

#include "app/settings.h"

namespace korvi::ui::skin_detail {

// skin_backgrounds as the look-ups take it; entries that are not texts are left out.
std::map<std::string, std::string> background_map(const Json& v);

}  // namespace korvi::ui::skin_detail
