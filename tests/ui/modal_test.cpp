/*
 * Tests for Dialogs, the slot that holds at most one modal, and its routing of presses, wheel,
 * keys and draws to that modal. The Fixture opens a TestRecord through make_typed_modal with
 * recording callbacks and an action handler, so each test reads what ran, in which order, from
 * calls. Tests give a record a rect and a ModalPanel by hand to stand for a drawn dialog. The
 * SelfClosing tests drop their own shared_ptr and keep a weak_ptr, so the slot holds the only
 * owner. That shows whether a record closed during its own callback lives until the call returns
 * and is then freed. The FailingDialogs tests check that callback exceptions are counted per draw
 * pass and close a dialog after three failing passes in a row.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "ui/kit/modal.h"
#include "ui/kit/panel.h"

namespace korvi::ui {
namespace {

// Record used by every test here: log collects what callbacks wrote, and text is read after a
// close to prove the record is still alive.
struct TestRecord : DialogRecord {
    explicit TestRecord(ModalKind k) : DialogRecord(k) {}
    std::vector<std::string> log;
    std::string text = std::string(64, 'x');  // heap-backed, so a freed record shows under ASan
};

// A widget that draws nothing; only its rect, enabled flag and action matter for routing.
class NullWidget final : public ModalWidget {
public:
    using ModalWidget::ModalWidget;
    void draw(SDL_Surface*, GuiContext&, bool) const override {}
};

struct Fixture : ::testing::Test {
    // The slot gets the GUI role only, which is enough for these tests.
    testing::Fakes<testing::FakeGui> host{800, 560};
    Dialogs dialogs{host.roles()};
    std::vector<std::string> calls;

    // Replaces whatever is open and installs a fresh action handler. The click and scroll
    // callbacks are present only when asked for, so a test can compare a kind with and without
    // them.
    std::shared_ptr<TestRecord> open(ModalKind kind, bool with_click = false, bool with_scroll = false) {
        auto rec = std::make_shared<TestRecord>(kind);
        ModalCallbacks<TestRecord> cb;
        cb.draw = [this](Dialogs&, TestRecord&) { calls.push_back("draw"); };
        if (with_click)
            cb.click = [this](Dialogs&, TestRecord&, int, int) {
                calls.push_back("click_cb");
                return true;
            };
        if (with_scroll)
            cb.scroll = [this](Dialogs&, TestRecord&, const SDL_MouseWheelEvent& e, int, int) {
                calls.push_back("scroll_cb");
                // Reports the wheel as handled only for an upward turn, so the return value shows
                // the callback's answer is passed through.
                return e.y > 0;
            };
        // Outside dismissal comes from the kind's table entry, so about and keybinds behave
        // differently under the same press.
        dialogs.open(make_typed_modal(rec, std::move(cb), modal_kind_info(kind).outside_dismiss));
        dialogs.set_action_handler(
            [this](Dialogs&, const std::shared_ptr<DialogRecord>&, const std::optional<WidgetAction>& a) {
                calls.push_back(std::string("dispatch:") + (!a                                    ? "none"
                                                            : a->id == CommonAction::copy_command ? "copy_command"
                                                                                                  : "other"));
                // Declines exactly when no action was given, and records which action arrived.
                return a.has_value();
            });
        return rec;
    }
};

using DialogSlot = Fixture;

// A Dialogs built from a host exposes each role as that host object. Asking for a role the host
// lacks throws logic_error instead of returning a bad reference.
TEST(DialogSlotRoles, EachRoleIsTheOneGivenAndAMissingOneIsRefused) {
    testing::FakeHost all;
    Dialogs full{all.roles()};
    EXPECT_EQ(&full.gui(), static_cast<GuiContext*>(&all));
    EXPECT_EQ(&full.services(), static_cast<Services*>(&all));
    EXPECT_EQ(&full.skins(), static_cast<SkinHost*>(&all));
    EXPECT_EQ(&full.editors(), static_cast<EditorHost*>(&all));
    EXPECT_EQ(&full.help(), static_cast<HelpHost*>(&all));
    EXPECT_EQ(&full.updates(), static_cast<UpdateHost*>(&all));

    testing::Fakes<testing::FakeGui, testing::FakeHelp> some;
    Dialogs narrow{some.roles()};
    EXPECT_EQ(&narrow.gui(), static_cast<GuiContext*>(&some));
    EXPECT_EQ(&narrow.help(), static_cast<HelpHost*>(&some));
    EXPECT_THROW(narrow.services(), std::logic_error);
    EXPECT_THROW(narrow.skins(), std::logic_error);
    EXPECT_THROW(narrow.editors(), std::logic_error);
    EXPECT_THROW(narrow.updates(), std::logic_error);
}

// With the rect at x 100 to 499, both 99 and 500 are outside. An outside press of any button
// closes a kind that dismisses that way and is handled. Keybinds stays open. A right or middle
// press inside is swallowed without callbacks. A left press inside with no widget reaches the
// click callback when there is one, and is unhandled when there is none.
TEST_F(DialogSlot, PressRoutingTable) {
    struct Row {
        ModalKind kind;
        bool click_cb;
        // Without a rect and panel the dialog counts as not drawn yet: a press at (5, 5) is not
        // treated as outside and is not handled.
        bool drawn;  // rect (100, 50, 400, 200) recorded
        Point at;
        int button;
        bool answer;
        bool still_open;
        std::vector<std::string> calls;
    };
    using K = ModalKind;
    const Row rows[] = {
        {K::about, false, true, {99, 120}, 1, true, false, {}},
        {K::about, false, true, {500, 120}, 3, true, false, {}},  // right edge is outside, any button
        {K::keybinds, true, true, {99, 120}, 1, true, true, {}},
        {K::about, false, true, {200, 120}, 3, true, true, {}},  // right press inside: swallowed
        {K::about, false, true, {200, 120}, 2, true, true, {}},
        {K::skin_dirs, true, true, {200, 120}, 1, true, true, {"click_cb"}},  // no widget: the dispatcher declines
        {K::setting, false, true, {200, 120}, 1, false, true, {}},
        {K::about, false, false, {5, 5}, 1, false, true, {}},  // not drawn yet: inside, no panel
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << modal_kind_name(r.kind) << " at " << r.at.x << "," << r.at.y);
        calls.clear();
        auto rec = open(r.kind, r.click_cb);
        if (r.drawn) {
            rec->rect = Rect{100, 50, 400, 200};
            rec->_ui_panel = std::make_shared<ModalPanel>(*rec->rect, std::function<void()>{});
        }
        EXPECT_EQ(dialogs.handle_click(r.at.x, r.at.y, r.button), r.answer);
        EXPECT_EQ(dialogs.is_open(), r.still_open);
        EXPECT_EQ(calls, r.calls);
    }
}

// The press lands on the widget, so its action goes to the handler and the click callback never
// runs.
TEST_F(DialogSlot, AWidgetHitGoesToTheDispatcherAndStopsThere) {
    auto rec = open(ModalKind::skin_dirs, true);
    rec->rect = Rect{0, 0, 400, 200};
    rec->_ui_panel = std::make_shared<ModalPanel>(*rec->rect, std::function<void()>{});
    rec->_ui_panel->emplace<NullWidget>(Rect{10, 10, 50, 20}, true, WidgetAction(CommonAction::copy_command));
    EXPECT_TRUE(dialogs.handle_click(20, 15, 1));
    EXPECT_EQ(calls, (std::vector<std::string>{"dispatch:copy_command"}));
}

// A left press first goes to the press callback. If it takes the press, nothing else runs, not
// even the outside test. If it leaves it, normal routing follows: widget dispatch, outside
// dismissal, or the click callback. A right press skips the callback and, on a widget, also skips
// dispatch.
TEST_F(DialogSlot, APressCallbackSeesLeftPressesBeforeTheWidgetsAndTheOutsideTest) {
    struct Row {
        const char* what;
        Point at;
        int button;
        bool takes;
        bool still_open;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"on a widget, taken", {20, 15}, 1, true, true, {"press"}},
        {"on a widget, left alone", {20, 15}, 1, false, true, {"press", "dispatch:copy_command"}},
        {"outside, taken", {450, 15}, 1, true, true, {"press"}},
        {"outside, left alone", {450, 15}, 1, false, false, {"press"}},
        {"no widget, left alone", {200, 100}, 1, false, true, {"press", "click_cb"}},
        {"a right press never reaches it", {20, 15}, 3, true, true, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        calls.clear();
        auto rec = open(ModalKind::about, true);  // dismissed by a press outside
        // Typed modals are LegacyModal underneath, and only that type offers set_press_cb.
        auto modal = std::dynamic_pointer_cast<LegacyModal>(dialogs.modal());
        ASSERT_TRUE(modal);
        modal->set_press_cb([&](Dialogs&, DialogRecord&, int, int) {
            calls.push_back("press");
            return r.takes;
        });
        rec->rect = Rect{0, 0, 400, 200};
        rec->_ui_panel = std::make_shared<ModalPanel>(*rec->rect, std::function<void()>{});
        rec->_ui_panel->emplace<NullWidget>(Rect{10, 10, 50, 20}, true, WidgetAction(CommonAction::copy_command));
        dialogs.handle_click(r.at.x, r.at.y, r.button);
        EXPECT_EQ(dialogs.is_open(), r.still_open);
        EXPECT_EQ(calls, r.calls);
    }
}

// Without a scroll callback the wheel is unhandled, and with one the callback's answer is
// returned. This kind reports no alpha. record_as and type give back the record and kind it was
// opened with.
TEST_F(DialogSlot, ScrollAlphaAndTypedRecords) {
    open(ModalKind::about);
    SDL_MouseWheelEvent up{};
    up.y = 1;
    EXPECT_FALSE(dialogs.handle_scroll(up, 10, 10));
    EXPECT_EQ(dialogs.modal()->get_alpha(dialogs), std::nullopt);
    EXPECT_TRUE(dialogs.modal()->record_as<TestRecord>());
    EXPECT_EQ(dialogs.modal()->type(), ModalKind::about);

    open(ModalKind::update_available, false, true);
    EXPECT_TRUE(dialogs.handle_scroll(up, 10, 10));
    SDL_MouseWheelEvent down{};
    down.y = -1;
    EXPECT_FALSE(dialogs.handle_scroll(down, 10, 10));

    // Once closed, every handler reports unhandled and a draw does nothing.
    dialogs.close();
    EXPECT_FALSE(dialogs.handle_click(1, 1, 1));
    EXPECT_FALSE(dialogs.handle_scroll(up, 1, 1));
    dialogs._draw_modal();  // nothing open: nothing happens
}

// A kind without a key callback leaves Escape unhandled. With one, the callback may close its own
// dialog and go on writing to the record, and later keys go unhandled.
TEST_F(DialogSlot, KeysGoToTheKindsKeyCallbackOnly) {
    SDL_KeyboardEvent esc{};
    esc.keysym.sym = SDLK_ESCAPE;
    open(ModalKind::about);
    EXPECT_FALSE(dialogs.handle_key(esc));  // a kind without a key callback leaves keys alone

    auto rec = std::make_shared<TestRecord>(ModalKind::keybind_edit);
    ModalCallbacks<TestRecord> cb;
    cb.key = [](Dialogs& d, TestRecord& r, const SDL_KeyboardEvent& e) {
        r.log.push_back(SDL_GetKeyName(e.keysym.sym));
        d.close();  // the record stays alive for the rest of the call
        r.log.push_back("after close");
        return true;
    };
    dialogs.open(make_typed_modal(rec, std::move(cb), false));
    EXPECT_TRUE(dialogs.handle_key(esc));
    EXPECT_EQ(rec->log, (std::vector<std::string>{"Escape", "after close"}));
    EXPECT_FALSE(dialogs.is_open());
    EXPECT_FALSE(dialogs.handle_key(esc));
}

// The table must be indexed by the kind's enum value and each name must map back to its kind. The
// counts pin how many kinds dismiss on an outside press and use the first look.
TEST(ModalKinds, TableMatchesTheKinds) {
    EXPECT_EQ(modal_kinds().size(), 14u);
    for (std::size_t i = 0; i < modal_kinds().size(); ++i) {
        const ModalKindInfo& info = modal_kinds()[i];
        EXPECT_EQ(static_cast<std::size_t>(info.kind), i);
        EXPECT_EQ(modal_kind_from_name(info.name), info.kind);
    }
    EXPECT_EQ(modal_kind_from_name("nope"), std::nullopt);
    int outside = 0, first_look = 0;
    for (const auto& info : modal_kinds()) {
        outside += info.outside_dismiss;
        first_look += info.look == ModalLook::first;
    }
    EXPECT_EQ(outside, 7);
    EXPECT_EQ(first_look, 8);
    EXPECT_EQ(modal_kind_info(ModalKind::startup_help).look, ModalLook::none);
}

// These run the real routing path; under ASan a dialog freed during its own
// call would show as a use-after-free.
using SelfClosing = Fixture;

// Only the slot owns the record now. The handler closes and then reads text, and the weak_ptr
// expires only after handle_click returns, so the record lives through the call and no longer.
TEST_F(SelfClosing, AWidgetActionThatClosesTheDialog) {
    auto rec = open(ModalKind::keybinds, true);
    std::weak_ptr<TestRecord> weak = rec;
    rec->rect = Rect{0, 0, 400, 200};
    rec->_ui_panel = std::make_shared<ModalPanel>(*rec->rect, std::function<void()>{});
    rec->_ui_panel->emplace<NullWidget>(Rect{0, 0, 400, 200}, true, WidgetAction(CommonAction::close_modal));
    rec.reset();
    dialogs.set_action_handler(
        [](Dialogs& d, const std::shared_ptr<DialogRecord>& m, const std::optional<WidgetAction>&) {
            d.close();
            auto& r = static_cast<TestRecord&>(*m);
            r.log.push_back("after close: " + r.text);  // still alive: the caller holds it
            return true;
        });
    EXPECT_TRUE(dialogs.handle_click(50, 50, 1));
    EXPECT_FALSE(dialogs.is_open());
    EXPECT_TRUE(weak.expired());  // and freed once the call is over
}

// Opening another kind from inside a click callback replaces the dialog. The old record is still
// usable for the rest of that callback and is freed afterwards.
TEST_F(SelfClosing, AClickCallbackThatOpensAnotherKind) {
    auto rec = std::make_shared<TestRecord>(ModalKind::keybinds);
    ModalCallbacks<TestRecord> cb;
    cb.draw = [](Dialogs&, TestRecord&) {};
    cb.click = [this](Dialogs& d, TestRecord& r, int, int) {
        auto next = std::make_shared<TestRecord>(ModalKind::keybind_edit);
        d.open(make_typed_modal(next, ModalCallbacks<TestRecord>{}, false));
        r.log.push_back(r.text);
        calls.push_back("replaced");
        return true;
    };
    dialogs.open(make_typed_modal(rec, std::move(cb), false));
    std::weak_ptr<TestRecord> weak = rec;
    rec.reset();
    EXPECT_TRUE(dialogs.handle_click(10, 10, 1));
    EXPECT_EQ(dialogs.modal()->type(), ModalKind::keybind_edit);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(calls, (std::vector<std::string>{"replaced"}));
}

// The drawer closes its dialog and then writes to its record; the record is freed once _draw_modal
// returns.
TEST_F(SelfClosing, ADrawerThatClosesItsOwnDialog) {
    auto rec = std::make_shared<TestRecord>(ModalKind::fw_check);
    ModalCallbacks<TestRecord> cb;
    cb.draw = [](Dialogs& d, TestRecord& r) {
        d.close();
        r.rect = Rect{1, 2, 3, 4};
        r.log.push_back(r.text);
    };
    dialogs.open(make_typed_modal(rec, std::move(cb), true));
    std::weak_ptr<TestRecord> weak = rec;
    rec.reset();
    dialogs._draw_modal();
    EXPECT_FALSE(dialogs.is_open());
    EXPECT_TRUE(weak.expired());
}

TEST_F(SelfClosing, AnOutsidePressClosesWhileTheDialogIsRunning) {
    auto rec = open(ModalKind::about);
    // (0, 0) lies outside a rect at (100, 100), and about dismisses on an outside press, so the
    // press closes the dialog and frees its record.
    rec->rect = Rect{100, 100, 50, 50};
    std::weak_ptr<TestRecord> weak = rec;
    rec.reset();
    EXPECT_TRUE(dialogs.handle_click(0, 0, 1));
    EXPECT_TRUE(weak.expired());
}

using FailingDialogs = Fixture;

// Each throwing draw adds to failing_passes, and a pass without a throw resets it to zero. The
// dialog closes on the third failing pass in a row: two throws then a clean pass leave it open,
// while three throws close it.
TEST_F(FailingDialogs, ADialogThatThrowsOnThreePassesInARowIsClosed) {
    auto rec = std::make_shared<TestRecord>(ModalKind::setting);
    int throws_left = 0;
    ModalCallbacks<TestRecord> cb;
    cb.draw = [&](Dialogs&, TestRecord&) {
        if (throws_left > 0) {
            --throws_left;
            throw std::runtime_error("drawer broke");
        }
    };
    dialogs.open(make_typed_modal(rec, std::move(cb), true));

    throws_left = 2;
    dialogs._draw_modal();
    dialogs._draw_modal();
    EXPECT_EQ(dialogs.failing_passes(), 2);
    dialogs._draw_modal();  // a clean pass ends the streak
    EXPECT_EQ(dialogs.failing_passes(), 0);
    EXPECT_TRUE(dialogs.is_open());

    throws_left = 3;
    dialogs._draw_modal();
    dialogs._draw_modal();
    EXPECT_TRUE(dialogs.is_open());
    dialogs._draw_modal();
    EXPECT_FALSE(dialogs.is_open());
}

TEST_F(FailingDialogs, CallbackFailuresCountOncePerPassAndNeverEscape) {
    auto rec = std::make_shared<TestRecord>(ModalKind::keybinds);
    ModalCallbacks<TestRecord> cb;
    cb.draw = [](Dialogs&, TestRecord&) {};
    // Each callback throws a different type, including a bare int, to show that any exception is
    // caught and never reaches the caller.
    cb.click = [](Dialogs&, TestRecord&, int, int) -> bool { throw std::logic_error("click broke"); };
    cb.scroll = [](Dialogs&, TestRecord&, const SDL_MouseWheelEvent&, int, int) -> bool { throw 7; };
    cb.key = [](Dialogs&, TestRecord&, const SDL_KeyboardEvent&) -> bool { throw std::runtime_error("key broke"); };
    dialogs.open(make_typed_modal(rec, std::move(cb), false));
    SDL_MouseWheelEvent wheel{};
    SDL_KeyboardEvent key{};
    // Each pass has four throwing calls, yet the count rises by only one per pass. The handlers
    // still report true, and _draw_modal closes the pass.
    for (int pass = 1; pass <= 2; ++pass) {
        EXPECT_TRUE(dialogs.handle_key(key));
        EXPECT_TRUE(dialogs.handle_click(5, 5, 1));
        EXPECT_TRUE(dialogs.handle_click(5, 5, 1));
        EXPECT_TRUE(dialogs.handle_scroll(wheel, 5, 5));
        dialogs._draw_modal();
        EXPECT_EQ(dialogs.failing_passes(), pass);
    }
    // Another dialog starts its own count.
    auto other = open(ModalKind::about);
    // Opening a different dialog starts its count at zero, so the failures of the earlier dialog
    // do not carry over.
    dialogs._draw_modal();
    EXPECT_EQ(dialogs.failing_passes(), 0);
    EXPECT_TRUE(dialogs.is_open());
}

}  // namespace
}  // namespace korvi::ui
