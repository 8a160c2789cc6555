/*
 * Tests ModalFontScaler. The first reset opens each dialog font at its base point size and style,
 * later resets hand back the same cached fonts, and a missing font file throws. Every TTF call
 * here is made under skins::text_mutex.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

#include "skins/text.h"
#include "support/fake_host.h"
#include "ui/kit/fonts.h"

namespace korvi::ui {
namespace {

// Opens a fresh font at a given size only to read its height, which is then compared with the
// scaler's fonts.
int height_at(int points) {
    std::lock_guard lock(skins::text_mutex());
    TTF_Font* f = TTF_OpenFont(KORVI_RESOURCES_DIR "/font.ttf", points);
    const int h = TTF_FontHeight(f);
    TTF_CloseFont(f);
    return h;
}

int height_of(TTF_Font* f) {
    std::lock_guard lock(skins::text_mutex());
    return TTF_FontHeight(f);
}

bool bold(TTF_Font* f) {
    std::lock_guard lock(skins::text_mutex());
    return (TTF_GetFontStyle(f) & TTF_STYLE_BOLD) != 0;
}

TEST(ModalFontScaler, ResetGivesTheBaseFontsOnceAndKeepsThem) {
    testing::init_sdl_for_tests();
    ModalFontScaler scaler(KORVI_RESOURCES_DIR "/font.ttf");
    EXPECT_EQ(scaler.cached_fonts(), 0u);  // nothing opened before the first reset
    DialogFonts owner;
    scaler.reset(owner);
    EXPECT_EQ(height_of(owner._mb_font), height_at(13));
    EXPECT_EQ(height_of(owner._toast_font), height_at(15));
    EXPECT_EQ(height_of(owner._prog_font), height_at(16));
    EXPECT_EQ(height_of(owner._dlg_title_font), height_at(17));
    EXPECT_FALSE(bold(owner._mb_font));
    EXPECT_TRUE(bold(owner._prog_warn));
    EXPECT_TRUE(bold(owner._dlg_title_font));
    // Same size, separate specs: still two fonts.
    EXPECT_NE(owner._toast_font, owner._prog_warn);

    const DialogFonts first = owner;
    for (int i = 0; i < 3; ++i) scaler.reset(owner);
    EXPECT_EQ(owner._mb_font, first._mb_font);
    EXPECT_EQ(owner._dlg_title_font, first._dlg_title_font);
    // Five fonts are still cached after four resets, so the repeated resets opened nothing new.
    EXPECT_EQ(scaler.cached_fonts(), 5u);
}

TEST(ModalFontScaler, AMissingFontFileThrowsToTheCaller) {
    testing::init_sdl_for_tests();
    ModalFontScaler scaler("/nonexistent/korvi-font.ttf");
    DialogFonts owner;
    EXPECT_THROW(scaler.reset(owner), std::runtime_error);
}

}  // namespace
}  // namespace korvi::ui
