/*
 * Tests the overlay drawing helpers against a GUI surface that starts filled with kUnder, checking
 * single pixels at box corners and margins and whole regions left untouched. Expected colours come
 * from two references: `over`, which lets SDL blend one pixel onto another, and `mixed`, which
 * computes the same blend by arithmetic. Skins and backgrounds are built on paths that do not
 * exist, so only their text fields reach the overlays. Box positions are worked out from the
 * font's line skip plus fixed padding and margins, the same way the overlays place them.
 */
#include "render/overlays.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/draw.h"
#include "render/render_env.h"
#include "render/surface.h"
#include "render/text.h"
#include "skins/elements.h"
#include "skins/skin.h"

namespace korvi::render {
namespace {

using test::program_font;

using test::gui;
using test::kUnder;

// Our blend primitive, exactly rounded.
Rgba mixed(Rgba top, Rgba under) {
    // Adding 127 before dividing by 255 rounds to the nearest value. For top alpha 150, a source
    // of 0 and a destination of 100 this gives (0 + 100 * 105 + 127) / 255 = 41. The result is
    // always opaque.
    auto mix = [&](int s, int d) { return (s * top.a + d * (255 - top.a) + 127) / 255; };
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 255};
}

// What SDL's own blend blit makes of top over under.
Rgba over(Rgba top, Rgba under) {
    // Both pixels are written with Blend::replace so the source keeps its own alpha; only the blit
    // then blends.
    SurfacePtr src = make_argb_surface(1, 1);
    SurfacePtr dst = make_argb_surface(1, 1);
    fill_rect(src.get(), {0, 0, 1, 1}, top, Blend::replace);
    fill_rect(dst.get(), {0, 0, 1, 1}, under, Blend::replace);
    blit_at(src.get(), dst.get(), 0, 0);
    return read_pixel(dst.get(), 0, 0);
}

// Returns false at the first pixel that differs from kUnder; an area with zero width or height
// counts as untouched.
bool untouched(SDL_Surface* s, SDL_Rect area) {
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            if (read_pixel(s, x, y) != kUnder) return false;
    return true;
}

// A skin that failed to load still has the fields the overlays read.
std::unique_ptr<Skin> skin_named(std::string name, std::string type = "", std::string author = "") {
    auto skin = std::make_unique<Skin>("/nonexistent/skin.xml", "/nonexistent");
    skin->name = std::move(name);
    skin->type = std::move(type);
    skin->author = std::move(author);
    return skin;
}

Background background_named(const std::string& name) {
    return Background({{"name", name}, {"image", "missing.png"}, {"dir", "/nonexistent"}});
}

ActiveBinding binding(std::string type, std::vector<std::string> buttons, std::string key, std::string name = "") {
    return {std::move(type), std::move(buttons), std::move(key), std::move(name)};
}

TEST(InfoBox, OutlineTakesThePlaceOfTheFillInsteadOfBlendingOverIt) {
    SurfacePtr g = gui(40, 30);
    draw_info_box(g.get(), {5, 5, 20, 12});
    // The corner at (5,5) lies outside the rounded outline and shows only the fill. Edge pixels
    // show the outline blended straight onto kUnder, not onto the fill, and (4,11) just left of
    // the box stays bare.
    const Rgba fill = over(INFO_FILL, kUnder);
    EXPECT_EQ(read_pixel(g.get(), 5, 5), fill);  // square fill corner outside the rounded outline
    EXPECT_EQ(read_pixel(g.get(), 15, 11), fill);
    EXPECT_EQ(read_pixel(g.get(), 15, 5), over(INFO_OUTLINE, kUnder));
    EXPECT_EQ(read_pixel(g.get(), 5, 11), over(INFO_OUTLINE, kUnder));
    EXPECT_EQ(read_pixel(g.get(), 4, 11), kUnder);
}

TEST(SkinInfo, RowsAndWhenNothingIsDrawn) {
    EXPECT_EQ(skin_info_rows("Pad", "Dark", ""),
              (std::vector<InfoRow>{{"Skin name:", "Pad"}, {"Background:", "Dark"}, {"Author:", "\u2014"}}));
    auto skin_ptr = skin_named("Pad");
    Skin& skin = *skin_ptr;
    Background bg = background_named("Dark");
    SurfacePtr g = gui();
    // With only a skin or only a background nothing may be drawn; the panel needs both.
    _draw_skin_info_overlay(g.get(), 800, 560, program_font(13), &skin, nullptr);
    _draw_skin_info_overlay(g.get(), 800, 560, program_font(13), nullptr, &bg);
    EXPECT_TRUE(untouched(g.get(), {0, 0, 800, 560}));

    _draw_skin_info_overlay(g.get(), 800, 560, program_font(13), &skin, &bg);
    const int lh = font_line_skip(program_font(13)) + 1;
    // Box top: the layer height, minus three rows of lh plus 12 of padding, minus a 12 bottom
    // margin. If lh were 17 this is 560 - 63 - 12 = 485. The box starts at x 8, so x 7 stays bare.
    const int by = 560 - (3 * lh + 12) - 12;
    EXPECT_EQ(read_pixel(g.get(), 8, by), over(INFO_FILL, kUnder));
    EXPECT_EQ(read_pixel(g.get(), 7, by), kUnder);
}

TEST(SkinInfo, LongNamesFromSkinFilesStayWithinTheLayer) {
    auto skin_ptr = skin_named(std::string(100000, 'W'), "", std::string(5000, 'A'));
    Skin& skin = *skin_ptr;
    Background bg = background_named("Light");
    SurfacePtr g = gui(400, 300);
    _draw_skin_info_overlay(g.get(), 400, 300, program_font(13), &skin, &bg);
    // A 100000-character name must not reach the 8-pixel right margin, yet the panel is still
    // drawn near the bottom.
    EXPECT_TRUE(untouched(g.get(), {400 - 8, 0, 8, 300}));
    EXPECT_FALSE(untouched(g.get(), {8, 200, 384, 100}));
}

TEST(KeybindsBox, RowsHeaderAndOverflow) {
    TTF_Font* font = program_font(13);
    std::vector<ActiveBinding> all;
    // Seven snes bindings, where index 2 has no name, and one n64 binding.
    for (int i = 0; i < 7; ++i) all.push_back(binding("snes", {"a"}, "space", i == 2 ? "" : "bind" + std::to_string(i)));
    all.push_back(binding("n64", {"start"}, "escape", "menu"));

    struct Case {
        std::string type;
        std::size_t rows;
        std::string header;
        std::string last;
    } cases[] = {
        {"", 0, "0 keybindings active", ""},
        {"n64", 1, "1 keybinding active", describe(all.back())},
        {"snes", 6, "7 keybindings active", "+2 more\u2026"},
        {"nes", 0, "0 keybindings active", ""},
    };
    for (const auto& c : cases) {
        KeybindsBox box = keybinds_box(font, all, c.type, 800);
        EXPECT_EQ(box.header, c.header) << c.type;
        ASSERT_EQ(box.rows.size(), c.rows) << c.type;
        // The line width cap is the same for every case at a layer width of 800.
        EXPECT_EQ(box.max_line_w, 356);
        // One line-skip row per binding row plus one for the header, then 12 of padding.
        EXPECT_EQ(box.block_h, (font_line_skip(font) + 1) * static_cast<int>(c.rows + 1) + 12);
        EXPECT_LE(box.content_w, box.max_line_w);
        EXPECT_EQ(box.block_w, box.content_w + 12);
        if (c.rows == 0) continue;
        EXPECT_EQ(box.rows.back().description, c.last) << c.type;
    }
    KeybindsBox snes = keybinds_box(font, all, "snes", 800);
    // Row 2 is the unnamed binding and row 5 the overflow row; neither has a name.
    EXPECT_EQ(snes.rows[2].name, "");
    EXPECT_EQ(snes.rows[5].name, "");
    EXPECT_EQ(snes.name_w, text_width(font, "bind0:") + 12);
}

TEST(KeybindsBox, NameColumnCapAndLongDescriptions) {
    TTF_Font* font = program_font(13);
    std::vector<std::string> many(60, "a");
    std::vector<ActiveBinding> all = {binding("gamecube", many, "f1", std::string(300, 'N')),
                                      binding("gamecube", {"b"}, "f2")};
    KeybindsBox box = keybinds_box(font, all, "gamecube", 800);
    // A 300-character name is capped at a 142-pixel name column, plus 12.
    EXPECT_EQ(box.name_w, 142 + 12);
    ASSERT_EQ(box.rows.size(), 2u);
    // The description of 60 buttons is cut to end in "..." so the name column plus it fits the
    // cap.
    EXPECT_EQ(box.rows[0].description.substr(box.rows[0].description.size() - 3), "...");
    EXPECT_LE(box.name_w + text_width(font, box.rows[0].description), box.max_line_w);

    KeybindsBox unnamed = keybinds_box(font, {binding("gamecube", {"b"}, "f2")}, "gamecube", 800);
    // With no named binding the name column takes no width.
    EXPECT_EQ(unnamed.name_w, 0);
}

TEST(KeybindsBox, ControllerTypeFallsBackToTheShownSkin) {
    auto skin_ptr = skin_named("Pad", "snes");
    Skin& skin = *skin_ptr;
    // An explicit type wins; an empty one falls back to the skin's type, and with no skin it stays
    // empty.
    EXPECT_EQ(keybinds_ctrl_type("n64", &skin), "n64");
    EXPECT_EQ(keybinds_ctrl_type("", &skin), "snes");
    EXPECT_EQ(keybinds_ctrl_type("", nullptr), "");
}

TEST(KeybindsOverlay, DrawnAtTheBottomRightOnlyWhileBindingsAreOn) {
    TTF_Font* font = program_font(13);
    std::vector<ActiveBinding> all = {binding("snes", {"l", "r"}, "home", "Home")};
    SurfacePtr g = gui();
    _draw_keybinds_info_overlay(g.get(), 800, 560, font, false, all, "snes");
    EXPECT_TRUE(untouched(g.get(), {0, 0, 800, 560}));
    _draw_keybinds_info_overlay(g.get(), 800, 560, font, true, all, "snes");
    KeybindsBox box = keybinds_box(font, all, "snes", 800);
    // The box sits 8 from the right edge and 12 from the bottom, so x 792 and y 548 stay bare.
    const int bx = 800 - box.block_w - 8, by = 560 - box.block_h - 12;
    EXPECT_EQ(read_pixel(g.get(), bx, by), over(INFO_FILL, kUnder));
    EXPECT_EQ(read_pixel(g.get(), 800 - 8, by), kUnder);
    EXPECT_EQ(read_pixel(g.get(), bx, 560 - 12), kUnder);
}

TEST(RateCounters, BoxAtTheTopRight) {
    SurfacePtr g = gui();
    _draw_rate_counters(g.get(), 800, program_font(13), 60);
    // Pixel 791 carries the box's black at alpha 150 by rounded arithmetic; 792 is margin. The
    // counters are expected off by default.
    EXPECT_EQ(read_pixel(g.get(), 800 - 9, 8), mixed({0, 0, 0, 150}, kUnder));
    EXPECT_EQ(read_pixel(g.get(), 800 - 8, 8), kUnder);
    EXPECT_FALSE(SHOW_RATE_COUNTERS);
}

}  // namespace
}  // namespace korvi::render
