// The window's size authority on its own: every transition from every state it
// can be in, and the sequences the window manager sends for a maximise, a
// fullscreen, a restore and a refused size.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "window/size_authority.h"

namespace korvi::window {
namespace {

using Save = SizeEffects::Save;

const WmState none{};
const WmState maximised{true, true, false};
const WmState vertical{false, true, false};
const WmState fullscreen{false, false, true};
// A 1024 x 600 screen framed as openbox frames a window.
const ScreenArea screen{WinSize{1024, 600}, Borders{20, 1, 5, 1}};

SizeEffects asks(WinSize s) {
    SizeEffects e;
    e.ask = s;
    return e;
}
SizeEffects shows(WinSize s, bool unsave = false) {
    SizeEffects e;
    e.show = s;
    e.unsave = unsave;
    return e;
}
SizeEffects saves(Save how) {
    SizeEffects e;
    e.save = how;
    return e;
}
SizeEffects unsaves() {
    SizeEffects e;
    e.unsave = true;
    return e;
}
SizeEffects keeps_on_screen() {
    SizeEffects e;
    e.keep_on_screen = true;
    return e;
}

std::string describe(const SizeEffects& e) {
    auto size = [](const std::optional<WinSize>& s) {
        return s ? std::to_string(s->first) + "x" + std::to_string(s->second) : std::string("-");
    };
    return "ask " + size(e.ask) + " show " + size(e.show) + " save " + std::to_string(static_cast<int>(e.save)) +
           " unsave " + std::to_string(e.unsave) + " keep " + std::to_string(e.keep_on_screen);
}

using Step = std::function<SizeEffects(SizeAuthority&)>;

// Each state the window can be in, reached from a window of its own 766 x 575.
struct State {
    const char* name;
    std::vector<Step> reach;
};
const State states[] = {
    {"free", {}},
    {"free, a user size saved this pump", {[](SizeAuthority& a) { return a.resized({700, 500}, none); }}},
    {"free, a user size saved in an earlier pump",
     {[](SizeAuthority& a) { return a.resized({700, 500}, none); },
      [](SizeAuthority& a) { return a.state_changed(none, screen); }}},
    {"maximised",
     {[](SizeAuthority& a) { return a.state_changed(maximised, screen); },
      [](SizeAuthority& a) { return a.resized({1024, 581}, maximised); }}},
    {"maximised vertically",
     {[](SizeAuthority& a) { return a.state_changed(vertical, screen); },
      [](SizeAuthority& a) { return a.resized({766, 581}, vertical); }}},
    {"fullscreen",
     {[](SizeAuthority& a) { return a.state_changed(fullscreen, screen); },
      [](SizeAuthority& a) { return a.resized({1024, 600}, fullscreen); }}},
    {"held at its size against ours",
     {[](SizeAuthority& a) { return a.our_size({900, 500}, none); },
      [](SizeAuthority& a) { return a.answered({900, 500}, {766, 575}, {766, 575}); }}},
};

struct Expect {
    SizeEffects effects;
    WinSize own;
    WinSize shown;
    bool imposed;
};

struct Transition {
    const char* name;
    Step step;
    Expect from[std::size(states)];  // in the order of `states`
};

TEST(SizeAuthority, EveryTransitionFromEveryState) {
    const WinSize start{766, 575};
    const Transition transitions[] = {
        {"a size of ours",
         [](SizeAuthority& a) { return a.our_size({640, 480}, none); },
         {{asks({640, 480}), {640, 480}, {766, 575}, false},
          {asks({640, 480}), {640, 480}, {700, 500}, false},
          {asks({640, 480}), {640, 480}, {700, 500}, false},
          {{}, {640, 480}, {1024, 581}, true},
          {{}, {640, 480}, {766, 581}, true},
          {{}, {640, 480}, {1024, 600}, true},
          // Asked again: a new size of ours, not an answer to the window manager.
          {asks({640, 480}), {640, 480}, {766, 575}, true}}},
        {"a size of ours while the window manager's state already reads maximised",
         [](SizeAuthority& a) { return a.our_size({640, 480}, maximised); },
         {{{}, {640, 480}, {766, 575}, false},
          {{}, {640, 480}, {700, 500}, false},
          {{}, {640, 480}, {700, 500}, false},
          {{}, {640, 480}, {1024, 581}, true},
          {{}, {640, 480}, {766, 581}, true},
          {{}, {640, 480}, {1024, 600}, true},
          {{}, {640, 480}, {766, 575}, true}}},
        {"a size of ours the window shows already, asked only when other",
         [](SizeAuthority& a) { return a.our_size(a.shown(), none, SizeAuthority::Ask::when_other); },
         {{{}, {766, 575}, {766, 575}, false},
          {{}, {700, 500}, {700, 500}, false},
          {{}, {700, 500}, {700, 500}, false},
          {{}, {1024, 581}, {1024, 581}, true},
          {{}, {766, 581}, {766, 581}, true},
          {{}, {1024, 600}, {1024, 600}, true},
          {{}, {766, 575}, {766, 575}, true}}},
        {"a resize from outside",
         [](SizeAuthority& a) { return a.resized({700, 520}, none); },
         {{saves(Save::anew), {700, 520}, {700, 520}, false},
          {saves(Save::more), {700, 520}, {700, 520}, false},
          {saves(Save::anew), {700, 520}, {700, 520}, false},
          // On the way back from an imposed state: still the window manager's.
          {{}, {766, 575}, {700, 520}, true},
          {{}, {766, 575}, {700, 520}, true},
          {{}, {766, 575}, {700, 520}, true},
          // The held size changed: nothing saved, no longer held.
          {{}, {900, 500}, {700, 520}, false}}},
        {"a resize while the state reads vertically maximised",
         [](SizeAuthority& a) { return a.resized({700, 581}, vertical); },
         {{{}, {766, 575}, {700, 581}, false},
          {{}, {700, 500}, {700, 581}, false},
          {{}, {700, 500}, {700, 581}, false},
          {{}, {766, 575}, {700, 581}, true},
          {{}, {766, 575}, {700, 581}, true},
          {{}, {766, 575}, {700, 581}, true},
          {{}, {900, 500}, {700, 581}, false}}},
        {"a state check that finds nothing imposed",
         [](SizeAuthority& a) { return a.state_changed(none, screen); },
         {{{}, {766, 575}, {766, 575}, false},
          {{}, {700, 500}, {700, 500}, false},
          {{}, {700, 500}, {700, 500}, false},
          // Restored: the own size comes back, fitted.
          {asks({766, 575}), {766, 575}, {1024, 581}, false},
          {asks({766, 575}), {766, 575}, {766, 581}, false},
          {asks({766, 575}), {766, 575}, {1024, 600}, false},
          {{}, {900, 500}, {766, 575}, true}}},
        {"a state check that finds the window maximised",
         [](SizeAuthority& a) { return a.state_changed(maximised, screen); },
         {{{}, {766, 575}, {766, 575}, true},
          // The resize of this pump was the maximise's.
          {unsaves(), {766, 575}, {700, 500}, true},
          {{}, {700, 500}, {700, 500}, true},
          {{}, {766, 575}, {1024, 581}, true},
          {{}, {766, 575}, {766, 581}, true},
          {{}, {766, 575}, {1024, 600}, true},
          {{}, {900, 500}, {766, 575}, true}}},
        {"a state check that finds the window maximised vertically",
         [](SizeAuthority& a) { return a.state_changed(vertical, screen); },
         {{{}, {766, 575}, {766, 575}, true},
          {unsaves(), {766, 575}, {700, 500}, true},
          {{}, {700, 500}, {700, 500}, true},
          {{}, {766, 575}, {1024, 581}, true},
          {{}, {766, 575}, {766, 581}, true},
          {{}, {766, 575}, {1024, 600}, true},
          {{}, {900, 500}, {766, 575}, true}}},
        {"the answer: the size asked",
         [](SizeAuthority& a) { return a.answered({640, 480}, {640, 480}, {766, 575}); },
         {{{}, {766, 575}, {640, 480}, false},
          {{}, {700, 500}, {640, 480}, false},
          {{}, {700, 500}, {640, 480}, false},
          {{}, {766, 575}, {640, 480}, true},
          {{}, {766, 575}, {640, 480}, true},
          {{}, {766, 575}, {640, 480}, true},
          {{}, {900, 500}, {640, 480}, false}}},
        {"the answer: another size the window manager chose",
         [](SizeAuthority& a) { return a.answered({640, 480}, {600, 450}, {766, 575}); },
         {{shows({600, 450}), {766, 575}, {600, 450}, false},
          {shows({600, 450}), {700, 500}, {600, 450}, false},
          {shows({600, 450}), {700, 500}, {600, 450}, false},
          {shows({600, 450}), {766, 575}, {600, 450}, true},
          {shows({600, 450}), {766, 575}, {600, 450}, true},
          {shows({600, 450}), {766, 575}, {600, 450}, true},
          {shows({600, 450}), {900, 500}, {600, 450}, false}}},
        {"the answer: refused, the window kept its size",
         [](SizeAuthority& a) { return a.answered({640, 480}, {766, 575}, {766, 575}); },
         {{shows({766, 575}), {766, 575}, {766, 575}, true},
          // What was saved as the user's was the window manager's after all.
          {shows({766, 575}, true), {766, 575}, {766, 575}, true},
          {shows({766, 575}, true), {766, 575}, {766, 575}, true},
          {shows({766, 575}), {766, 575}, {766, 575}, true},
          {shows({766, 575}), {766, 575}, {766, 575}, true},
          {shows({766, 575}), {766, 575}, {766, 575}, true},
          {shows({766, 575}), {900, 500}, {766, 575}, true}}},
    };
    for (const Transition& t : transitions) {
        for (std::size_t i = 0; i < std::size(states); ++i) {
            SCOPED_TRACE(std::string(t.name) + ", from " + states[i].name);
            SizeAuthority a(start);
            for (const Step& s : states[i].reach) s(a);
            const SizeEffects got = t.step(a);
            const Expect& want = t.from[i];
            EXPECT_EQ(got, want.effects) << describe(got) << " against " << describe(want.effects);
            EXPECT_EQ(a.own(), want.own);
            EXPECT_EQ(a.shown(), want.shown);
            EXPECT_EQ(a.imposed(), want.imposed);
        }
    }
}

// Whole sequences as the window manager sends them, from a window of its own
// 766 x 575 on a 1024 x 600 screen: the rows of the window-state acceptance
// test, a restore at another aspect ratio, the fault rows, and refusals.
TEST(SizeAuthority, SequencesFromTheWindowManager) {
    struct Call {
        Step step;
        SizeEffects effects;
    };
    struct Case {
        const char* name;
        std::vector<Call> calls;
        WinSize own;
        WinSize shown;
    };
    const Case cases[] = {
        {"maximised, restored to the size it had",
         {{[](SizeAuthority& a) { return a.resized({1024, 581}, maximised); }, {}},
          {[](SizeAuthority& a) { return a.state_changed(maximised, screen); }, {}},
          {[](SizeAuthority& a) { return a.resized({766, 575}, none); }, {}},
          {[](SizeAuthority& a) { return a.state_changed(none, screen); }, keeps_on_screen()}},
         {766, 575},
         {766, 575}},
        {"maximised, left at that size by the restore",
         {{[](SizeAuthority& a) { return a.resized({1024, 581}, maximised); }, {}},
          {[](SizeAuthority& a) { return a.state_changed(maximised, screen); }, {}},
          {[](SizeAuthority& a) { return a.resized({1024, 581}, none); }, {}},
          {[](SizeAuthority& a) { return a.state_changed(none, screen); }, asks({766, 575})},
          {[](SizeAuthority& a) { return a.answered({766, 575}, {766, 575}, {1024, 581}); }, {}}},
         {766, 575},
         {766, 575}},
        {"maximised, restored at another aspect ratio",
         {{[](SizeAuthority& a) { return a.resized({1024, 581}, maximised); }, {}},
          {[](SizeAuthority& a) { return a.state_changed(maximised, screen); }, {}},
          {[](SizeAuthority& a) { return a.resized({900, 500}, none); }, {}},
          {[](SizeAuthority& a) { return a.state_changed(none, screen); }, asks({766, 575})}},
         {766, 575},
         {900, 500}},
        {"sizes arriving while maximised stay out of the own size",
         {{[](SizeAuthority& a) { return a.state_changed(maximised, screen); }, {}},
          {[](SizeAuthority& a) { return a.resized({1024, 581}, maximised); }, {}},
          {[](SizeAuthority& a) { return a.resized({1000, 500}, none); }, {}},
          {[](SizeAuthority& a) { return a.resized({900, 500}, maximised); }, {}},
          {[](SizeAuthority& a) { return a.state_changed(none, screen); }, asks({766, 575})}},
         {766, 575},
         {900, 500}},
        {"fullscreen, restored to the size it had",
         {{[](SizeAuthority& a) { return a.resized({1024, 600}, fullscreen); }, {}},
          {[](SizeAuthority& a) { return a.state_changed(fullscreen, screen); }, {}},
          {[](SizeAuthority& a) { return a.resized({766, 575}, none); }, {}},
          {[](SizeAuthority& a) { return a.state_changed(none, screen); }, keeps_on_screen()}},
         {766, 575},
         {766, 575}},
        // A fullscreen the state does not tell: taken for the user's, until the re-fit is refused.
        {"a fullscreen that refuses our size, then left",
         {{[](SizeAuthority& a) { return a.resized({1280, 800}, none); }, saves(Save::anew)},
          {[](SizeAuthority& a) { return a.state_changed(none, screen); }, {}},
          {[](SizeAuthority& a) { return a.our_size({766, 575}, none); }, asks({766, 575})},
          {[](SizeAuthority& a) { return a.answered({766, 575}, {1280, 800}, {1280, 800}); },
           shows({1280, 800}, true)},
          {[](SizeAuthority& a) { return a.our_size({766, 575}, none, SizeAuthority::Ask::when_other); },
           asks({766, 575})},
          {[](SizeAuthority& a) { return a.answered({766, 575}, {1280, 800}, {1280, 800}); }, shows({1280, 800})},
          {[](SizeAuthority& a) { return a.resized({800, 600}, none); }, {}},
          {[](SizeAuthority& a) { return a.state_changed(none, screen); }, asks({766, 575})}},
         {766, 575},
         {800, 600}},
        // The fault rows.
        {"a vertical maximise, then Reset Size: nothing asked, the held size shown",
         {{[](SizeAuthority& a) { return a.resized({766, 581}, vertical); }, {}},
          {[](SizeAuthority& a) { return a.state_changed(vertical, screen); }, {}},
          {[](SizeAuthority& a) { return a.our_size({360, 360}, vertical); }, {}}},
         {360, 360},
         {766, 581}},
        {"a maximise the window manager makes vertical first: no size saved",
         {{[](SizeAuthority& a) { return a.resized({766, 556}, vertical); }, {}},
          {[](SizeAuthority& a) { return a.state_changed(vertical, screen); }, {}},
          {[](SizeAuthority& a) { return a.resized({1024, 581}, maximised); }, {}},
          {[](SizeAuthority& a) { return a.state_changed(maximised, screen); }, {}},
          {[](SizeAuthority& a) { return a.resized({766, 556}, none); }, {}},
          {[](SizeAuthority& a) { return a.state_changed(none, screen); }, asks({766, 575})}},
         {766, 575},
         {766, 556}},
        {"a resize the maximise's state change follows within the pump is taken back",
         {{[](SizeAuthority& a) { return a.resized({766, 556}, none); }, saves(Save::anew)},
          {[](SizeAuthority& a) { return a.state_changed(maximised, screen); }, unsaves()}},
         {766, 575},
         {766, 556}},
        {"start-up held at 800 x 560 against the saved 500 x 400",
         {{[](SizeAuthority& a) { return a.our_size({500, 400}, none, SizeAuthority::Ask::when_other); },
           asks({500, 400})},
          {[](SizeAuthority& a) { return a.answered({500, 400}, {800, 560}, {800, 560}); }, shows({800, 560})}},
         {500, 400},
         {800, 560}},
        {"a Reset Size whose request is refused",
         {{[](SizeAuthority& a) { return a.our_size({360, 360}, none); }, asks({360, 360})},
          {[](SizeAuthority& a) { return a.answered({360, 360}, {766, 575}, {766, 575}); }, shows({766, 575})},
          {[](SizeAuthority& a) { return a.state_changed(none, screen); }, {}}},
         {360, 360},
         {766, 575}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SizeAuthority a({766, 575});
        int n = 0;
        for (const Call& call : c.calls) {
            SCOPED_TRACE("call " + std::to_string(++n));
            const SizeEffects got = call.step(a);
            EXPECT_EQ(got, call.effects) << describe(got) << " against " << describe(call.effects);
        }
        EXPECT_EQ(a.own(), c.own);
        EXPECT_EQ(a.shown(), c.shown);
    }
}

TEST(SizeAuthority, ResetSizeIsOfferedWhenTheWindowShowsOrComesBackAtAnotherSize) {
    SizeAuthority a({360, 360});
    EXPECT_FALSE(a.can_reset({360, 360}));
    EXPECT_TRUE(a.can_reset({361, 360}));
    EXPECT_TRUE(a.can_reset({360, 359}));
    a.state_changed(maximised, screen);
    a.resized({1024, 581}, maximised);
    EXPECT_TRUE(a.can_reset({360, 360}));  // shows another
    a.our_size({360, 360}, maximised);
    EXPECT_TRUE(a.can_reset({360, 360}));
    a.resized({360, 360}, maximised);
    EXPECT_FALSE(a.can_reset({360, 360}));
    a.our_size({500, 400}, maximised);
    EXPECT_TRUE(a.can_reset({360, 360}));  // comes back at another
}

}  // namespace
}  // namespace korvi::window
