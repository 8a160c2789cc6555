#pragma once
// Shared bits of the skin tests: captured warnings and element attribute maps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skins/elements.h"
#include "support/debug_capture.h"
#include "support/skin_fixtures.h"
#include "support/test_paths.h"
#include "util/debug.h"

namespace korvi::testing {

// Skin warnings are debug lines.
using WarningCapture = DebugCapture;

inline bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A scratch skin directory with a 10 x 8 opaque red image "e.png".
struct ElementDir {
    TempDir tmp;
    ElementDir() { write_png(tmp / "e.png", 10, 8, Rgba{255, 0, 0, 255}); }
    Attributes attrs(Attributes extra) const {
        Attributes a{{"dir", tmp.path().string()}, {"image", "e.png"}, {"name", "a"}, {"x", "1"}, {"y", "2"}};
        for (auto& [k, v] : extra) a[k] = v;
        return a;
    }
};

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Target = std::unique_ptr<SDL_Surface, SurfaceFree>;

}  // namespace korvi::testing
