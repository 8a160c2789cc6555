/*
 * Tests the keybind button picker, which lays out one widget per button of a controller type
 * inside a ModalPanel. A button whose art file decodes becomes an ImageButtonWidget drawn at the
 * picture's own size. Any other button becomes a fixed-height ChipWidget. Every widget carries
 * KeybindEditAction::button with the button name as payload. Pictures come through a
 * ButtonArtCache that keeps only successful decodes, and aliases let one button borrow another's
 * picture. Hit testing treats round buttons as circles and other buttons as half-open rectangles.
 * The ShippedArt tests check the real pictures for coverage, overlap and size.
 */
#include "ui/dialogs/button_picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "editors_fixture.h"
#include "keys/buttons.h"
#include "ui/dialogs/keybind_edit_dialog.h"
#include "ui/kit/button_art.h"

namespace korvi::ui {
namespace {

using editors_testing::EditorsRig;
using editors_testing::write_art;

struct Picker : EditorsRig {
    ModalPanel scene{Rect{0, 0, 420, 355}, {}};

    // Places the picker of a type in a fresh scene.
    void place(const std::string& type, const Rect& layout, const std::set<std::string>& selected = {}) {
        // Replaced on every call so widgets from an earlier placement never pile up in the scene.
        scene = ModalPanel{Rect{0, 0, 420, 355}, {}};
        place_keybind_picker(host, host, scene, layout, type, selected, KeybindEditAction::button);
    }
    // Linear search for the widget whose action payload is this button name; returns nullptr when
    // none has it.
    const ModalWidget* widget_for(const std::string& button) {
        for (const auto& w : scene.widgets())
            if (w->action && w->action->payload == ActionPayload(button)) return w.get();
        return nullptr;
    }
    Point centre(const ModalWidget* w) { return {w->rect.x + w->rect.w / 2, w->rect.y + w->rect.h / 2}; }
};

// For every type, the layout names the same set of buttons as button_order; an unknown type such
// as "wii" has an empty layout.
TEST_F(Picker, EveryTypeLaysOutExactlyItsButtons) {
    for (std::string_view type : CTRL_TYPES) {
        std::set<std::string> order(button_order(type).begin(), button_order(type).end());
        std::set<std::string> laid;
        for (const LayoutPos& p : kb_layout(type)) laid.insert(std::string(p.name));
        EXPECT_EQ(laid, order) << type;
    }
    EXPECT_TRUE(kb_layout("wii").empty());
}

TEST_F(Picker, WithoutArtEveryButtonIsAChipAtItsLayoutPosition) {
    const Rect layout{14, 65, 392, 144};
    place("n64", layout, {"a", "cleft"});
    // The n64 order has 14 buttons, so there is one widget per button.
    ASSERT_EQ(scene.widgets().size(), 14u);
    std::vector<std::string> order;
    for (const auto& w : scene.widgets()) {
        const auto* chip = dynamic_cast<const ChipWidget*>(w.get());
        ASSERT_TRUE(chip);
        EXPECT_TRUE(chip->dim);
        // Chips are 22 high, which is why each chip's top is expected at its centre y minus 11.
        EXPECT_EQ(chip->rect.h, 22);
        order.push_back(std::get<std::string>(w->action->payload));
    }
    const auto bo = button_order("n64");
    // Chips are added in button_order order.
    EXPECT_EQ(order, std::vector<std::string>(bo.begin(), bo.end()));
    struct Row {
        std::string button, label;
        Point centre;
        bool selected;
    };
    const Row rows[] = {
        {"a", "A", {14 + 290, 65 + 121}, true},       // 74 x 3.92 = 290.08, 31 x 3.92 = 121.52
        {"z", "Z", {14 + 196, 65 + 19}, false},       // top centre
        {"cleft", "C-Left", {14 + 305, 65 + 78}, true},
        {"cright", "C-Right", {14 + 352, 65 + 78}, false},
        {"cup", "C-Up", {14 + 329, 65 + 54}, false},
        {"up", "D-Up", {14 + 62, 65 + 54}, false},
    };
    for (const Row& r : rows) {
        const auto* chip = dynamic_cast<const ChipWidget*>(widget_for(r.button));
        ASSERT_TRUE(chip) << r.button;
        EXPECT_EQ(chip->text, r.label);
        EXPECT_EQ(chip->selected, r.selected);
        EXPECT_EQ(chip->rect.y, r.centre.y - 11) << r.button;
        // Allows 1 pixel because an odd chip width loses half a pixel in w / 2.
        EXPECT_LE(std::abs(chip->rect.x + chip->rect.w / 2 - r.centre.x), 1) << r.button;
    }
}

// Places pictures for only two buttons to show that image widgets come first in the widget list,
// followed by chips for everything else.
TEST_F(Picker, ArtIsCentredAtItsOwnSizeAndImagesComeBeforeChips) {
    write_art(art.path(), "images/buttons/N64/a.png", 30, 30);
    write_art(art.path(), "images/buttons/N64/c_up.png", 22, 22);
    place("n64", {14, 65, 392, 144}, {"cup"});
    const auto& ws = scene.widgets();
    ASSERT_EQ(ws.size(), 14u);
    const auto* a = dynamic_cast<const ImageButtonWidget*>(ws[0].get());
    const auto* cup = dynamic_cast<const ImageButtonWidget*>(ws[1].get());
    ASSERT_TRUE(a && cup);
    // Centre (304, 186) is the same layout point as the chip for "a" in the previous test; a 30x30
    // picture centred there starts 15 left and 15 up.
    EXPECT_EQ(a->rect, (Rect{304 - 15, 186 - 15, 30, 30}));
    EXPECT_EQ(a->btn_name, "a");
    EXPECT_FALSE(a->is_selected);
    EXPECT_EQ(cup->btn_name, "cup");
    EXPECT_TRUE(cup->is_selected);
    EXPECT_EQ(cup->action, WidgetAction(KeybindEditAction::button, std::string("cup")));
    for (std::size_t i = 2; i < ws.size(); ++i) EXPECT_TRUE(dynamic_cast<const ChipWidget*>(ws[i].get()));
    // Loaded art is kept; a frame later nothing is decoded again.
    const int decodes = host.art_cache.decodes();
    place("n64", {14, 65, 392, 144});
    // The second placement reuses the cached surfaces, so the decode counter does not move.
    EXPECT_EQ(host.art_cache.decodes(), decodes);
}

// NES b has no file of its own but gets the same surface as a, while keeping its own name,
// selection and action. SNES select likewise takes the 30-wide start.png.
TEST_F(Picker, AliasesBorrowAPictureButKeepTheirOwnName) {
    write_art(art.path(), "images/buttons/NES/a.png", 28, 28);
    write_art(art.path(), "images/buttons/SNES/start.png", 30, 13);
    place("nes", {14, 65, 392, 144}, {"b"});
    const auto* b = dynamic_cast<const ImageButtonWidget*>(widget_for("b"));
    const auto* a = dynamic_cast<const ImageButtonWidget*>(widget_for("a"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->image.get(), a->image.get());  // one picture
    EXPECT_EQ(b->btn_name, "b");
    EXPECT_TRUE(b->is_selected);
    EXPECT_FALSE(a->is_selected);
    EXPECT_EQ(b->action, WidgetAction(KeybindEditAction::button, std::string("b")));
    // b is a circle button: a corner of its picture misses.
    EXPECT_FALSE(b->contains(b->rect.x, b->rect.y));
    EXPECT_TRUE(b->contains(b->rect.x + 14, b->rect.y + 14));
    EXPECT_TRUE(dynamic_cast<const ChipWidget*>(widget_for("select")));  // NES has no start.png here

    place("snes", {14, 65, 392, 144});
    const auto* select = dynamic_cast<const ImageButtonWidget*>(widget_for("select"));
    ASSERT_TRUE(select);
    EXPECT_EQ(select->rect.w, 30);
    EXPECT_EQ(select->btn_name, "select");
    // Aliases exist only for the listed type and button pairs.
    EXPECT_EQ(kb_img_alias("snes", "b"), "");  // no aliases but the listed ones
    EXPECT_EQ(kb_img_alias("n64", "select"), "");
}

TEST_F(Picker, MissingPicturesAreLookedUpByExistenceOnlyAndFoundLater) {
    // With no art files, placement neither decodes nor caches anything, so each lookup first
    // checks that the file exists.
    place("gamecube", {14, 65, 392, 144});
    EXPECT_EQ(host.art_cache.decodes(), 0);
    EXPECT_EQ(host.art_cache.size(), 0u);
    // Something unreadable under an art name: a chip, never a crash, and not cached.
    std::filesystem::create_directories(art.path() / "images/buttons/GC");
    testing::write_text_file(art.path() / "images/buttons/GC/a.png", "not a picture");
    // A directory named like a picture; like the non-picture file above it, it must fall back to a
    // chip.
    std::filesystem::create_directories(art.path() / "images/buttons/GC/b.png");  // a directory
    place("gamecube", {14, 65, 392, 144});
    EXPECT_TRUE(dynamic_cast<const ChipWidget*>(widget_for("a")));
    EXPECT_TRUE(dynamic_cast<const ChipWidget*>(widget_for("b")));
    EXPECT_EQ(host.art_cache.size(), 0u);
    write_art(art.path(), "images/buttons/GC/x.png", 30, 22);
    place("gamecube", {14, 65, 392, 144});
    EXPECT_TRUE(dynamic_cast<const ImageButtonWidget*>(widget_for("x")));
    // x.png is found on the next placement, because misses were never cached; only this one
    // success is held.
    EXPECT_EQ(host.art_cache.size(), 1u);
}

// A circle button hits when the distance from the centre is at most the radius, so (25, 50) is 15
// away and hits. A rectangle hits on x..x+w-1 and y..y+h-1. Corner (11, 21) is 14 and 14 from the
// centre, about 19.8, so it misses for a and cleft. Unknown types fall back to rectangles, and
// classiccontroller home is round.
TEST_F(Picker, HitTestOfCirclesAndRectangles) {
    const Rect r{10, 20, 30, 30};  // centre (25, 35), radius 15
    struct Row {
        std::string type, button;
        Point p;
        bool hit;
    };
    const Row rows[] = {
        {"n64", "a", {40, 35}, true},   // exactly r to the right
        {"n64", "a", {25, 20}, true},   // exactly r above
        {"n64", "a", {25, 50}, true},   // exactly r below: on the circle, though the bottom edge is outside a rectangle
        {"n64", "a", {41, 35}, false},
        {"n64", "a", {11, 21}, false},  // a corner of the picture
        {"n64", "cleft", {12, 22}, false},
        {"n64", "z", {11, 21}, true},   // rectangle: corners count
        {"n64", "z", {10, 20}, true},
        {"n64", "z", {40, 35}, false},  // right edge is outside
        {"n64", "z", {25, 50}, false},  // bottom edge too
        {"wii", "a", {11, 21}, true},   // unknown type: rectangles
        {"classiccontroller", "home", {11, 21}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(_keybind_hit_test(r, row.type, row.button, row.p.x, row.p.y), row.hit)
            << row.type << " " << row.button << " (" << row.p.x << ", " << row.p.y << ")";
    EXPECT_TRUE(circle_or_rect_hit({0, 0, 1, 1}, true, 1, 0));  // the radius is at least 1
    EXPECT_TRUE(circle_or_rect_hit({0, 0, 31, 20}, true, 25, 10));  // centre x 15 in integers, r 10
    // x 26 is 11 from the integer centre 15, beyond the radius of 10.
    EXPECT_FALSE(circle_or_rect_hit({0, 0, 31, 20}, true, 26, 10));
}

// Uses real dialog flow from EditorsRig: open the keybind editor, draw a frame, then hover and
// press in design coordinates.
TEST_F(Picker, OverlappingPicturesLightAndToggleOnlyTheEarlierButton) {
    // Oversized art: the N64 D-pad arms (up before down in the button order) overlap.
    for (const char* stem : {"d_up", "d_down"}) write_art(art.path(), std::string("images/buttons/N64/") + stem + ".png", 60, 60);
    open_keybind_edit(dialogs, "n64", -1, open_keybinds);
    draw();
    const ModalWidget* up = find(KeybindEditAction::button, std::string("up"));
    const ModalWidget* down = find(KeybindEditAction::button, std::string("down"));
    ASSERT_TRUE(dynamic_cast<const ImageButtonWidget*>(up) && dynamic_cast<const ImageButtonWidget*>(down));
    // Takes up's centre x and a y two pixels below down's top; because the 60x60 pictures overlap,
    // the assertion confirms that this point lies in both.
    const Point both{up->rect.x + up->rect.w / 2, down->rect.y + 2};
    ASSERT_TRUE(up->contains(both.x, both.y) && down->contains(both.x, both.y));
    const auto m = open_record<KeybindEditRecord>();
    // hover_flags works in GUI coordinates, so the design point is converted with to_gui.
    const auto flags = m->_ui_panel->hover_flags(to_gui(both).x, to_gui(both).y);
    std::size_t lit = 0;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i] && m->_ui_panel->widgets()[i]->exclusive_hover()) {
            ++lit;
            EXPECT_EQ(m->_ui_panel->widgets()[i].get(), up);
        }
    // Of the widgets with exclusive hover under the point, only one lights, and it is up, the
    // earlier one in the order.
    EXPECT_EQ(lit, 1u);
    press_design(both);
    EXPECT_EQ(m->buttons, (std::vector<std::string>{"up"}));
}

TEST(ButtonArtCache, CachesSuccessesPerPathOnly) {
    // SDL has to be initialised before any PNG can be written or decoded.
    testing::init_sdl_for_tests();
    testing::TempDir dir;
    int resolves = 0;
    // Counts resolver calls to show which loads reach the disk path.
    ButtonArtCache cache([&](std::string_view rel) {
        ++resolves;
        return (dir.path() / std::string(rel)).string();
    });
    EXPECT_EQ(cache._load_button_image("x/a.png"), nullptr);
    EXPECT_EQ(cache._load_button_image("x/a.png"), nullptr);
    // Two misses resolved twice: failures are looked up afresh each time.
    EXPECT_EQ(resolves, 2);  // misses are not remembered
    editors_testing::write_art(dir.path(), "x/a.png", 12, 8);
    const auto first = cache._load_button_image("x/a.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->format->format, SDL_PIXELFORMAT_ARGB8888);
    // The decoded surface is converted to ARGB8888 and handed back as the same pointer on the next
    // load; resolves stays at 3 and decodes at 1.
    EXPECT_EQ(cache._load_button_image("x/a.png"), first);
    EXPECT_EQ(resolves, 3);
    EXPECT_EQ(cache.decodes(), 1);
}

// ---- The shipped pictures ----

struct ShippedArt : EditorsRig {
    ShippedArt() { use_shipped_art(); }
};

TEST_F(ShippedArt, EveryPickerButtonHasAPictureOfItsOwnOrItsAlias) {
    for (std::string_view type : CTRL_TYPES) {
        for (std::string_view button : button_order(type)) {
            // Goes through kb_img_dir and the alias table, so a button passes with either its own
            // picture or its alias's.
            const auto image = _load_keybind_button_image(host, kb_img_dir(type), type, button);
            EXPECT_TRUE(image) << type << " " << button;
        }
    }
}

TEST_F(ShippedArt, PicturesOfOnePadNeverOverlap) {
    for (std::string_view type : CTRL_TYPES) {
        // Checks two layout widths, so overlap is tested at more than one horizontal scale.
        for (const int width : {392, 388}) {
            ModalPanel scene(Rect{0, 0, 420, 355}, {});
            place_keybind_picker(host, host, scene, {14, 65, width, 144}, std::string(type), {},
                                 KeybindEditAction::button);
            const auto& ws = scene.widgets();
            for (std::size_t i = 0; i < ws.size(); ++i) {
                const Rect& a = ws[i]->rect;
                // Every widget must stay inside the 144-high band that starts at y 65.
                EXPECT_GE(a.y, 65) << type;
                EXPECT_LE(a.y + a.h, 65 + 144) << type;
                for (std::size_t j = i + 1; j < ws.size(); ++j) {
                    const Rect& b = ws[j]->rect;
                    // Two rectangles are apart when one lies wholly left of, right of, above or
                    // below the other; shared edges count as apart.
                    const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                    EXPECT_TRUE(apart) << type << " " << width << ": " << std::get<std::string>(ws[i]->action->payload)
                                       << " and " << std::get<std::string>(ws[j]->action->payload);
                }
            }
        }
    }
}

// Face buttons are squares of 28 to 32, C buttons 20 to 24 and D-pad arms 18 to 22. The listed
// shoulder and trigger pictures must be wider than tall.
TEST_F(ShippedArt, SizesFollowTheirKind) {
    struct Row {
        std::string rel;
        int min_side, max_side;  // of the square pictures
    };
    const Row squares[] = {
        {"N64/a.png", 28, 32}, {"GC/a.png", 28, 32}, {"WCC/b.png", 28, 32}, {"SNES/y.png", 28, 32},
        {"NES/a.png", 28, 32}, {"N64/c_up.png", 20, 24}, {"N64/d_left.png", 18, 22}, {"GC/d_up.png", 18, 22},
    };
    for (const Row& r : squares) {
        const auto image = host.load_button_image("images/buttons/" + r.rel);
        ASSERT_TRUE(image) << r.rel;
        EXPECT_EQ(image->w, image->h) << r.rel;
        EXPECT_GE(image->w, r.min_side) << r.rel;
        EXPECT_LE(image->w, r.max_side) << r.rel;
    }
    for (const char* rel : {"N64/l.png", "N64/z.png", "GC/r.png", "GC/z.png", "WCC/zl.png", "WCC/zr.png", "SNES/l.png"}) {
        const auto image = host.load_button_image(std::string("images/buttons/") + rel);
        ASSERT_TRUE(image) << rel;
        EXPECT_GT(image->w, image->h) << rel;
    }
}

}  // namespace
}  // namespace korvi::ui
