/*
 * Checks ModalPanel's mapping into design space, its hover, click and hit rules, and the basics of
 * WidgetBase and WidgetAction. It does this through ProbeWidget, a ModalWidget that counts its
 * contains() calls and records the hovered flag it was drawn with. Each table row builds a fresh
 * panel, adds widgets with emplace in order, and asserts what hover_flags, draw_widgets, click or
 * widget_at report. For plain widgets a later one lies on top, while among exclusive widgets the
 * first one added wins. A FakeGui host supplies the surface and context that draw_widgets needs.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/fake_host.h"
#include "ui/kit/panel.h"

namespace korvi::ui {
namespace {

// A widget that records how it was drawn; exclusive on request.
class ProbeWidget final : public ModalWidget {
public:
    // hand goes to the ModalWidget base; exclusive_ is reported through exclusive_hover below.
    ProbeWidget(const Rect& r, bool enabled, std::optional<WidgetAction> action, bool exclusive = false,
                bool hand = false)
        : ModalWidget(r, enabled, std::move(action), hand), exclusive_(exclusive) {}
    // Counts every hit test, so rows can prove that a disabled widget, or a point outside the
    // panel, is never asked; the counter is mutable because contains is const.
    bool contains(int x, int y) const override {
        ++contains_calls;
        return ModalWidget::contains(x, y);
    }
    // Paints nothing and keeps only the hovered flag of the last draw, which the hover test
    // compares with hover_flags.
    void draw(SDL_Surface*, GuiContext&, bool hovered) const override { drawn_hovered = hovered; }
    bool exclusive_hover() const override { return exclusive_; }

    bool exclusive_;
    mutable bool drawn_hovered = false;
    mutable int contains_calls = 0;
};

// The probes' one action; the payload tells the widgets apart.
enum class ProbeAction { probe };

// Every probe shares one action id, so a string payload such as "top" or "under" is what tells
// which widget answered.
WidgetAction act(const char* name) { return WidgetAction(ProbeAction::probe, std::string(name)); }

TEST(ModalPanel, MapsGuiPointsIntoDesignSpaceByTruncation) {
    struct Row {
        Rect panel;
        std::optional<Size> design;
        Point gui, local;
    };
    // With design 750x500 over a 600x400 panel the scale is 1.25, so (400,250) offsets to
    // (300,200) and maps to (375,250). With design 300x200 the scale is 0.5, and (97,47) gives
    // (-3,-3)*0.5 = -1.5, truncated to -1.
    const Row rows[] = {
        {{100, 50, 600, 400}, std::nullopt, {400, 250}, {300, 200}},
        {{100, 50, 600, 400}, Size{750, 500}, {400, 250}, {375, 250}},
        {{100, 50, 600, 400}, Size{750, 500}, {99, 50}, {-1, 0}},
        {{100, 50, 600, 400}, Size{300, 200}, {99, 49}, {0, 0}},  // -0.5 truncates to 0, not -1
        {{100, 50, 600, 400}, Size{300, 200}, {97, 47}, {-1, -1}},
        {{100, 50, 0, 400}, Size{300, 200}, {130, 60}, {30, 10}},  // no width: offsets alone
        {{0, 0, 240, 110}, Size{480, 220}, {239, 109}, {478, 218}},
    };
    for (const Row& r : rows) {
        ModalPanel p(r.panel, {}, r.design);
        EXPECT_EQ(p._to_local_design(r.gui.x, r.gui.y), r.local) << r.gui.x << "," << r.gui.y;
    }
    // design_size keeps each side at least 1: a negative width becomes 1 while the height 3 stays,
    // and with no design the panel's 0 by -4 falls back to 1x1.
    EXPECT_EQ(ModalPanel({0, 0, 10, 10}, {}, Size{0, 0}).design_size(), (Size{1, 1}));
    EXPECT_EQ(ModalPanel({0, 0, 10, 10}, {}, Size{-5, 3}).design_size(), (Size{1, 3}));
    EXPECT_EQ(ModalPanel({0, 0, 0, -4}, {}).design_size(), (Size{1, 1}));
}

TEST(ModalPanel, HoverMarksEveryEnabledHitButOnlyTheFirstExclusive) {
    // Widgets in adding order and whether each is drawn hovered with the pointer at (15, 15).
    struct Row {
        const char* what;
        std::vector<std::tuple<Rect, bool /*enabled*/, bool /*exclusive*/>> widgets;
        std::vector<bool> hovered;
    };
    // a spans 10..29 and b spans 5..24 on both axes, so (15,15) lies in both; away never holds it.
    const Rect a{10, 10, 20, 20}, b{5, 5, 20, 20}, away{100, 100, 5, 5};
    const Row rows[] = {
        {"two overlapping plain widgets", {{a, true, false}, {b, true, false}}, {true, true}},
        {"disabled widget never hovers", {{a, false, false}, {b, true, false}}, {false, true}},
        {"first exclusive only", {{a, true, true}, {b, true, true}}, {true, false}},
        {"disabled exclusive leaves the next", {{a, false, true}, {b, true, true}}, {false, true}},
        {"exclusive and plain both", {{a, true, true}, {b, true, false}}, {true, true}},
        {"pointer elsewhere", {{away, true, false}, {away, true, true}}, {false, false}},
    };
    testing::Fakes<testing::FakeGui> host(200, 200);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ModalPanel p({0, 0, 200, 200}, {});
        std::vector<ProbeWidget*> probes;
        for (auto [rect, enabled, excl] : r.widgets)
            probes.push_back(&p.emplace<ProbeWidget>(rect, enabled, act("x"), excl));
        // hover_flags gives one flag per widget in adding order, and draw_widgets must hand each
        // widget's draw the same flag.
        EXPECT_EQ(p.hover_flags(15, 15), r.hovered);
        p.draw_widgets(host.gui.get(), host, 15, 15);
        for (std::size_t i = 0; i < probes.size(); ++i) EXPECT_EQ(probes[i]->drawn_hovered, r.hovered[i]) << i;
        // A disabled widget has to be skipped before contains is ever called.
        if (!std::get<1>(r.widgets[0])) {
            EXPECT_EQ(probes[0]->contains_calls, 0);  // a disabled widget is not asked
        }
    }
}

TEST(ModalPanel, HandCursorIsAskedOnlyForHoveredWidgetsThatWantIt) {
    testing::Fakes<testing::FakeGui> host(200, 200);
    int asked = 0;
    ModalPanel p({0, 0, 200, 200}, [&] { ++asked; });
    p.emplace<ProbeWidget>(Rect{0, 0, 50, 50}, true, act("a"), false, false);
    p.emplace<ProbeWidget>(Rect{100, 0, 50, 50}, true, act("b"), false, true);
    // The callback counts hand-cursor requests; (10,10) is over the widget that does not want the
    // hand, so nothing is requested.
    p.draw_widgets(host.gui.get(), host, 10, 10);
    EXPECT_EQ(asked, 0);
    // (110,10) is over the hand-wanting widget, giving exactly one request for this draw.
    p.draw_widgets(host.gui.get(), host, 110, 10);
    EXPECT_EQ(asked, 1);
}

TEST(ModalPanel, ClickSearchOrder) {
    struct W {
        Rect rect;
        bool enabled;
        std::optional<WidgetAction> action;
        bool exclusive;
    };
    struct Row {
        const char* what;
        std::vector<W> widgets;
        Point at;
        std::optional<WidgetAction> expected;
    };
    const Rect a{10, 10, 20, 20}, b{5, 5, 20, 20};
    // An enabled widget with no action stops the search with no result. An enabled exclusive
    // widget takes the click even beneath a later plain one. The 100x100 panel bounds hits
    // half-open, so an x or y of 100 misses even a widget spanning 500.
    const Row rows[] = {
        {"later plain widget on top wins", {{a, true, act("under"), false}, {b, true, act("top"), false}}, {15, 15},
         act("top")},
        {"disabled on top passes the click down", {{a, true, act("under"), false}, {b, false, act("top"), false}},
         {15, 15}, act("under")},
        {"enabled without action blocks what is beneath",
         {{a, true, act("under"), false}, {b, true, std::nullopt, false}}, {15, 15}, std::nullopt},
        {"image button beneath a push button still takes it",
         {{a, true, act("image"), true}, {b, true, act("button"), false}}, {15, 15}, act("image")},
        {"first exclusive wins among exclusives", {{a, true, act("first"), true}, {b, true, act("second"), true}},
         {15, 15}, act("first")},
        {"disabled exclusive falls through", {{a, false, act("image"), true}, {b, true, act("button"), false}},
         {15, 15}, act("button")},
        {"no widget under the point", {{a, true, act("a"), false}}, {50, 50}, std::nullopt},
        {"right edge of the panel is outside", {{Rect{0, 0, 500, 500}, true, act("all"), false}}, {100, 20},
         std::nullopt},
        {"bottom edge of the panel is outside", {{Rect{0, 0, 500, 500}, true, act("all"), false}}, {20, 100},
         std::nullopt},
        {"last pixel inside", {{Rect{0, 0, 500, 500}, true, act("all"), false}}, {99, 99}, act("all")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ModalPanel p({0, 0, 100, 100}, {});
        for (const W& w : r.widgets) p.emplace<ProbeWidget>(w.rect, w.enabled, w.action, w.exclusive);
        EXPECT_EQ(p.click(r.at.x, r.at.y), r.expected);
    }
}

// A dialog that answers a click on a button it disabled asks for the widget
// hit with disabled ones counted: the same order and the same panel edge as a click.
TEST(ModalPanel, TheWidgetHitCountingDisabledOnesKeepsTheClickOrder) {
    struct W {
        Rect rect;
        bool enabled;
        const char* name;
        bool exclusive;
    };
    struct Row {
        const char* what;
        std::vector<W> widgets;
        Point at;
        const char* expected;  // nullptr: none
    };
    const Rect a{10, 10, 20, 20}, b{5, 5, 20, 20}, beyond{-100, -100, 1000, 1000};
    const Row rows[] = {
        {"a disabled widget is hit", {{a, false, "disabled", false}}, {15, 15}, "disabled"},
        {"a later widget over it wins", {{a, false, "disabled", false}, {b, true, "top", false}}, {15, 15}, "top"},
        {"an exclusive one beneath wins", {{a, true, "image", true}, {b, false, "disabled", false}}, {15, 15},
         "image"},
        {"outside the panel nothing is hit", {{beyond, false, "disabled", false}}, {150, 20}, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ModalPanel p({0, 0, 100, 100}, {});
        for (const W& w : r.widgets) p.emplace<ProbeWidget>(w.rect, w.enabled, act(w.name), w.exclusive);
        // Hit::disabled_too lets disabled widgets count as hits while keeping the click's order
        // and the panel bound; beyond covers (150,20), but the panel does not.
        const ModalWidget* hit = p.widget_at(r.at.x, r.at.y, ModalPanel::Hit::disabled_too);
        if (!r.expected) {
            EXPECT_EQ(hit, nullptr);
            continue;
        }
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->action, act(r.expected));
        // Counted only on request: a click passes the disabled widget over.
        if (!hit->enabled) {
            // Without the flag the same point finds nothing, since the only widget there is
            // disabled.
            EXPECT_EQ(p.widget_at(r.at.x, r.at.y), nullptr);
        }
    }
}

// The panel spans 10..59, so (5,20) is rejected before any contains call even though the widget
// covers it; the corner (10,10) is inside.
TEST(ModalPanel, ClickOutsideThePanelAsksNoWidget) {
    ModalPanel p({10, 10, 50, 50}, {});
    auto& w = p.emplace<ProbeWidget>(Rect{-100, -100, 1000, 1000}, true, act("x"));
    EXPECT_EQ(p.click(5, 20), std::nullopt);
    EXPECT_EQ(w.contains_calls, 0);
    EXPECT_EQ(p.click(10, 10), act("x"));
}

// For {10,10,20,20} contains covers [10,30) on both axes, and a zero or negative width contains
// nothing; get_action is empty when the widget is disabled or has no action.
TEST(WidgetBase, ContainsIsHalfOpenAndActionsFollowEnabled) {
    ProbeWidget w({10, 10, 20, 20}, true, act("go"));
    EXPECT_TRUE(w.contains(29, 29));
    EXPECT_TRUE(w.contains(10, 10));
    EXPECT_FALSE(w.contains(30, 10));
    EXPECT_FALSE(w.contains(10, 30));
    EXPECT_FALSE(ProbeWidget({0, 0, 0, 5}, true, act("go")).contains(0, 0));
    EXPECT_FALSE(ProbeWidget({0, 0, -3, 5}, true, act("go")).contains(-1, 0));
    EXPECT_EQ(w.get_action(), act("go"));
    EXPECT_EQ(ProbeWidget({0, 0, 5, 5}, false, act("go")).get_action(), std::nullopt);
    EXPECT_EQ(ProbeWidget({0, 0, 5, 5}, true, std::nullopt).get_action(), std::nullopt);
    // An action without a payload equals one with a monostate payload, and payloads, ActionTuple
    // items included, compare by value.
    EXPECT_EQ(WidgetAction(CommonAction::close_modal), WidgetAction(CommonAction::close_modal, std::monostate{}));
    EXPECT_NE(WidgetAction(CommonAction::open_url, "a"), WidgetAction(CommonAction::open_url, "b"));
    EXPECT_EQ(WidgetAction(ProbeAction::probe, ActionTuple{{std::string("gc_dz"), std::int64_t{1}}}),
              WidgetAction(ProbeAction::probe, ActionTuple{{std::string("gc_dz"), std::int64_t{1}}}));
    // The same value in two enums is two actions.
    EXPECT_NE(WidgetAction(CommonAction::open_url), WidgetAction(ProbeAction::probe));
    // as<E> yields the enumerator only when the action's enum is E.
    EXPECT_EQ(WidgetAction(ProbeAction::probe).as<ProbeAction>(), ProbeAction::probe);
    EXPECT_FALSE(WidgetAction(ProbeAction::probe).as<CommonAction>());
}

}  // namespace
}  // namespace korvi::ui
