#include "render/render_env.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <map>

#include "render/fonts.h"

namespace korvi::render::test {
namespace {

class SdlEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    }
    // SDL and SDL_ttf stay up: fonts cached for the run are closed at exit.
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new SdlEnvironment);

}  // namespace

std::string program_font_path() { return std::string(KORVI_RESOURCES_DIR) + "/font.ttf"; }

TTF_Font* program_font(int points) {
    static auto* fonts = new std::map<int, FontPtr>;
    auto& f = (*fonts)[points];
    if (!f) f = open_font(program_font_path(), points);
    return f.get();
}

}  // namespace korvi::render::test
