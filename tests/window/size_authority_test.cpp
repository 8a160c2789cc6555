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
using PutBack = SizeEffects::PutBack;

// none has every flag clear: the state used wherever the window manager imposes nothing.
const WmState none{};
// maximised and vertical share the second flag and only maximised sets the first. fullscreen sets
// the third flag alone, so the three imposed states are told apart by these flags.
const WmState maximised{true, true, false};
const WmState vertical{false, true, false};
const WmState fullscreen{false, false, true};
// A 1024 x 600 screen framed as openbox frames a window.
const Borders openbox{20, 1, 5, 1};
const Borders maximised_frame{19, 0, 0, 0};  // openbox's frame of a maximised window
// The usable area is 1024 x 600 with openbox's borders. The 20 above and 5 below leave 575 rows,
// which is why 575 recurs as a fitted height. A maximised window under the 19 row frame gets 600 -
// 19 = 581 rows, hence 1024 x 581 and 766 x 581 in the tables.
const ScreenArea screen{WinSize{1024, 600}, openbox};
// The size the pair shown asks for, and the one it had saved before a user's resize.
const WinSize wanted{766, 575};
// Passed as the size saved before a resize. The put_back effects in the tables name it when the
// authority takes that resize back as not the user's.
const WinSize saved_before{500, 400};

// What a pump lets the authority read: the state `now`, the screen above with `frame`.
PumpReads reads(WmState now, Borders frame = openbox) {
    // Every reader returns a fixed value: the state now, the frame, the usable area of screen, and
    // wanted as the fourth. A pump therefore sees exactly what the case sets and nothing from a
    // real window.
    return {[now] { return now; }, [frame] { return frame; }, [] { return screen.usable; },
            [] { return std::optional<WinSize>(wanted); }};
}
// A pump with window events.
SizeEffects pumped(SizeAuthority& a, WmState now) { return a.after_pump(true, reads(now)); }

// Each of these helpers builds the only effects a step should have. Every other field keeps its
// default, so comparing whole structs also fails on any extra effect.
SizeEffects asks(WinSize s) {
    SizeEffects e;
    e.ask = s;
    return e;
}
// Asked, and what was drawn for the old size goes.
SizeEffects refits(WinSize s) {
    // refits is asks with redraw added, as expected when a restore or a taller frame changes the
    // size to ask for.
    SizeEffects e = asks(s);
    e.redraw = true;
    return e;
}
// A size the window shows that differs from the one asked. The optional put_back is added when a
// size saved as the user's turns out to have been the window manager's.
SizeEffects shows(WinSize s, std::optional<PutBack> put_back = std::nullopt) {
    SizeEffects e;
    e.show = s;
    e.put_back = put_back;
    return e;
}
SizeEffects saves(Save how) {
    SizeEffects e;
    e.save = how;
    return e;
}
// A put_back with nullopt means there was no earlier saved size to restore, as in the sequence
// whose taken-back resize had nothing saved before it.
SizeEffects puts_back(std::optional<WinSize> saved) {
    SizeEffects e;
    e.put_back = PutBack{saved};
    return e;
}
// Expected when a restore comes back at the own size: nothing is asked, only keep_on_screen is
// set.
SizeEffects keeps_on_screen() {
    SizeEffects e;
    e.keep_on_screen = true;
    return e;
}
// forget and redraw are always set. ask is nullopt in imposed states, where the tables show the
// size shown only at the restore.
SizeEffects forgets(std::optional<WinSize> ask) {
    SizeEffects e;
    e.forget = true;
    e.ask = ask;
    e.redraw = true;
    return e;
}

// Spells out every field, so a failed comparison prints both effects in full: "-" for no size,
// save as its integer, and each bool as 0 or 1.
std::string describe(const SizeEffects& e) {
    auto size = [](const std::optional<WinSize>& s) {
        return s ? std::to_string(s->w) + "x" + std::to_string(s->h) : std::string("-");
    };
    return "put back " + (e.put_back ? size(e.put_back->saved) : std::string("no")) + " forget " +
           std::to_string(e.forget) + " save " + std::to_string(static_cast<int>(e.save)) + " ask " + size(e.ask) +
           " show " + size(e.show) + " keep " + std::to_string(e.keep_on_screen) + " redraw " +
           std::to_string(e.redraw);
}

using Step = std::function<SizeEffects(SizeAuthority&)>;

// A window of its own 766 x 575, its pair shown on the screen above.
SizeAuthority framed_window() {
    // Made at wanted, then given a pair of the same size with no imposed state. Own and shown both
    // start at 766 x 575 and nothing is imposed, matching the free column of every transition.
    SizeAuthority a(wanted);
    a.new_pair(wanted, screen, none);
    return a;
}

// effects is what the transition returns. own, shown and imposed are read from the authority after
// that transition.
struct Expect {
    SizeEffects effects;
    WinSize own;
    WinSize shown;
    // In the starting values, imposed is true for the maximised, vertical, fullscreen and held
    // states and false for the three free ones.
    bool imposed;
};

// What a transition gives from each state the window can be in.
struct FromEach {
    // One expectation per entry of states, named alike. State picks its own entry through a
    // pointer to member.
    Expect free;
    Expect saved_this_pump;
    Expect saved_earlier;
    Expect maximised;
    Expect vertical;
    Expect fullscreen;
    Expect held;
};

// Each state, reached from framed_window().
struct State {
    const char* name;
    // Steps replayed on framed_window() to get into the state. Their effects are not checked here.
    std::vector<Step> reach;
    // The FromEach field that holds this state's expectation.
    Expect FromEach::*expect;
};
// Saved this pump is a 700 x 500 resize with no pump after it; saved earlier adds one pump. The
// imposed states pump first, so the resize that follows is read under that state. Held asks 900 x
// 500 and gets 766 x 575 kept, so own is 900 x 500 while 766 x 575 shows.
const State states[] = {
    {"free", {}, &FromEach::free},
    {"free, a user size saved this pump",
     {[](SizeAuthority& a) { return a.resized({700, 500}, none, saved_before); }},
     &FromEach::saved_this_pump},
    {"free, a user size saved in an earlier pump",
     {[](SizeAuthority& a) { return a.resized({700, 500}, none, saved_before); },
      [](SizeAuthority& a) { return pumped(a, none); }},
     &FromEach::saved_earlier},
    {"maximised",
     {[](SizeAuthority& a) { return pumped(a, maximised); },
      [](SizeAuthority& a) { return a.resized({1024, 581}, maximised, std::nullopt); }},
     &FromEach::maximised},
    {"maximised vertically",
     {[](SizeAuthority& a) { return pumped(a, vertical); },
      [](SizeAuthority& a) { return a.resized({766, 581}, vertical, std::nullopt); }},
     &FromEach::vertical},
    {"fullscreen",
     {[](SizeAuthority& a) { return pumped(a, fullscreen); },
      [](SizeAuthority& a) { return a.resized({1024, 600}, fullscreen, std::nullopt); }},
     &FromEach::fullscreen},
    {"held at its size against ours",
     {[](SizeAuthority& a) { return a.our_size({900, 500}, none); },
      [](SizeAuthority& a) { return a.answered({900, 500}, {766, 575}, {766, 575}); }},
     &FromEach::held},
};

// One step and its expectation from each of the seven states.
struct Transition {
    const char* name;
    Step step;
    FromEach from;
};

TEST(SizeAuthority, EveryTransitionFromEveryState) {
    // 15 transitions, each run from all 7 states: 105 checks of effects, own, shown and imposed.
    // For the new pair too big, openbox's frame leaves 575 rows, so 900 x 900 scales to 575 x 575.
    // From an imposed state the own size still changes, but nothing is asked.
    const Transition transitions[] = {
        {"a size of ours",
         [](SizeAuthority& a) { return a.our_size({640, 480}, none); },
         {.free = {asks({640, 480}), {640, 480}, {766, 575}, false},
          .saved_this_pump = {asks({640, 480}), {640, 480}, {700, 500}, false},
          .saved_earlier = {asks({640, 480}), {640, 480}, {700, 500}, false},
          .maximised = {{}, {640, 480}, {1024, 581}, true},
          .vertical = {{}, {640, 480}, {766, 581}, true},
          .fullscreen = {{}, {640, 480}, {1024, 600}, true},
          // Asked again: a new size of ours, not an answer to the window manager.
          .held = {asks({640, 480}), {640, 480}, {766, 575}, true}}},
        {"a size of ours while the window manager's state already reads maximised",
         [](SizeAuthority& a) { return a.our_size({640, 480}, maximised); },
         {.free = {{}, {640, 480}, {766, 575}, false},
          .saved_this_pump = {{}, {640, 480}, {700, 500}, false},
          .saved_earlier = {{}, {640, 480}, {700, 500}, false},
          .maximised = {{}, {640, 480}, {1024, 581}, true},
          .vertical = {{}, {640, 480}, {766, 581}, true},
          .fullscreen = {{}, {640, 480}, {1024, 600}, true},
          .held = {{}, {640, 480}, {766, 575}, true}}},
        {"a size of ours the window shows already, asked only when other",
         [](SizeAuthority& a) { return a.our_size(a.shown(), none, SizeAuthority::Ask::when_other); },
         {.free = {{}, {766, 575}, {766, 575}, false},
          .saved_this_pump = {{}, {700, 500}, {700, 500}, false},
          .saved_earlier = {{}, {700, 500}, {700, 500}, false},
          .maximised = {{}, {1024, 581}, {1024, 581}, true},
          .vertical = {{}, {766, 581}, {766, 581}, true},
          .fullscreen = {{}, {1024, 600}, {1024, 600}, true},
          .held = {{}, {766, 575}, {766, 575}, true}}},
        // 900 x 900 is too tall for the screen with its frame: shown at 575 x 575.
        {"a new pair too big for the screen",
         [](SizeAuthority& a) { return a.new_pair({900, 900}, screen, none); },
         {.free = {asks({575, 575}), {575, 575}, {766, 575}, false},
          .saved_this_pump = {asks({575, 575}), {575, 575}, {700, 500}, false},
          .saved_earlier = {asks({575, 575}), {575, 575}, {700, 500}, false},
          .maximised = {{}, {575, 575}, {1024, 581}, true},
          .vertical = {{}, {575, 575}, {766, 581}, true},
          .fullscreen = {{}, {575, 575}, {1024, 600}, true},
          .held = {asks({575, 575}), {575, 575}, {766, 575}, true}}},
        {"Reset Size to a native 360 x 360",
         [](SizeAuthority& a) { return a.reset({360, 360}, screen, none); },
         {.free = {forgets(WinSize{360, 360}), {360, 360}, {766, 575}, false},
          .saved_this_pump = {forgets(WinSize{360, 360}), {360, 360}, {700, 500}, false},
          .saved_earlier = {forgets(WinSize{360, 360}), {360, 360}, {700, 500}, false},
          // Forgotten now, shown at the restore.
          .maximised = {forgets(std::nullopt), {360, 360}, {1024, 581}, true},
          .vertical = {forgets(std::nullopt), {360, 360}, {766, 581}, true},
          .fullscreen = {forgets(std::nullopt), {360, 360}, {1024, 600}, true},
          .held = {forgets(WinSize{360, 360}), {360, 360}, {766, 575}, true}}},
        {"a resize from outside",
         [](SizeAuthority& a) { return a.resized({700, 520}, none, saved_before); },
         {.free = {saves(Save::anew), {700, 520}, {700, 520}, false},
          .saved_this_pump = {saves(Save::more), {700, 520}, {700, 520}, false},
          .saved_earlier = {saves(Save::anew), {700, 520}, {700, 520}, false},
          // On the way back from an imposed state: still the window manager's.
          .maximised = {{}, {766, 575}, {700, 520}, true},
          .vertical = {{}, {766, 575}, {700, 520}, true},
          .fullscreen = {{}, {766, 575}, {700, 520}, true},
          // The held size changed: nothing saved, no longer held.
          .held = {{}, {900, 500}, {700, 520}, false}}},
        {"a resize while the state reads vertically maximised",
         [](SizeAuthority& a) { return a.resized({700, 581}, vertical, saved_before); },
         {.free = {{}, {766, 575}, {700, 581}, false},
          .saved_this_pump = {{}, {700, 500}, {700, 581}, false},
          .saved_earlier = {{}, {700, 500}, {700, 581}, false},
          .maximised = {{}, {766, 575}, {700, 581}, true},
          .vertical = {{}, {766, 575}, {700, 581}, true},
          .fullscreen = {{}, {766, 575}, {700, 581}, true},
          .held = {{}, {900, 500}, {700, 581}, false}}},
        {"a pump with window events that finds nothing imposed",
         [](SizeAuthority& a) { return pumped(a, none); },
         {.free = {{}, {766, 575}, {766, 575}, false},
          .saved_this_pump = {{}, {700, 500}, {700, 500}, false},
          .saved_earlier = {{}, {700, 500}, {700, 500}, false},
          // Restored: the own size comes back, fitted.
          .maximised = {refits({766, 575}), {766, 575}, {1024, 581}, false},
          .vertical = {refits({766, 575}), {766, 575}, {766, 581}, false},
          .fullscreen = {refits({766, 575}), {766, 575}, {1024, 600}, false},
          .held = {{}, {900, 500}, {766, 575}, true}}},
        {"a pump with window events that finds the window maximised",
         [](SizeAuthority& a) { return pumped(a, maximised); },
         {.free = {{}, {766, 575}, {766, 575}, true},
          // The resize of this pump was the maximise's: what it replaced is saved again.
          .saved_this_pump = {puts_back(saved_before), {766, 575}, {700, 500}, true},
          .saved_earlier = {{}, {700, 500}, {700, 500}, true},
          .maximised = {{}, {766, 575}, {1024, 581}, true},
          .vertical = {{}, {766, 575}, {766, 581}, true},
          .fullscreen = {{}, {766, 575}, {1024, 600}, true},
          .held = {{}, {900, 500}, {766, 575}, true}}},
        {"a pump with window events that finds the window maximised vertically",
         [](SizeAuthority& a) { return pumped(a, vertical); },
         {.free = {{}, {766, 575}, {766, 575}, true},
          .saved_this_pump = {puts_back(saved_before), {766, 575}, {700, 500}, true},
          .saved_earlier = {{}, {700, 500}, {700, 500}, true},
          .maximised = {{}, {766, 575}, {1024, 581}, true},
          .vertical = {{}, {766, 575}, {766, 581}, true},
          .fullscreen = {{}, {766, 575}, {1024, 600}, true},
          .held = {{}, {900, 500}, {766, 575}, true}}},
        // The state is read only after window events.
        {"a pump without window events, while the state would read maximised",
         [](SizeAuthority& a) { return a.after_pump(false, reads(maximised)); },
         {.free = {{}, {766, 575}, {766, 575}, false},
          .saved_this_pump = {{}, {700, 500}, {700, 500}, false},
          .saved_earlier = {{}, {700, 500}, {700, 500}, false},
          .maximised = {{}, {766, 575}, {1024, 581}, true},
          .vertical = {{}, {766, 575}, {766, 581}, true},
          .fullscreen = {{}, {766, 575}, {1024, 600}, true},
          .held = {{}, {900, 500}, {766, 575}, true}}},
        // A title bar of 40: 555 rows are left, and 766 x 575 is fitted to 739 x 555.
        {"a pump that brings a taller frame",
         [](SizeAuthority& a) { return a.after_pump(false, reads(none, Borders{40, 1, 5, 1})); },
         {.free = {refits({739, 555}), {739, 555}, {766, 575}, false},
          // Still fits with it: kept, size and place.
          .saved_this_pump = {{}, {700, 500}, {700, 500}, false},
          .saved_earlier = {{}, {700, 500}, {700, 500}, false},
          // A maximised or fullscreen window has the frame the window manager gives it.
          .maximised = {{}, {766, 575}, {1024, 581}, true},
          .vertical = {{}, {766, 575}, {766, 581}, true},
          .fullscreen = {{}, {766, 575}, {1024, 600}, true},
          .held = {{}, {900, 500}, {766, 575}, true}}},
        {"the answer: the size asked",
         [](SizeAuthority& a) { return a.answered({640, 480}, {640, 480}, {766, 575}); },
         {.free = {{}, {766, 575}, {640, 480}, false},
          .saved_this_pump = {{}, {700, 500}, {640, 480}, false},
          .saved_earlier = {{}, {700, 500}, {640, 480}, false},
          .maximised = {{}, {766, 575}, {640, 480}, true},
          .vertical = {{}, {766, 575}, {640, 480}, true},
          .fullscreen = {{}, {766, 575}, {640, 480}, true},
          .held = {{}, {900, 500}, {640, 480}, false}}},
        {"the answer: another size the window manager chose",
         [](SizeAuthority& a) { return a.answered({640, 480}, {600, 450}, {766, 575}); },
         {.free = {shows({600, 450}), {766, 575}, {600, 450}, false},
          .saved_this_pump = {shows({600, 450}), {700, 500}, {600, 450}, false},
          .saved_earlier = {shows({600, 450}), {700, 500}, {600, 450}, false},
          .maximised = {shows({600, 450}), {766, 575}, {600, 450}, true},
          .vertical = {shows({600, 450}), {766, 575}, {600, 450}, true},
          .fullscreen = {shows({600, 450}), {766, 575}, {600, 450}, true},
          .held = {shows({600, 450}), {900, 500}, {600, 450}, false}}},
        {"the answer: refused, the window kept its size",
         [](SizeAuthority& a) { return a.answered({640, 480}, {766, 575}, {766, 575}); },
         {.free = {shows({766, 575}), {766, 575}, {766, 575}, true},
          // What was saved as the user's was the window manager's after all.
          .saved_this_pump = {shows({766, 575}, PutBack{saved_before}), {766, 575}, {766, 575}, true},
          .saved_earlier = {shows({766, 575}, PutBack{saved_before}), {766, 575}, {766, 575}, true},
          .maximised = {shows({766, 575}), {766, 575}, {766, 575}, true},
          .vertical = {shows({766, 575}), {766, 575}, {766, 575}, true},
          .fullscreen = {shows({766, 575}), {766, 575}, {766, 575}, true},
          .held = {shows({766, 575}), {900, 500}, {766, 575}, true}}},
    };
    for (const Transition& t : transitions) {
        for (const State& state : states) {
            SCOPED_TRACE(std::string(t.name) + ", from " + state.name);
            // A fresh authority for each pair, so no pair sees state that another pair left
            // behind.
            SizeAuthority a = framed_window();
            // The effects of the reach steps are dropped; only the transition's effects are
            // compared.
            for (const Step& s : state.reach) s(a);
            const SizeEffects got = t.step(a);
            // Selects, through the pointer to member, this state's Expect from the transition's
            // table row.
            const Expect& want = t.from.*state.expect;
            // describe() adds both sides spelled out field by field to the failure message.
            EXPECT_EQ(got, want.effects) << describe(got) << " against " << describe(want.effects);
            // own, shown and imposed are checked even when the effects match, since a transition
            // can leave state behind with no effect, as with a resize while held.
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
    // One call and the effects it must return. Empty effects mean the call asks, shows, saves and
    // redraws nothing.
    struct Call {
        Step step;
        SizeEffects effects;
    };
    // own and shown are checked only after the last call of the case.
    struct Case {
        const char* name;
        std::vector<Call> calls;
        WinSize own;
        WinSize shown;
    };
    // Each case starts from framed_window(): 766 x 575 own and shown, on the 1024 x 600 screen
    // with openbox's frame. The maximised sizes of 1024 x 581 follow from the 19 row maximised
    // frame.
    const Case cases[] = {
        {"maximised, restored to the size it had",
         {{[](SizeAuthority& a) { return a.resized({1024, 581}, maximised, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, maximised); }, {}},
          {[](SizeAuthority& a) { return a.resized({766, 575}, none, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, none); }, keeps_on_screen()}},
         {766, 575},
         {766, 575}},
        {"maximised, left at that size by the restore",
         {{[](SizeAuthority& a) { return a.resized({1024, 581}, maximised, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, maximised); }, {}},
          {[](SizeAuthority& a) { return a.resized({1024, 581}, none, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, none); }, refits({766, 575})},
          {[](SizeAuthority& a) { return a.answered({766, 575}, {766, 575}, {1024, 581}); }, {}}},
         {766, 575},
         {766, 575}},
        {"maximised, restored at another aspect ratio",
         {{[](SizeAuthority& a) { return a.resized({1024, 581}, maximised, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, maximised); }, {}},
          {[](SizeAuthority& a) { return a.resized({900, 500}, none, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, none); }, refits({766, 575})}},
         {766, 575},
         {900, 500}},
        {"sizes arriving while maximised stay out of the own size",
         {{[](SizeAuthority& a) { return pumped(a, maximised); }, {}},
          {[](SizeAuthority& a) { return a.resized({1024, 581}, maximised, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return a.resized({1000, 500}, none, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return a.resized({900, 500}, maximised, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, none); }, refits({766, 575})}},
         {766, 575},
         {900, 500}},
        {"fullscreen, restored to the size it had",
         {{[](SizeAuthority& a) { return a.resized({1024, 600}, fullscreen, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, fullscreen); }, {}},
          {[](SizeAuthority& a) { return a.resized({766, 575}, none, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, none); }, keeps_on_screen()}},
         {766, 575},
         {766, 575}},
        // A fullscreen the state does not tell: taken for the user's, until the re-fit is refused.
        {"a fullscreen that refuses our size, then left",
         {{[](SizeAuthority& a) { return a.resized({1280, 800}, none, std::nullopt); }, saves(Save::anew)},
          {[](SizeAuthority& a) { return pumped(a, none); }, {}},
          {[](SizeAuthority& a) { return a.our_size({766, 575}, none); }, asks({766, 575})},
          {[](SizeAuthority& a) { return a.answered({766, 575}, {1280, 800}, {1280, 800}); },
           shows({1280, 800}, PutBack{std::nullopt})},
          {[](SizeAuthority& a) { return a.our_size({766, 575}, none, SizeAuthority::Ask::when_other); },
           asks({766, 575})},
          {[](SizeAuthority& a) { return a.answered({766, 575}, {1280, 800}, {1280, 800}); }, shows({1280, 800})},
          {[](SizeAuthority& a) { return a.resized({800, 600}, none, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, none); }, refits({766, 575})}},
         {766, 575},
         {800, 600}},
        // The fault rows.
        {"a vertical maximise, then Reset Size: nothing asked, the held size shown",
         {{[](SizeAuthority& a) { return a.resized({766, 581}, vertical, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, vertical); }, {}},
          {[](SizeAuthority& a) { return a.our_size({360, 360}, vertical); }, {}}},
         {360, 360},
         {766, 581}},
        {"a maximise the window manager makes vertical first: no size saved",
         {{[](SizeAuthority& a) { return a.resized({766, 556}, vertical, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, vertical); }, {}},
          {[](SizeAuthority& a) { return a.resized({1024, 581}, maximised, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, maximised); }, {}},
          {[](SizeAuthority& a) { return a.resized({766, 556}, none, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, none); }, refits({766, 575})}},
         {766, 575},
         {766, 556}},
        {"a resize the maximise's state change follows within the pump is taken back",
         {{[](SizeAuthority& a) { return a.resized({766, 556}, none, std::nullopt); }, saves(Save::anew)},
          {[](SizeAuthority& a) { return pumped(a, maximised); }, puts_back(std::nullopt)}},
         {766, 575},
         {766, 556}},
        {"a resize taken back puts back the size saved before it",
         {{[](SizeAuthority& a) { return a.resized({766, 556}, none, WinSize{450, 450}); }, saves(Save::anew)},
          {[](SizeAuthority& a) { return a.resized({766, 540}, none, WinSize{766, 556}); }, saves(Save::more)},
          {[](SizeAuthority& a) { return pumped(a, maximised); }, puts_back(WinSize{450, 450})}},
         {766, 575},
         {766, 540}},
        {"start-up held at 800 x 560 against the saved 500 x 400",
         {{[](SizeAuthority& a) { return a.our_size({500, 400}, none, SizeAuthority::Ask::when_other); },
           asks({500, 400})},
          {[](SizeAuthority& a) { return a.answered({500, 400}, {800, 560}, {800, 560}); }, shows({800, 560})}},
         {500, 400},
         {800, 560}},
        {"Reset Size to the size a held window shows: asked, and the next drag is the user's",
         {{[](SizeAuthority& a) { return a.our_size({900, 500}, none); }, asks({900, 500})},
          {[](SizeAuthority& a) { return a.answered({900, 500}, {766, 575}, {766, 575}); }, shows({766, 575})},
          {[](SizeAuthority& a) { return a.reset({766, 575}, screen, none); }, forgets(WinSize{766, 575})},
          {[](SizeAuthority& a) { return a.answered({766, 575}, {766, 575}, {766, 575}); }, {}},
          {[](SizeAuthority& a) { return a.resized({700, 500}, none, std::nullopt); }, saves(Save::anew)}},
         {700, 500},
         {700, 500}},
        // 1000 x 590 fits the bare screen, not with the frame: the pair's 766 x 575 is asked.
        {"the frame arrives once the window is shown: fitted with it, once",
         {{[](SizeAuthority& a) { return a.new_pair({1000, 590}, {screen.usable, {}}, none); }, asks({1000, 590})},
          {[](SizeAuthority& a) { return a.answered({1000, 590}, {1000, 590}, {766, 575}); }, {}},
          {[](SizeAuthority& a) { return a.after_pump(true, reads(none)); }, refits({766, 575})},
          {[](SizeAuthority& a) { return a.after_pump(false, reads(none)); }, {}}},
         {766, 575},
         {1000, 590}},
        // The window manager's first configure, at the creation size, after our request.
        {"start-up: the creation size coming back after the pair's size was given",
         {{[](SizeAuthority& a) { return a.new_pair({640, 480}, screen, none); }, asks({640, 480})},
          {[](SizeAuthority& a) { return a.answered({640, 480}, {640, 480}, {766, 575}); }, {}},
          {[](SizeAuthority& a) { return a.resized({766, 575}, none, std::nullopt); }, asks({640, 480})},
          {[](SizeAuthority& a) { return a.answered({640, 480}, {640, 480}, {640, 480}); }, {}},
          {[](SizeAuthority& a) { return pumped(a, none); }, {}},
          // Then the user's.
          {[](SizeAuthority& a) { return a.resized({700, 500}, none, std::nullopt); }, saves(Save::anew)}},
         {700, 500},
         {700, 500}},
        // Only the first resize can be that late word: the second is the user's.
        {"the creation size coming back twice: asked again once, then saved",
         {{[](SizeAuthority& a) { return a.our_size({640, 480}, none); }, asks({640, 480})},
          {[](SizeAuthority& a) { return a.answered({640, 480}, {640, 480}, {766, 575}); }, {}},
          {[](SizeAuthority& a) { return a.resized({766, 575}, none, std::nullopt); }, asks({640, 480})},
          {[](SizeAuthority& a) { return a.answered({640, 480}, {640, 480}, {766, 575}); }, {}},
          {[](SizeAuthority& a) { return a.resized({766, 575}, none, std::nullopt); }, saves(Save::anew)},
          {[](SizeAuthority& a) { return pumped(a, none); }, {}},
          {[](SizeAuthority& a) { return a.resized({700, 500}, none, std::nullopt); }, saves(Save::anew)},
          {[](SizeAuthority& a) { return pumped(a, none); }, {}}},
         {700, 500},
         {700, 500}},
        {"the creation size kept against our size asked again: shown, not held, the next resize saved",
         {{[](SizeAuthority& a) { return a.new_pair({640, 480}, screen, none); }, asks({640, 480})},
          {[](SizeAuthority& a) { return a.answered({640, 480}, {640, 480}, {766, 575}); }, {}},
          {[](SizeAuthority& a) { return a.resized({766, 575}, none, std::nullopt); }, asks({640, 480})},
          {[](SizeAuthority& a) { return a.answered({640, 480}, {766, 575}, {766, 575}); }, shows({766, 575})},
          {[](SizeAuthority& a) { return pumped(a, none); }, {}},
          {[](SizeAuthority& a) { return a.resized({700, 500}, none, std::nullopt); }, saves(Save::anew)},
          {[](SizeAuthority& a) { return pumped(a, none); }, {}}},
         {700, 500},
         {700, 500}},
        // Made maximised: the first resize is the window manager's, so none
        // after it is its late word on the creation size.
        {"made maximised, restored, a size of ours, then the user's to the creation size: saved",
         {{[](SizeAuthority& a) { return a.resized({1024, 581}, maximised, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, maximised); }, {}},
          {[](SizeAuthority& a) { return a.resized({766, 575}, none, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, none); }, keeps_on_screen()},
          {[](SizeAuthority& a) { return a.our_size({640, 480}, none); }, asks({640, 480})},
          {[](SizeAuthority& a) { return a.answered({640, 480}, {640, 480}, {766, 575}); }, {}},
          {[](SizeAuthority& a) { return pumped(a, none); }, {}},
          {[](SizeAuthority& a) { return a.resized({766, 575}, none, std::nullopt); }, saves(Save::anew)}},
         {766, 575},
         {766, 575}},
        // Asked again once: a later refusal, of the restore's request, is a hold
        // like any other, and the window manager's next size is not the user's.
        {"asked again after the creation size, then a restore held: the next resize not saved",
         {{[](SizeAuthority& a) { return a.our_size({640, 480}, none); }, asks({640, 480})},
          {[](SizeAuthority& a) { return a.answered({640, 480}, {640, 480}, {766, 575}); }, {}},
          {[](SizeAuthority& a) { return a.resized({766, 575}, none, std::nullopt); }, asks({640, 480})},
          {[](SizeAuthority& a) { return a.answered({640, 480}, {640, 480}, {766, 575}); }, {}},
          {[](SizeAuthority& a) { return pumped(a, none); }, {}},
          {[](SizeAuthority& a) { return a.resized({1024, 581}, maximised, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, maximised); }, {}},
          {[](SizeAuthority& a) { return a.resized({1024, 581}, none, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, none); }, refits({640, 480})},
          {[](SizeAuthority& a) { return a.answered({640, 480}, {1024, 581}, {1024, 581}); }, shows({1024, 581})},
          {[](SizeAuthority& a) { return a.resized({1000, 570}, none, std::nullopt); }, {}}},
         {640, 480},
         {1000, 570}},
        // A skin of 360 x 360 in a window made at 766 x 575; xdotool's one-step
        // resizes, with no window manager. Each is the user's, also the one back
        // to the size the window had before Reset Size.
        {"a resize, Reset Size, the same resize again, another: each saved",
         {{[](SizeAuthority& a) { return a.new_pair({360, 360}, screen, none); }, asks({360, 360})},
          {[](SizeAuthority& a) { return a.answered({360, 360}, {360, 360}, {766, 575}); }, {}},
          {[](SizeAuthority& a) { return pumped(a, none); }, {}},
          {[](SizeAuthority& a) { return a.resized({450, 450}, none, std::nullopt); }, saves(Save::anew)},
          {[](SizeAuthority& a) { return pumped(a, none); }, {}},
          {[](SizeAuthority& a) { return a.reset({360, 360}, screen, none); }, forgets(WinSize{360, 360})},
          {[](SizeAuthority& a) { return a.answered({360, 360}, {360, 360}, {450, 450}); }, {}},
          {[](SizeAuthority& a) { return pumped(a, none); }, {}},
          {[](SizeAuthority& a) { return a.resized({450, 450}, none, std::nullopt); }, saves(Save::anew)},
          {[](SizeAuthority& a) { return pumped(a, none); }, {}},
          {[](SizeAuthority& a) { return a.resized({500, 420}, none, WinSize{450, 450}); }, saves(Save::anew)},
          {[](SizeAuthority& a) { return pumped(a, none); }, {}}},
         {500, 420},
         {500, 420}},
        // The same back to the creation size: the first resize is taken for the
        // window manager's late word, every one after it is the user's.
        {"a resize, Reset Size, then one to the creation size: saved",
         {{[](SizeAuthority& a) { return a.new_pair({360, 360}, screen, none); }, asks({360, 360})},
          {[](SizeAuthority& a) { return a.answered({360, 360}, {360, 360}, {766, 575}); }, {}},
          {[](SizeAuthority& a) { return a.resized({450, 450}, none, std::nullopt); }, saves(Save::anew)},
          {[](SizeAuthority& a) { return pumped(a, none); }, {}},
          {[](SizeAuthority& a) { return a.reset({360, 360}, screen, none); }, forgets(WinSize{360, 360})},
          {[](SizeAuthority& a) { return a.answered({360, 360}, {360, 360}, {450, 450}); }, {}},
          {[](SizeAuthority& a) { return a.resized({766, 575}, none, std::nullopt); }, saves(Save::anew)},
          {[](SizeAuthority& a) { return pumped(a, none); }, {}}},
         {766, 575},
         {766, 575}},
        {"another resize first: the size before our request is then the user's",
         {{[](SizeAuthority& a) { return a.our_size({640, 480}, none); }, asks({640, 480})},
          {[](SizeAuthority& a) { return a.answered({640, 480}, {640, 480}, {766, 575}); }, {}},
          {[](SizeAuthority& a) { return a.resized({700, 500}, none, std::nullopt); }, saves(Save::anew)},
          {[](SizeAuthority& a) { return a.resized({766, 575}, none, std::nullopt); }, saves(Save::more)}},
         {766, 575},
         {766, 575}},
        // openbox under load: the restore read before its frame, the maximised one read with it.
        {"restored to the size it had, the frame told a pump late: placed again with it",
         {{[](SizeAuthority& a) { return a.resized({1024, 581}, maximised, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, maximised); }, {}},
          {[](SizeAuthority& a) { return a.resized({766, 575}, none, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return a.after_pump(true, reads(none, maximised_frame)); }, keeps_on_screen()},
          {[](SizeAuthority& a) { return a.after_pump(true, reads(none)); }, keeps_on_screen()},
          {[](SizeAuthority& a) { return a.after_pump(true, reads(none)); }, {}}},
         {766, 575},
         {766, 575}},
        {"restored before its own resize and frame: the frame placing it again",
         {{[](SizeAuthority& a) { return a.resized({1024, 581}, maximised, std::nullopt); }, {}},
          {[](SizeAuthority& a) { return pumped(a, maximised); }, {}},
          {[](SizeAuthority& a) { return a.after_pump(true, reads(none, maximised_frame)); }, refits({766, 575})},
          {[](SizeAuthority& a) { return a.answered({766, 575}, {766, 575}, {1024, 581}); }, {}},
          {[](SizeAuthority& a) { return a.after_pump(false, reads(none)); }, keeps_on_screen()},
          {[](SizeAuthority& a) { return a.after_pump(true, reads(none)); }, {}}},
         {766, 575},
         {766, 575}},
        {"a Reset Size whose request is refused",
         {{[](SizeAuthority& a) { return a.our_size({360, 360}, none); }, asks({360, 360})},
          {[](SizeAuthority& a) { return a.answered({360, 360}, {766, 575}, {766, 575}); }, shows({766, 575})},
          {[](SizeAuthority& a) { return pumped(a, none); }, {}}},
         {360, 360},
         {766, 575}},
    };
    // Each case replays its calls in order on one authority, checking the effects of every call,
    // then the final own and shown sizes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SizeAuthority a = framed_window();
        int n = 0;
        for (const Call& call : c.calls) {
            // Numbers the calls from 1, so a failure names which call of the case went wrong.
            SCOPED_TRACE("call " + std::to_string(++n));
            const SizeEffects got = call.step(a);
            EXPECT_EQ(got, call.effects) << describe(got) << " against " << describe(call.effects);
        }
        // The end state matters separately from the effects: several cases leave own and shown
        // apart, e.g. 766 x 575 own while 900 x 500 shows after a restore at another aspect ratio.
        EXPECT_EQ(a.own(), c.own);
        EXPECT_EQ(a.shown(), c.shown);
    }
}

TEST(SizeAuthority, ResetSizeIsOfferedWhenTheWindowShowsOrComesBackAtAnotherSize) {
    // Made at 360 x 360 and never given a pair, so it starts showing that size. In every check
    // here, can_reset is false exactly when both the shown and the own size equal the size passed.
    SizeAuthority a({360, 360});
    EXPECT_FALSE(a.can_reset({360, 360}));
    // One pixel off in either dimension is enough to offer it.
    EXPECT_TRUE(a.can_reset({361, 360}));
    EXPECT_TRUE(a.can_reset({360, 359}));
    // The pump reads maximised before any resize, so the resize that follows counts as the
    // maximise's: shown becomes 1024 x 581 while own stays 360 x 360.
    pumped(a, maximised);
    a.resized({1024, 581}, maximised, std::nullopt);
    EXPECT_TRUE(a.can_reset({360, 360}));  // shows another
    // Asking 360 x 360 while maximised sets the own size but, as in the transitions table, asks
    // for nothing. The window still shows 1024 x 581.
    a.our_size({360, 360}, maximised);
    EXPECT_TRUE(a.can_reset({360, 360}));
    // A resize while maximised updates the shown size only. Both the shown and the own size are
    // now 360 x 360.
    a.resized({360, 360}, maximised, std::nullopt);
    EXPECT_FALSE(a.can_reset({360, 360}));
    // The own size moves to 500 x 400 while 360 x 360 is shown, so the two differ again.
    a.our_size({500, 400}, maximised);
    EXPECT_TRUE(a.can_reset({360, 360}));  // comes back at another
}

}  // namespace
}  // namespace korvi::window
