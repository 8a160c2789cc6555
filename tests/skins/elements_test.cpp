/*
 * Checks the skin element classes, each built from an attribute map, in a temporary skin
 * directory. Bad input takes one of three routes: construction throws SkinError, success is left
 * false, or a warning line is written. These tests pin down which route each kind of input takes.
 * They also fix how attribute text is read: numbers, flags, colours, fractions and background
 * lists. Counters get extra checks on counting, text and how many files their fonts keep open.
 */
#include <gtest/gtest.h>

#include "skin_test_util.h"
#include "skins/elements.h"
#include "skins/values.h"
#include "support/portable.h"

#include <filesystem>
#include <vector>

#include <sys/stat.h>

namespace korvi::testing {
namespace {

// " 1 0 " reads as 10, so spaces are dropped even between digits. A fraction or empty x leaves
// success false with no warning.
TEST(SkinElements, ImageElementPlacementAndRequiredAttributes) {
    ElementDir d;
    struct Case {
        Attributes extra;
        bool built;
        int x;
    };
    const Case cases[] = {
        {{}, true, 1},
        {{{"x", " 1 0 "}}, true, 10},
        {{{"x", "10.5"}}, false, 0},
        {{{"x", ""}}, false, 0},
    };
    for (const Case& c : cases) {
        WarningCapture w;
        Button b(d.attrs(c.extra));
        EXPECT_EQ(b.success, c.built);
        if (c.built) {
            EXPECT_EQ(b.x, c.x);
        }
        EXPECT_TRUE(w.lines.empty());
    }
    Attributes no_name = d.attrs({});
    no_name.erase("name");
    EXPECT_FALSE(Detail(no_name).success);
}

// The missing image gives exactly one warning with its full path, and the missing x adds none.
TEST(SkinElements, MissingImageWarnsOnceEvenWithoutPosition) {
    ElementDir d;
    WarningCapture w;
    Attributes a = d.attrs({{"image", "gone.png"}});
    a.erase("x");
    Button b(a);
    EXPECT_FALSE(b.success);
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_EQ(w.lines[0], "Warning - Button image not found: " + (d.tmp / "gone.png").string());
}

TEST(SkinElements, UnusablePathsAreRefused) {
    ElementDir d;
    // The skin directory itself (empty image text) and a directory exist but are no images.
    fs::create_directories(d.tmp / "sub");
    // An empty image text names the skin directory itself; both it and "sub" are directories, so
    // they throw rather than warn.
    for (const char* image : {"", "sub"}) EXPECT_THROW(Detail(d.attrs({{"image", image}})), skins::SkinError) << image;
    // Network and device forms read as missing without touching them.
    for (const char* image : {"\\\\host\\share\\a.png", "//host/share/a.png", "\\\\?\\C:\\a.png", "\\\\.\\COM1"}) {
        WarningCapture w;
        Detail e(d.attrs({{"image", image}}));
        EXPECT_FALSE(e.success);
        ASSERT_EQ(w.lines.size(), 1u) << image;
        EXPECT_TRUE(starts_with(w.lines[0], "Warning - Detail image not found: //")) << w.lines[0];
    }
    // Absolute local paths and shared sibling images stay usable.
    write_png(d.tmp / "other" / "shared.png", 4, 4, Rgba{1, 2, 3, 255});
    fs::create_directories(d.tmp / "mine");
    Attributes sibling = d.attrs({{"image", "../other/shared.png"}});
    // Overriding dir makes "../other/shared.png" resolve from the "mine" folder.
    sibling["dir"] = (d.tmp / "mine").string();
    EXPECT_TRUE(Detail(sibling).success);
    EXPECT_TRUE(Detail(d.attrs({{"image", (d.tmp / "e.png").string()}})).success);
}

TEST(SkinElements, SizesAreBoundedAndScaled) {
    ElementDir d;
    // A width that is not a number keeps the image's own width of 10. A valid width and height
    // scale the image to that size.
    Detail keep(d.attrs({{"width", "abc"}}));
    EXPECT_EQ(keep.width, 10);
    EXPECT_EQ(keep.img->w, 10);
    Detail bigger(d.attrs({{"width", "20"}, {"height", "4"}}));
    EXPECT_EQ(bigger.img->w, 20);
    EXPECT_EQ(bigger.img->h, 4);
    // A negative size, a too-large side, a too-large area, a malformed x and an x beyond int range
    // all throw.
    EXPECT_THROW(Detail(d.attrs({{"width", "-3"}})), skins::SkinError);
    EXPECT_THROW(Detail(d.attrs({{"width", "100000"}})), skins::SkinError);
    EXPECT_THROW(Detail(d.attrs({{"width", "16000"}, {"height", "16000"}})), skins::SkinError);
    EXPECT_THROW(Detail(d.attrs({{"x", "--5"}})), skins::SkinError);
    EXPECT_THROW(Detail(d.attrs({{"x", "99999999999"}})), skins::SkinError);
}

TEST(SkinElements, OversizedImageHeadersAreRefusedBeforeDecoding) {
    ElementDir d;
    using Bytes = std::vector<unsigned char>;
    // Each file holds only a header claiming huge sizes, so the size must be refused before any
    // pixels are decoded.
    const std::pair<const char*, Bytes> files[] = {
        // PNG signature and IHDR announcing 100000 x 100000.
        {"huge.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 1, 0x86, 0xA0, 0, 1,
                      0x86, 0xA0, 8, 6, 0, 0, 0, 0, 0, 0, 0}},
        // GIF announcing 65535 x 65535.
        {"huge.gif", {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 0}},
        // GIF of a 1 x 1 screen whose frame is 65535 x 60000: a frame outside its
        // screen is no GIF we decode (see the check below).
        {"frame.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0x60, 0xEA, 0, 2, 0}},
        // OS/2 1.x BMP (12-byte header, 16-bit sizes) of 60000 x 60000.
        {"os2.bmp", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0, 0x60, 0xEA, 0x60, 0xEA, 1, 0, 24, 0}},
        // BMP announcing 20000 x -20000 (top-down).
        {"huge.bmp", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0x20, 0x4E, 0, 0, 0xE0, 0xB1, 0xFF, 0xFF,
                      1, 0, 24, 0}},
        // JPEG with an APP0 segment, then a baseline frame of 60000 x 60000.
        {"huge.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0xEA, 0x60, 0xEA, 0x60, 1, 1, 0x11, 0}},
    };
    for (const auto& [name, bytes] : files) {
        write_text_file(d.tmp / name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        try {
            Detail e(d.attrs({{"image", name}}));
            // Reached only if construction did not throw.
            ADD_FAILURE() << name << " built";
        } catch (const skins::SkinError& e) {
            // frame.gif is refused as an unknown format; every other file must give a "too large"
            // message.
            const char* want = std::string_view(name) == "frame.gif" ? "not a PNG, JPEG, GIF or BMP" : "too large";
            EXPECT_NE(std::string(e.what()).find(want), std::string::npos) << name << ": " << e.what();
        }
    }
}

TEST(SkinElements, StickAndAnalogRules) {
    ElementDir d;
    Attributes s = d.attrs({{"xname", "stick_x"}, {"yname", "stick_y"}, {"xrange", "20"}, {"yrange", "20"}});
    Stick full(d.attrs(s));
    EXPECT_TRUE(full.success);
    EXPECT_FALSE(full.xreverse);
    Attributes no_yrange = s;
    no_yrange.erase("yrange");
    EXPECT_FALSE(Stick(no_yrange).success);
    // Flags ignore letter case, but leading spaces are not trimmed, so " yes" reads as false.
    s["xreverse"] = "TRUE";
    s["yreverse"] = " yes";
    Stick flags(s);
    EXPECT_TRUE(flags.xreverse);
    EXPECT_FALSE(flags.yreverse);

    // The direction value is case-sensitive: "Up" fails and "up" builds.
    EXPECT_FALSE(Analog(d.attrs({{"direction", "Up"}})).success);
    Analog up(d.attrs({{"direction", "up"}}));
    EXPECT_TRUE(up.success);
    EXPECT_FALSE(up.reverse);
}

TEST(SkinElements, BackgroundFilter) {
    ElementDir d;
    struct Case {
        Attributes extra;
        std::vector<std::pair<std::string, bool>> checks;
    };
    // target is split on ';' with no trimming and compared with case. An empty target enables
    // every background. When target is set, it alone decides, so ignoring Day does not disable
    // Day; ignore on its own excludes what it names.
    const Case cases[] = {
        {{{"target", "Day;Night"}}, {{"Day", true}, {"Night", true}, {"day", false}, {"Dusk", false}}},
        {{{"target", "Day; Night"}}, {{"Night", false}, {" Night", true}}},
        {{{"target", ""}}, {{"anything", true}}},
        {{{"target", "Day"}, {"ignore", "Day"}}, {{"Day", true}, {"Night", false}}},
        {{{"ignore", "Night"}}, {{"Night", false}, {"Day", true}}},
    };
    for (const Case& c : cases) {
        Detail e(d.attrs(c.extra));
        for (const auto& [bg, want] : c.checks) EXPECT_EQ(e.enabled(bg), want) << bg;
    }
}

TEST(SkinElements, RangeButtonBounds) {
    ElementDir d;
    struct Case {
        Attributes extra;
        std::vector<std::pair<int, bool>> checks;
    };
    // from and to are fractions scaled by 128, and a comma also works as the decimal mark: 0.5
    // gives 64, so 63 is not pressed and 64 is. A missing or unreadable bound leaves that side
    // open. With no bounds, or from above to, nothing is pressed.
    const Case cases[] = {
        {{{"from", "0.5"}}, {{63, false}, {64, true}, {127, true}}},
        {{{"to", "-0,5"}}, {{-64, true}, {-63, false}}},
        {{{"from", "1"}, {"to", "0"}}, {{0, false}, {128, false}}},
        {{}, {{0, false}, {200, false}}},
        {{{"from", "abc"}, {"to", "-0.5"}}, {{-128, true}, {0, false}}},
        {{{"from", "-1"}, {"to", "-0.5"}}, {{-128, true}, {-64, true}, {-63, false}}},
        {{{"from", "1"}, {"to", "2"}}, {{127, false}, {128, true}, {255, true}}},
    };
    for (const Case& c : cases) {
        Rangebutton r(d.attrs(c.extra));
        ASSERT_TRUE(r.success);
        for (auto [value, want] : c.checks) {
            r.value = value;
            EXPECT_EQ(r.pressed(), want) << value;
        }
    }
}

// Minimal valid counter attributes; entries in extra override them or add to them.
Attributes counter(Attributes extra) {
    Attributes a{{"name", "a"}, {"x", "3"}, {"y", "4"}};
    for (auto& [k, v] : extra) a[k] = v;
    return a;
}

TEST(SkinElements, CounterThresholds) {
    struct Case {
        const char* name;
        const char* threshold;
        std::optional<std::int64_t> want;
    };
    // Fractions and percentages scale by the input's range: 128 for "lstick_x+" and 255 for "l".
    // So 50% gives 64 or 127 (127.5 cut), and 0.25 gives 32 or 63. Whole numbers stay as they are.
    // "Stick_X+" scales like "l". -10% gives -25, cut toward zero. Unreadable text gives no
    // threshold.
    const Case cases[] = {
        {"lstick_x+", "50%", 64}, {"l", "50%", 127},  {"lstick_x+", "0.25", 32}, {"l", "0.25", 63},
        {"l", "20", 20},          {"lstick_x+", "20", 20}, {"l", "abc", std::nullopt}, {"l", "", std::nullopt},
        {"l", "-10%", -25},       {"Stick_X+", "50%", 127}, {"l", "100%", 255},
    };
    for (const Case& c : cases) {
        Counter k(counter({{"name", c.name}, {"threshold", c.threshold}}));
        ASSERT_TRUE(k.success) << c.threshold;
        EXPECT_EQ(k.threshold, c.want) << c.name << " " << c.threshold;
    }
    EXPECT_FALSE(Counter(counter({})).threshold);
    // Malformed or overflowing percentages throw instead of giving no threshold.
    for (const char* bad : {"x%", "%", "inf%", "1e400%"})
        EXPECT_THROW(Counter(counter({{"threshold", bad}})), skins::SkinError) << bad;
}

TEST(SkinElements, CounterAttributes) {
    struct Case {
        Attributes extra;
        Rgba color;
    };
    // A non-empty "colour" wins over "color", and an empty one falls back to it. Parenthesised
    // triples are read. Unreadable text leaves black.
    const Case colours[] = {
        {{}, {0, 0, 0, 255}},
        {{{"color", "#ff0000"}}, {255, 0, 0, 255}},
        {{{"colour", "red"}, {"color", "blue"}}, {255, 0, 0, 255}},
        {{{"colour", ""}, {"color", "blue"}}, {0, 0, 255, 255}},
        {{{"color", "(255,255,255)"}}, {255, 255, 255, 255}},
        {{{"color", "nonsense"}}, {0, 0, 0, 255}},
    };
    for (const Case& c : colours) EXPECT_EQ(Counter(counter(c.extra)).color, c.color);
    // A size that is not a whole number falls back to 12.
    EXPECT_EQ(Counter(counter({{"size", "14.5"}})).size, 12);
    EXPECT_EQ(Counter(counter({{"size", "14"}})).size, 14);
    EXPECT_EQ(Counter(counter({{"font", ""}})).font, "Arial");
    EXPECT_FALSE(Counter(counter({{"antialias", "false"}})).antialias);
    EXPECT_TRUE(Counter(counter({})).antialias);
    EXPECT_THROW(Counter(counter({{"size", "5000"}})), skins::SkinError);
    // Text that would need a surface beyond the bounds is refused before rendering.
    EXPECT_THROW(Counter(counter({{"size", "1000"}, {"prefix", std::string(200, 'W')}})), skins::SkinError);
    EXPECT_FALSE(Counter(counter({{"x", "1.5"}})).success);
    Attributes no_name = counter({});
    no_name.erase("name");
    EXPECT_FALSE(Counter(no_name).success);
}

TEST(SkinElements, CounterCounting) {
    enum Op { P, R, PA, RA, RESET };
    struct Case {
        std::vector<Op> ops;
        int want;
    };
    // A press counts only after everything was released. Digital and analog presses share one
    // state, so PA then P counts once. After a reset, a press still held is not counted until a
    // release.
    const Case cases[] = {
        {{P, P}, 1},
        {{P, R, P}, 2},
        {{P, PA, R, RA}, 1},
        {{PA, P}, 1},
        {{P, RESET, P}, 0},
        {{P, RESET, P, R, P}, 1},
    };
    for (const Case& c : cases) {
        Counter k(counter({}));
        for (Op op : c.ops) {
            switch (op) {
                case P: k.setPressed(); break;
                case R: k.setReleased(); break;
                case PA: k.setPressedAnalog(); break;
                case RA: k.setReleasedAnalog(); break;
                case RESET: k.reset(); break;
            }
        }
        EXPECT_EQ(k.value, c.want);
    }
}

TEST(SkinElements, CounterTextAndSurface) {
    Counter k(counter({{"prefix", "Jumps: "}}));
    ASSERT_TRUE(k.success);
    EXPECT_EQ(k.text(), "Jumps: 0");
    ASSERT_TRUE(k.surface);
    // The width is read before counting so the drawn surface is known to be non-empty at
    // construction.
    int narrow = k.surface->w;
    for (int i = 0; i < 3; ++i) {
        k.setPressed();
        k.setReleased();
    }
    EXPECT_EQ(k.text(), "Jumps: 3");
    EXPECT_GT(narrow, 0);
    Counter solid(counter({{"antialias", "no"}, {"suffix", "x"}}));
    ASSERT_TRUE(solid.surface);
    EXPECT_EQ(solid.text(), "0x");
}

TEST(SkinElements, CountersAtManySizesHoldNoDescriptors) {
    // The first counter opens a font before the baseline, so only handles added by the loop are
    // measured.
    const auto descriptors = open_handle_count;
    Counter first(counter({{"size", "7"}}));
    const auto before = descriptors();
    std::vector<Counter> counters;
    for (int size = 8; size < 208; ++size) {
        // Sizes alternate between a real font and a missing one, and 200 counters must leave at
        // most FONT_CACHE_CAPACITY more handles open.
        counters.emplace_back(counter({{"size", std::to_string(size)}, {"font", size % 2 ? "DejaVu Sans" : "Nope"}}));
        ASSERT_TRUE(counters.back().success) << size;
    }
    EXPECT_LE(descriptors(), before + static_cast<long>(skins::FONT_CACHE_CAPACITY));
    counters.front().setPressed();  // its font was let go by the cache: opened again to draw
    EXPECT_EQ(counters.front().text(), "1");
    ASSERT_TRUE(counters.front().surface);
}

TEST(SkinElements, BackgroundRecord) {
    TempDir t;
    write_png(t / "img" / "bg.png", 6, 5, Rgba{9, 9, 9, 255}, true);
    write_png(t / "hole.png", 6, 5, [](int x, int y) { return Rgba{1, 1, 1, (x == 5 && y == 4) ? 254 : 255}; });
    // A backslash in image is stored as '/' in rel_image, and image joins it to dir.
    Background b({{"dir", t.path().string()}, {"name", "Default"}, {"image", "img\\bg.png"}});
    ASSERT_TRUE(b.success);
    EXPECT_EQ(b.rel_image, "img/bg.png");
    EXPECT_EQ(b.image, (t / "img/bg.png").string());
    EXPECT_EQ(b.width, 6);
    EXPECT_EQ(b.height, 5);
    EXPECT_FALSE(b.has_transparency);
    EXPECT_EQ(b.color, (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(b.identity, "");
    // One pixel with alpha 254 sets has_transparency. An eight-digit hex colour carries alpha,
    // here 128.
    Background h({{"dir", t.path().string()}, {"name", "H"}, {"image", "hole.png"}, {"color", "#00ff0080"}});
    EXPECT_TRUE(h.has_transparency);
    EXPECT_EQ(h.color, (Rgba{0, 255, 0, 128}));
    // Each of the first three forms would give a non-black colour if it were read, so black shows
    // they are refused.
    for (const char* colour : {"0X0000FF", "00ff00", "#fff", "(0,0,0)"})
        EXPECT_EQ(Background({{"dir", t.path().string()}, {"name", "x"}, {"image", "hole.png"}, {"color", colour}}).color,
                  (Rgba{0, 0, 0, 255}));
    WarningCapture w;
    Background gone({{"dir", t.path().string()}, {"name", "G"}, {"image", "gone.png"}});
    EXPECT_FALSE(gone.success);
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_EQ(w.lines[0], "Warning - Background image not found: " + (t / "gone.png").string());
}

// Unlike a missing file, which only warns, a file that exists but is no image throws.
TEST(SkinElements, UnreadableImageFailsConstruction) {
    ElementDir d;
    write_text_file(d.tmp / "bad.png", "not an image");
    EXPECT_THROW(Button(d.attrs({{"image", "bad.png"}})), skins::SkinError);
}

}  // namespace
}  // namespace korvi::testing
