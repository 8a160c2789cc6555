/*
 * Loads small skins, renders one background with its elements onto a fresh surface, and checks
 * individual pixels. The tests cover analog bars revealing part of a gradient image, and sticks
 * moving by value, range, reverse flags and per-type deadzones. They also cover the stacking order
 * of element kinds, background target and ignore filters, fill colour under transparent
 * backgrounds, and counters. DrawSkin writes a fixed set of images, wraps the element body between
 * two backgrounds that share one image, and loads the skin. Its draw makes a target the size of
 * the chosen background and calls render with the given options. box_of and reveal read back where
 * a colour, or which part of the gradient, landed.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "skin_test_util.h"
#include "skins/skin.h"

namespace korvi::testing {
namespace {

constexpr Rgba BLACK{0, 0, 0, 255}, RED{255, 0, 0, 255}, GREEN{0, 255, 0, 255}, BLUE{0, 0, 255, 255},
    YELLOW{255, 255, 0, 255};

// Gradient image: red = column, green = row * 6, so a pixel tells where it came from.
Rgba grad(int x, int y) { return Rgba{x, y * 6, 255, 255}; }

// skin is declared after tmp, so it is destroyed before the scratch directory goes away.
struct DrawSkin {
    TempDir tmp;
    std::unique_ptr<Skin> skin;
    DrawSkin(const std::string& type, const std::string& body, const std::string& backgrounds = "") {
        write_png(tmp / "bg.png", 300, 200, BLACK, true);
        // The 20 x 20 transparent square spans columns 40–59 and rows 20–39, so (50, 30) lies in
        // it and (10, 10) stays opaque grey.
        write_png(tmp / "hole.png", 300, 200, [](int x, int y) {
            bool in_hole = x >= 40 && x < 60 && y >= 20 && y < 40;
            return in_hole ? Rgba{0, 0, 0, 0} : Rgba{50, 50, 50, 255};
        });
        for (auto [file, c] : {std::pair{"red.png", RED}, {"green.png", GREEN}, {"blue.png", BLUE}, {"yellow.png", YELLOW}})
            write_png(tmp / file, 4, 4, c);
        write_png(tmp / "grad.png", 100, 40, grad);
        // The default gives two backgrounds with the same image. draw(0) and draw(1) then differ
        // only in the name "Day" or "Night", which target and ignore filters act on.
        std::string bgs = backgrounds.empty() ? "<background name='Day' image='bg.png'/><background name='Night' image='bg.png'/>"
                                              : backgrounds;
        write_skin_xml(tmp.path(), "<skin name='t' type='" + type + "'>" + bgs + body + "</skin>");
        skin = std::make_unique<Skin>((tmp / "skin.xml").string(), tmp.path().string());
        // EXPECT rather than ASSERT, because fatal assertions cannot be used in a constructor.
        EXPECT_TRUE(skin->success);
    }
    // at() makes an out-of-range background index throw instead of reading past the vector.
    Target draw(std::size_t bg = 0, const RenderOptions& o = {}) {
        const Background& b = skin->backgrounds.at(bg);
        Target t(make_target(b.width, b.height));
        skin->render(t.get(), b, o);
        return t;
    }
    // Lets tests reach the skin's element vectors as s->analogs and so on.
    Skin* operator->() { return skin.get(); }
};

// The bounding box of the pixels of one colour, or nothing.
std::optional<SDL_Rect> box_of(SDL_Surface* s, Rgba c) {
    // Starts with an empty box: x0 and y0 past the far edge, x1 and y1 at -1. If nothing matches,
    // x1 stays -1.
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            if (pixel_at(s, x, y) == c) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0) return std::nullopt;
    // The bounds are inclusive, so a single matching pixel at (5, 5) gives {5, 5, 1, 1}.
    return SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Which image columns (or rows) of the gradient bar ended up where.
struct Reveal {
    int first_target, last_target;  // target columns (rows) holding bar pixels
    int first_image;                // the image column (row) at first_target
};
// Samples row 120 when scanning columns, or column 120 when scanning rows. Both cross the bar's
// area, columns 100–199 and rows 100–139. Gradient pixels have blue 255 and the black background
// has blue 0, so blue alone marks bar pixels.
std::optional<Reveal> reveal(SDL_Surface* s, bool columns) {
    std::optional<Reveal> r;
    int n = columns ? s->w : s->h;
    for (int i = 0; i < n; ++i) {
        Rgba p = columns ? pixel_at(s, i, 120) : pixel_at(s, 120, i);
        if (p.b != 255) continue;
        // Red holds the image column directly. Green is row times 6, so dividing by 6 recovers the
        // row, and row 39 gives 234, which still fits a byte.
        if (!r) r = Reveal{i, i, columns ? p.r : p.g / 6};
        r->last_target = i;
    }
    return r;
}

// At (100, 100), the 100 x 40 gradient covers target columns 100–199 and rows 100–139 when fully
// shown.
std::string bar(const std::string& direction, bool reverse = false) {
    return "<analog name='trig_l' image='grad.png' x='100' y='100' direction='" + direction + "'" +
           (reverse ? " reverse='yes'" : "") + "/>";
}

TEST(SkinRender, AnalogBarsRevealInProportion) {
    struct Case {
        const char* direction;
        int value;
        std::optional<Reveal> want;  // columns for left/right, rows for up/down
    };
    // Traced cases: right at 128 shows target columns 100–149, starting from image column 0. Left
    // at 128 shows the image's far end, from column 49, at columns 149–199. Up at 51 shows 8 of 40
    // rows, image rows 32 onward at rows 132–139. Down at 51 shows rows 100–107 from image row 0.
    // A value of 0 shows nothing in any direction.
    const Case cases[] = {
        {"right", 128, Reveal{100, 149, 0}}, {"left", 128, Reveal{149, 199, 49}}, {"right", 1, std::nullopt},
        {"left", 1, Reveal{199, 199, 99}},   {"right", 255, Reveal{100, 199, 0}}, {"left", 255, Reveal{100, 199, 0}},
        {"up", 51, Reveal{132, 139, 32}},    {"down", 51, Reveal{100, 107, 0}},  {"up", 255, Reveal{100, 139, 0}},
        {"down", 0, std::nullopt},           {"up", 0, std::nullopt},            {"left", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        DrawSkin s("gamecube", bar(c.direction));
        // Values are written straight into the element before drawing; nothing is read from input
        // here.
        s->analogs[0].value = c.value;
        Target t = s.draw();
        // Left and right bars are measured across columns, up and down bars across rows.
        bool columns = std::string(c.direction) == "left" || std::string(c.direction) == "right";
        auto got = reveal(t.get(), columns);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.direction << " " << c.value;
        if (!got) continue;
        EXPECT_EQ(got->first_target, c.want->first_target) << c.direction << " " << c.value;
        EXPECT_EQ(got->last_target, c.want->last_target) << c.direction << " " << c.value;
        EXPECT_EQ(got->first_image, c.want->first_image) << c.direction << " " << c.value;
    }
}

// Every direction is probed along row 120, which is enough to tell whether any bar pixel is shown.
// Reversed bars show something at 0 and nothing at 255.
TEST(SkinRender, ReversedBarsShowTheComplement) {
    for (const char* d : {"left", "right", "up", "down"}) {
        DrawSkin s("gamecube", bar(d, true));
        s->analogs[0].value = 0;
        EXPECT_TRUE(reveal(s.draw().get(), true)) << d;
        s->analogs[0].value = 255;
        EXPECT_FALSE(reveal(s.draw().get(), true)) << d;
    }
}

// A 4 x 4 green image at rest at (50, 50), moving up to 20 pixels on each axis.
std::string stick(const std::string& type_axes, const std::string& extra = "") {
    return "<stick " + type_axes + " image='green.png' x='50' y='50' xrange='20' yrange='20' " + extra + "/>";
}

TEST(SkinRender, SticksMoveByRangeAndDeadzone) {
    struct Case {
        const char* type;
        std::string element;
        int xv, yv;
        RenderOptions options;
        int want_x, want_y;
    };
    // n64dz only switches the N64 deadzone on, with its default size. gcdz sets 10 for the main
    // stick and 70 for the C stick.
    RenderOptions n64dz;
    n64dz.n64_dz_en = true;
    RenderOptions gcdz;
    gcdz.gc_dz_en = true;
    gcdz.gc_dz = 10;
    gcdz.gc_c_dz_en = true;
    gcdz.gc_c_dz = 70;
    const std::string n64_axes = "xname='stick_x' yname='stick_y'";
    // Traced cases: x 64 of 128 moves 10 right, to 60. A positive y moves up, to 40, unless
    // yreverse is set. With the N64 deadzone, -8 stays put while -9 moves to 48, the same as
    // without it, so the deadzone does not rescale the remaining travel. On gamecube, each axis is
    // judged by its own name: cstick_x 64 is under 70 and stays, lstick_x 64 moves to 60, and
    // plain stick_x ignores both deadzones.
    const Case cases[] = {
        {"nes", stick(n64_axes), 64, 0, {}, 60, 50},
        {"nes", stick(n64_axes), 0, 64, {}, 50, 40},
        {"nes", stick(n64_axes, "yreverse='1'"), 0, 64, {}, 50, 60},
        {"nes", stick(n64_axes, "xreverse='1'"), 64, 0, {}, 40, 50},
        {"nes", stick(n64_axes), -128, 127, {}, 30, 30},  // 50 - 19.84 truncates to 30
        {"n64", stick(n64_axes), -8, 8, n64dz, 50, 50},
        {"n64", stick(n64_axes), -9, 0, n64dz, 48, 50},
        {"n64", stick(n64_axes), -9, 0, {}, 48, 50},
        {"n64", stick(n64_axes), -8, 0, {}, 48, 50},
        {"nes", stick(n64_axes), -8, 0, n64dz, 48, 50},  // deadzones belong to their types
        {"gamecube", stick(n64_axes), 8, 0, gcdz, 51, 50},
        {"gamecube", stick("xname='lstick_x' yname='lstick_y'"), 10, -10, gcdz, 50, 50},
        {"gamecube", stick("xname='cstick_x' yname='cstick_y'"), 64, 0, gcdz, 50, 50},
        {"gamecube", stick("xname='cstick_x' yname='lstick_y'"), 64, 0, gcdz, 50, 50},
        {"gamecube", stick("xname='lstick_x' yname='lstick_y'"), 64, 0, gcdz, 60, 50},
    };
    for (const Case& c : cases) {
        DrawSkin s(c.type, c.element);
        s->sticks[0].xvalue = c.xv;
        s->sticks[0].yvalue = c.yv;
        Target t = s.draw(0, c.options);
        auto box = box_of(t.get(), GREEN);
        ASSERT_TRUE(box) << c.type << " " << c.xv;
        EXPECT_EQ(box->x, c.want_x) << c.type << " " << c.element << " " << c.xv;
        EXPECT_EQ(box->y, c.want_y) << c.type << " " << c.element << " " << c.yv;
        // Confirms that render applies deadzones only to drawing and never writes back into the
        // stick's values.
        EXPECT_EQ(s->sticks[0].xvalue, c.xv);  // deadzones leave the values alone
    }
}

TEST(SkinRender, DrawOrderAndFilters) {
    // Every element sits at (10, 10), so pixel (11, 11) shows whichever kind is drawn topmost.
    const std::string at = " x='10' y='10'";
    const std::string all = "<analog name='trig_l' image='yellow.png' direction='right'" + at + "/>" +
                            "<button name='a' image='red.png'" + at + "/>" +
                            "<stick xname='lstick_x' yname='lstick_y' image='green.png' xrange='1' yrange='1'" + at + "/>" +
                            "<detail name='d' image='blue.png' target='Night'" + at + "/>";
    DrawSkin s("gamecube", all);
    // At 255 the yellow bar fully covers the shared point.
    s->analogs[0].value = 255;
    EXPECT_EQ(pixel_at(s.draw(0).get(), 11, 11), GREEN);  // Day: no detail, the stick is on top
    EXPECT_EQ(pixel_at(s.draw(1).get(), 11, 11), BLUE);   // details cover sticks
    // Removing the stick exposes what lies beneath it.
    s->sticks.clear();
    EXPECT_EQ(pixel_at(s.draw(0).get(), 11, 11), YELLOW);  // button not pressed
    // The button shows for value "1". Value "2", checked next, leaves it hidden.
    s->buttons[0].value = "1";
    EXPECT_EQ(pixel_at(s.draw(0).get(), 11, 11), RED);  // buttons cover bars
    s->buttons[0].value = "2";
    EXPECT_EQ(pixel_at(s.draw(0).get(), 11, 11), YELLOW);

    // ignore hides the detail on "Day", so it shows only on "Night".
    DrawSkin ignore("nes", "<detail name='d' image='blue.png' ignore='Day'" + at + "/>");
    EXPECT_EQ(pixel_at(ignore.draw(0).get(), 11, 11), BLACK);
    EXPECT_EQ(pixel_at(ignore.draw(1).get(), 11, 11), BLUE);

    // Both gamecube buttons are set to "1", but only "Start" is drawn; "home" leaves the
    // background showing.
    DrawSkin gc("gamecube", "<button name='home' image='red.png'" + at + "/><button name='Start' image='red.png' x='30' y='30'/>");
    gc->buttons[0].value = "1";
    gc->buttons[1].value = "1";
    Target t = gc.draw();
    EXPECT_EQ(pixel_at(t.get(), 11, 11), BLACK);
    EXPECT_EQ(pixel_at(t.get(), 31, 31), RED);

    // The range button stays hidden at its initial value and appears once its value reaches 200
    // with from='1'.
    DrawSkin range("gamecube", "<rangebutton name='trig_r' image='red.png' from='1'" + at + "/>");
    EXPECT_EQ(pixel_at(range.draw().get(), 11, 11), BLACK);
    range->rangebuttons[0].value = 200;
    EXPECT_EQ(pixel_at(range.draw().get(), 11, 11), RED);
}

TEST(SkinRender, BackgroundColourShowsUnderATransparentBackground) {
    struct Case {
        std::string backgrounds;
        std::optional<Rgb> under;
        Rgba hole;
    };
    // Inside the hole, the option's bg_under_color shows when set. Without it, the background's
    // own color attribute shows, and with neither the hole stays black. An opaque background hides
    // any fill.
    const Case cases[] = {
        {"<background name='H' image='hole.png'/>", Rgb{0, 255, 0}, GREEN},
        {"<background name='H' image='hole.png'/>", std::nullopt, BLACK},
        {"<background name='H' image='hole.png' color='crimson'/>", std::nullopt, Rgba{220, 20, 60, 255}},
        {"<background name='H' image='bg.png' color='crimson'/>", Rgb{0, 255, 0}, BLACK},
    };
    for (const Case& c : cases) {
        DrawSkin s("nes", "", c.backgrounds);
        RenderOptions o;
        o.bg_under_color = c.under;
        Target t = s.draw(0, o);
        EXPECT_EQ(pixel_at(t.get(), 50, 30), c.hole) << c.backgrounds;
        // Only hole.png has an opaque grey area, which checks that the fill never tints opaque
        // pixels.
        if (c.backgrounds.find("hole") != std::string::npos) {
            EXPECT_EQ(pixel_at(t.get(), 10, 10), (Rgba{50, 50, 50, 255}));
        }
    }
}

// A paletted image whose transparent pixels are a colour key (as GIFs and PNGs
// with one transparent index load) lets the fill show through like alpha does.
TEST(SkinRender, FillShowsThroughAColourKeyedBackground) {
    TempDir tmp;
    {
        // 4 x 2, index 0 transparent, index 1 (50, 50, 50); rows "11 0 0" and "1 1 1 1".
        const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x04, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x32, 0x32, 0x32, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C,
                                     0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x02, 0x00, 0x00, 0x02, 0x07, 0x0C, 0x43, 0x10,
                                     0x0C, 0xC3, 0x30, 0x05, 0x00, 0x3B};
        std::ofstream out(tmp / "keyed.gif", std::ios::binary);
        out.write(reinterpret_cast<const char*>(gif), sizeof gif);
    }
    write_skin_xml(tmp.path(), "<skin name='k' type='nes'><background name='K' image='keyed.gif'/></skin>");
    Skin skin((tmp / "skin.xml").string(), tmp.path().string());
    ASSERT_TRUE(skin.success);
    RenderOptions o;
    o.bg_under_color = Rgb{0, 255, 0};
    // The target matches the image's 4 x 2 size, so each pixel maps to one image index.
    Target t(make_target(4, 2));
    skin.render(t.get(), skin.backgrounds[0], o);
    EXPECT_EQ(pixel_at(t.get(), 3, 0), GREEN);
    EXPECT_EQ(pixel_at(t.get(), 1, 0), (Rgba{50, 50, 50, 255}));
    EXPECT_EQ(pixel_at(t.get(), 3, 1), (Rgba{50, 50, 50, 255}));
}

TEST(SkinRender, CountersAreDrawnLastAndOnlyWhenShown) {
    // The blue detail covers the counter's area, and white pixels are counted only within that 120
    // x 60 region. White surviving there shows that counters are drawn above details.
    const std::string body = "<detail name='d' image='blue.png' x='0' y='0' width='120' height='60'/>"
                             "<counter name='a' x='5' y='5' size='30' color='white' prefix='N'/>";
    DrawSkin s("nes", body);
    auto white_pixels = [](SDL_Surface* t) {
        int n = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x) n += pixel_at(t, x, y) == Rgba{255, 255, 255, 255};
        return n;
    };
    Target shown = s.draw();
    EXPECT_GT(white_pixels(shown.get()), 20);
    // The counter's text surface is remembered, to check that drawing with counters hidden leaves
    // it untouched.
    SDL_Surface* before = s->counters[0].surface.get();
    RenderOptions hidden;
    hidden.show_counters = false;
    Target off = s.draw(0, hidden);
    EXPECT_EQ(white_pixels(off.get()), 0);
    EXPECT_EQ(s->counters[0].surface.get(), before);  // not rendered again either

    // A counted press widens the text.
    auto box_before = box_of(shown.get(), Rgba{255, 255, 255, 255});
    // Ten press-and-release pairs on button "a", the name the counter shares. Each release is a
    // single NUL character.
    for (int i = 0; i < 10; ++i) {
        s->setButtonValue("a", "1");
        s->setButtonValue("a", std::string(1, '\0'));
    }
    auto box_after = box_of(s.draw().get(), Rgba{255, 255, 255, 255});
    ASSERT_TRUE(box_before && box_after);
    EXPECT_GT(box_after->w, box_before->w);
    // A requested reset is carried out by the next drawing.
    s->resetCounters();
    s.draw();
    EXPECT_EQ(s->counters[0].value, 0);
}

TEST(SkinRender, SolidCounterTextIsTransparentAroundTheGlyphs) {
    // With antialiasing off, the counter's top-left corner at (5, 5) lies outside the glyphs and
    // must keep the black background, so no opaque box is drawn behind the text.
    DrawSkin s("nes", "<counter name='a' x='5' y='5' size='30' color='red' antialias='off'/>");
    Target t = s.draw();
    ASSERT_TRUE(box_of(t.get(), RED));
    EXPECT_EQ(pixel_at(t.get(), 5, 5), BLACK);
}

}  // namespace
}  // namespace korvi::testing
