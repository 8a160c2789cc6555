/*
 * Drives the UI dispatch through DispatchRig to check the one-dialog guard. Requests for the
 * skin-directory, key-binding-name and background-colour dialogs post a main-thread op and take
 * the guard. A second request is refused with a toast and a raise ring, and every dialog answer
 * releases the guard. Table cases then check how each answer edits the skins_dirs and
 * skin_bg_colors settings, and how a name request's token decides which answer the single mailbox
 * keeps.
 */
#include <gtest/gtest.h>

#include "ui_dispatch_fixture.h"

namespace korvi::testing {
namespace {

// The status colour expected when a background colour is stored or reset.
constexpr Rgb GREEN{80, 200, 120};

// Every case runs in both dispatchers.
class BothDispatchers : public ::testing::TestWithParam<bool> {
protected:
    // The true parameter puts the rig in the streaming state first, so events go through the
    // stream loop's step instead of the preconnect drain.
    void SetUp() override {
        if (GetParam()) rig.streaming();
    }
    // Posts one event and dispatches it. In streaming mode one step must consume it without ending
    // the stream, and in both modes the queue must be empty afterwards.
    void run(UiEvent e) {
        rig.post(std::move(e));
        if (GetParam())
            EXPECT_FALSE(rig.step());
        else
            rig.drain();
        EXPECT_TRUE(rig.ui_q.empty());
    }
    DispatchRig rig;
};

// The suffixes name each instantiation after the dispatcher path it takes.
INSTANTIATE_TEST_SUITE_P(Dispatchers, BothDispatchers, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "streaming" : "preconnect"; });

// ---- Dialog guard and the two requests --------------------------------------------------

TEST_P(BothDispatchers, SecondRequestIsRefusedUntilTheAnswer) {
    // The add request carries index -1 and no initial text, and takes the guard before the main
    // thread has shown anything.
    run(ev(UiEventKind::skin_dirs_add));
    EXPECT_TRUE(rig.ctx.dialogs().is_open());
    EXPECT_EQ(rig.main_ops(), (std::vector<UiMainOp>{{UiMainOpKind::edit_skin_dir, EditSkinDirOp{"add", -1, ""}}}));
    // A second request is refused while the guard is held, even when it is of another kind.
    run(ev(UiEventKind::skin_dirs_edit, UiIndex{0}));
    EXPECT_TRUE(rig.main_ops().empty());
    EXPECT_TRUE(rig.ctx.dialogs().is_open());
    // The warning toast expires two seconds past UT0 on the manual clock, which counts in
    // nanoseconds.
    EXPECT_EQ(rig.status(), (StatusMessage{"A dialog is already open.", STATUS_WARN, UT0 + 2'000'000'000}));
    // An empty path in the answer acts as a cancel: the guard is released but skins_dirs stays
    // unset.
    run(ev(UiEventKind::skin_dir_dialog_result, UiSkinDirDialogResult{"add", -1, ""}));
    EXPECT_FALSE(rig.ctx.dialogs().is_open());
    EXPECT_FALSE(rig.settings.get("skins_dirs").size());  // cancelled: nothing written
    // With the guard free again, a name request goes straight through to the main thread.
    run(ev(UiEventKind::keybind_name_dialog, UiText{"Jump"}));
    EXPECT_EQ(rig.main_ops(), (std::vector<UiMainOp>{{UiMainOpKind::edit_keybind_name, EditKeybindNameOp{"Jump"}}}));
}

// A refusal asks the main thread to bring the open dialog to the front; a
// request that is posted rings nothing.
TEST_P(BothDispatchers, RefusedRequestsRingForTheOpenDialog) {
    struct Case {
        const char* what;
        UiEvent request;
    };
    const std::vector<Case> cases{
        {"skin dir add", ev(UiEventKind::skin_dirs_add)},
        {"skin dir edit", ev(UiEventKind::skin_dirs_edit, UiIndex{0})},
        {"key-binding name", ev(UiEventKind::keybind_name_dialog, UiText{"Jump"})},
        {"background colour", ev(UiEventKind::pick_skin_bg_color, UiSkinBgColorRequest{"s:Default", {}, {}})},
    };
    int rings = 0;
    // The listener counts each raise request the dispatch sends.
    rig.ctx.dialogs().raise_request().set_listener([&] { ++rings; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with the guard free, so its first run is accepted.
        rig.ctx.dialogs().set_open(false);
        run(c.request);
        EXPECT_EQ(rig.main_ops().size(), 1u);
        EXPECT_EQ(rings, 0);
        // The identical request now finds its own dialog open and must be refused with exactly one
        // ring.
        run(c.request);
        EXPECT_TRUE(rig.main_ops().empty());
        EXPECT_EQ(rings, 1);
        rings = 0;
    }
    // Detached because the lambda captures the local counter by reference.
    rig.ctx.dialogs().raise_request().set_listener(nullptr);
}

// A click on a control whose own dialog is open (the colour swatch, the
// key-binding Name button) is refused as that control's request would be:
// the same ring and the same toast, and nothing else touched.
TEST_P(BothDispatchers, ARaiseFromAControlIsItsRequestRefused) {
    struct Case {
        const char* what;
        UiEvent request;  // what the control posted first
        // The kind of refusal the raise event asks for; the table pairs silent with the colour
        // swatch and said with the name button.
        UiRaiseDialog::Refusal refusal;
    };
    const std::vector<Case> cases{
        {"background colour", ev(UiEventKind::pick_skin_bg_color, UiSkinBgColorRequest{"s:Default", {}, {}}),
         UiRaiseDialog::Refusal::silent},
        {"key-binding name", ev(UiEventKind::keybind_name_dialog, UiKeybindNameRequest{"Jump", 7}),
         UiRaiseDialog::Refusal::said},
    };
    int rings = 0;
    rig.ctx.dialogs().raise_request().set_listener([&] { ++rings; });
    // Snapshots the two shared fields an open dialog owns, so the raise can be shown to leave them
    // untouched.
    auto shared_copy = [&] {
        return rig.with_lock([](SharedState& s) {
            return std::pair{s.skin_bg_color_dialog_open, s.keybind_name_result};
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What a refused request of the control does, from a guard held by another dialog.
        rig.ctx.dialogs().set_open(true);
        // Status is cleared so that only this run's toast, if any, is recorded.
        rig.with_lock([](SharedState& s) { s.status.reset(); });
        run(c.request);
        // Baseline: the rings and status that a plain refusal produces, which the raise must
        // reproduce exactly.
        const int refused_rings = std::exchange(rings, 0);
        const auto refused_status = rig.status();
        ASSERT_TRUE(rig.main_ops().empty());
        // The control's own dialog open, then the click that asks for it again.
        rig.ctx.dialogs().set_open(false);
        // Accepted this time, so the control's own dialog now holds the guard.
        run(c.request);
        ASSERT_EQ(rig.main_ops().size(), 1u);
        rig.with_lock([](SharedState& s) { s.status.reset(); });
        const auto before = shared_copy();
        run(ev(UiEventKind::raise_dialog, UiRaiseDialog{c.refusal}));
        EXPECT_EQ(std::exchange(rings, 0), refused_rings);
        EXPECT_EQ(rig.status(), refused_status);
        EXPECT_TRUE(rig.main_ops().empty());
        // The raise must not release the guard held by the control's dialog.
        EXPECT_TRUE(rig.ctx.dialogs().is_open());
        EXPECT_EQ(shared_copy(), before);  // the open dialog's own state is left alone
        // Answered in between: nothing left to bring forward, nothing said.
        rig.ctx.dialogs().close();
        rig.with_lock([](SharedState& s) { s.status.reset(); });
        // With the guard closed, the same raise must neither ring nor post a toast.
        run(ev(UiEventKind::raise_dialog, UiRaiseDialog{c.refusal}));
        EXPECT_EQ(rings, 0);
        EXPECT_EQ(rig.status(), std::nullopt);
    }
    rig.ctx.dialogs().raise_request().set_listener(nullptr);
}

TEST_P(BothDispatchers, AnyAnswerClearsTheGuard) {
    // One answer of each dialog kind, each empty or cancelling, so releasing the guard cannot
    // depend on the answer being accepted.
    const std::vector<UiEvent> answers = {
        ev(UiEventKind::pak_dialog_result, UiPakDialogResult{"ReadN64Pak", "read", ""}),
        ev(UiEventKind::fw_dialog_result, UiPath{""}),
        ev(UiEventKind::skin_dir_dialog_result, UiSkinDirDialogResult{"edit", 0, ""}),
        ev(UiEventKind::skin_bg_color_result, UiSkinBgColorResult{"s:Default", std::nullopt, std::nullopt}),
        ev(UiEventKind::keybind_name_result, UiKeybindNameResult{false, ""}),
    };
    for (const UiEvent& a : answers) {
        rig.ctx.dialogs().set_open(true);
        run(a);
        // The kind is streamed into the failure message to show which answer kept the guard.
        EXPECT_FALSE(rig.ctx.dialogs().is_open()) << a.kind;
    }
}

// A file the chooser refused releases the guard, starts nothing and says why as the transfer would.
TEST_P(BothDispatchers, RefusedPakFileSaysWhyAndStartsNothing) {
    rig.ctx.dialogs().set_open(true);
    run(ev(UiEventKind::pak_dialog_result,
           UiPakDialogResult{"WriteVirtualPak", "write", "", "Wrong file size: 100 bytes"}));
    EXPECT_FALSE(rig.ctx.dialogs().is_open());
    // The error toast is red and lasts four seconds, twice as long as the warning.
    EXPECT_EQ(rig.status(), (StatusMessage{"Wrong file size: 100 bytes", Rgb{220, 80, 80}, UT0 + 4'000'000'000}));
    // The maintenance mock must have recorded no pak operation at all.
    EXPECT_TRUE(rig.maint.taken().empty());
}

// One skin-dir edit request: the stored list, the requested index and the initial text the op must
// carry.
struct EditCase {
    std::vector<std::string> dirs;  // empty: unset
    std::int64_t idx;
    std::string initial;
};
// Lets gtest print a failing parameter by its list and index. gtest finds it by argument-dependent
// lookup, which the compiler does not count as a use, hence maybe_unused.
[[maybe_unused]] void PrintTo(const EditCase& c, std::ostream* os) {
    *os << "dirs=" << ::testing::PrintToString(c.dirs) << " idx=" << c.idx;
}

class SkinDirRequest : public ::testing::TestWithParam<EditCase> {};

TEST_P(SkinDirRequest, InitialText) {
    const auto& c = GetParam();
    DispatchRig rig;
    // An empty list leaves the setting unset instead of writing an empty array.
    if (!c.dirs.empty()) rig.settings.set("skins_dirs", Json(c.dirs));
    rig.post(ev(UiEventKind::skin_dirs_edit, UiIndex{c.idx}));
    rig.drain();
    EXPECT_EQ(rig.main_ops(),
              (std::vector<UiMainOp>{{UiMainOpKind::edit_skin_dir, EditSkinDirOp{"edit", c.idx, c.initial}}}));
}

// The initial text is the entry at the index when that index is in range, and empty otherwise. For
// a list of two, index 1 gives more, while indices 2 and -1 give nothing. An unset list gives
// nothing for index 0.
INSTANTIATE_TEST_SUITE_P(Cases, SkinDirRequest,
                         ::testing::Values(EditCase{{"skins", "more"}, 1, "more"}, EditCase{{"skins", "more"}, 2, ""},
                                           EditCase{{"skins", "more"}, -1, ""}, EditCase{{}, 0, ""}));

TEST(SkinDirRequest, MissingIndexIsMinusOne) {
    DispatchRig rig;
    // With no UiIndex payload, the request is forwarded with index -1.
    rig.post(ev(UiEventKind::skin_dirs_edit));
    rig.drain();
    EXPECT_EQ(rig.main_ops(), (std::vector<UiMainOp>{{UiMainOpKind::edit_skin_dir, EditSkinDirOp{"edit", -1, ""}}}));
}

// ---- Key-binding name --------------------------------------------------------------------

TEST(KeybindName, MissingInitialIsEmpty) {
    DispatchRig rig;
    // With no payload, the name request is still posted, with empty initial text.
    rig.post(ev(UiEventKind::keybind_name_dialog));
    rig.drain();
    EXPECT_EQ(rig.main_ops(), (std::vector<UiMainOp>{{UiMainOpKind::edit_keybind_name, EditKeybindNameOp{""}}}));
}

// The editor waits for an answer to every request, so a refusal answers too.
TEST(KeybindName, RefusedRequestIsAnsweredCancelled) {
    DispatchRig rig;
    // Another dialog holds the guard before the name request arrives.
    rig.ctx.dialogs().set_open(true);
    rig.post(ev(UiEventKind::keybind_name_dialog, UiText{"Jump"}));
    rig.drain();
    EXPECT_TRUE(rig.main_ops().empty());
    EXPECT_TRUE(rig.ctx.dialogs().is_open());  // still the other dialog's
    rig.with_lock([](SharedState& s) {
        // The refusal puts a cancelled answer in the shared mailbox and also posts the usual
        // warning toast.
        EXPECT_EQ(s.keybind_name_result, (KeybindNameResult{false, ""}));
        EXPECT_EQ(s.status->text, "A dialog is already open.");
    });
}

TEST(KeybindName, AnswerIsStoredAsReceived) {
    // The forty-character name must come back whole, untrimmed and uncut.
    const std::string forty(40, 'n');
    for (const auto& answer : {UiKeybindNameResult{false, ""}, UiKeybindNameResult{true, forty}}) {
        DispatchRig rig;
        rig.post(ev(UiEventKind::keybind_name_result, answer));  // also with no request outstanding
        rig.drain();
        EXPECT_FALSE(rig.ctx.dialogs().is_open());
        rig.with_lock([&](SharedState& s) {
            EXPECT_EQ(s.keybind_name_result, (KeybindNameResult{answer.accepted, answer.name}));
        });
    }
}

// ---- Skin directories -----------------------------------------------------------------

TEST_P(BothDispatchers, RemoveInRangeReloads) {
    // Two entries, so the only valid indices are 0 and 1.
    rig.settings.set("skins_dirs", Json::array({"skins", "D:/more"}));
    // Out-of-range, negative and missing indices must each cause no write and no skin reload.
    run(ev(UiEventKind::skin_dirs_remove, UiIndex{2}));
    run(ev(UiEventKind::skin_dirs_remove, UiIndex{-1}));
    run(ev(UiEventKind::skin_dirs_remove));
    EXPECT_EQ(rig.render.refreshes().size(), 0u);
    EXPECT_EQ(rig.settings.get("skins_dirs").size(), 2u);
    run(ev(UiEventKind::skin_dirs_remove, UiIndex{1}));
    EXPECT_EQ(rig.settings.get("skins_dirs"), Json::array({"skins"}));
    // Only the in-range removal triggers a render refresh.
    EXPECT_EQ(rig.render.refreshes().size(), 1u);
}

struct DirAnswerCase {
    std::vector<std::string> before;
    UiSkinDirDialogResult answer;
    std::vector<std::string> after;
};
[[maybe_unused]] void PrintTo(const DirAnswerCase& c, std::ostream* os) {
    *os << c.answer.mode << " " << c.answer.index << " " << ::testing::PrintToString(c.answer.path);
}

class SkinDirAnswer : public ::testing::TestWithParam<DirAnswerCase> {};

TEST_P(SkinDirAnswer, Table) {
    const auto& c = GetParam();
    DispatchRig rig;
    rig.settings.set("skins_dirs", Json(c.before));
    // The guard is open as if the directory dialog were showing.
    rig.ctx.dialogs().set_open(true);
    rig.post(ev(UiEventKind::skin_dir_dialog_result, c.answer));
    rig.drain();
    EXPECT_FALSE(rig.ctx.dialogs().is_open());
    EXPECT_EQ(rig.settings.get("skins_dirs"), Json(c.after));
    // Every row reloads skins exactly once, including the edit whose index is out of range.
    EXPECT_EQ(rig.render.refreshes().size(), 1u);
}

// An in-range edit replaces the entry, and an edit at index 5 of two appends. An add appends even
// a path that is already listed, so no deduplication happens on this path.
INSTANTIATE_TEST_SUITE_P(Cases, SkinDirAnswer,
                         ::testing::Values(DirAnswerCase{{"skins"}, {"edit", 0, "/e/skins"}, {"/e/skins"}},
                                           DirAnswerCase{{"skins", "more"}, {"edit", 5, "/e/x"}, {"skins", "more", "/e/x"}},
                                           DirAnswerCase{{"skins"}, {"add", -1, "skins"}, {"skins", "skins"}}));

// ---- Background colours ---------------------------------------------------------------

TEST_P(BothDispatchers, ColourRequestPostsTheChooser) {
    // The skin key, the current colour and the optional default colour are forwarded unchanged
    // into the main op.
    run(ev(UiEventKind::pick_skin_bg_color, UiSkinBgColorRequest{"s:Default", {1, 2, 3}, Rgb{4, 5, 6}}));
    EXPECT_TRUE(rig.ctx.dialogs().is_open());
    // The shared flag marks the colour dialog as the one holding the guard.
    rig.with_lock([](SharedState& s) { EXPECT_TRUE(s.skin_bg_color_dialog_open); });
    EXPECT_EQ(rig.main_ops(), (std::vector<UiMainOp>{{UiMainOpKind::pick_skin_bg_color,
                                                      PickSkinBgColorOp{"s:Default", {1, 2, 3}, Rgb{4, 5, 6}}}}));
}

TEST(SkinBgColor, MissingRequestFieldsTakeTheirDefaults) {
    DispatchRig rig;
    rig.post(ev(UiEventKind::pick_skin_bg_color));
    rig.drain();
    // The defaults are an empty key and a black current colour.
    EXPECT_EQ(rig.main_ops(),
              (std::vector<UiMainOp>{{UiMainOpKind::pick_skin_bg_color, PickSkinBgColorOp{"", {0, 0, 0}, {}}}}));
}

TEST(SkinBgColor, RequestWhileAnotherDialogIsOpen) {
    DispatchRig rig;
    rig.ctx.dialogs().set_open(true);
    // The guard is held by another dialog while the colour flag is still set.
    rig.with_lock([](SharedState& s) { s.skin_bg_color_dialog_open = true; });
    rig.post(ev(UiEventKind::pick_skin_bg_color, UiSkinBgColorRequest{"s:Default", {0, 0, 0}, std::nullopt}));
    rig.drain();
    EXPECT_TRUE(rig.main_ops().empty());
    EXPECT_TRUE(rig.ctx.dialogs().is_open());
    rig.with_lock([](SharedState& s) {
        // The refused colour request clears the flag and, unlike the directory and name refusals,
        // posts no toast.
        EXPECT_FALSE(s.skin_bg_color_dialog_open);
        EXPECT_FALSE(s.status);  // no message
    });
}

struct ColourCase {
    const char* name;
    UiSkinBgColorResult answer;
    Json stored;  // skin_bg_colors afterwards
    std::string status;
};
[[maybe_unused]] void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ColourAnswer : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourAnswer, Table) {
    const auto& c = GetParam();
    DispatchRig rig;
    rig.settings.set("skin_bg_colors", Json{{"s:Default", {10, 20, 30}}, {"s:Night", {1, 1, 1}}});
    rig.ctx.dialogs().set_open(true);
    // Both the guard and the colour flag are set as if the chooser were showing when its answer
    // arrives.
    rig.with_lock([](SharedState& s) { s.skin_bg_color_dialog_open = true; });
    rig.post(ev(UiEventKind::skin_bg_color_result, c.answer));
    rig.drain();
    EXPECT_EQ(rig.settings.get("skin_bg_colors"), c.stored);
    // An empty expected status means no toast; any toast that is posted must be GREEN.
    EXPECT_EQ(rig.status_text(), c.status);
    if (!c.status.empty()) {
        EXPECT_EQ(rig.status()->color, GREEN);
    }
    // The guard and the colour flag are released for every answer, including a cancel and an empty
    // key.
    EXPECT_FALSE(rig.ctx.dialogs().is_open());
    rig.with_lock([](SharedState& s) { EXPECT_FALSE(s.skin_bg_color_dialog_open); });
}

// Same contents as the colours the table test seeds, so rows that change nothing compare equal to
// it.
const Json BEFORE{{"s:Default", {10, 20, 30}}, {"s:Night", {1, 1, 1}}};

// An answer equal to its default removes the key and reports a reset. With no default, or a
// different one, the colour is stored and a new key is added. A missing colour (cancel) or an
// empty key leaves the settings untouched and stays silent.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColourAnswer,
    ::testing::Values(
        ColourCase{"equals_default", {"s:Default", Rgb{10, 20, 30}, Rgb{10, 20, 30}}, Json{{"s:Night", {1, 1, 1}}},
                   "Skin background color reset to default."},
        ColourCase{"no_default", {"s:Night", Rgb{10, 20, 30}, std::nullopt},
                   Json{{"s:Default", {10, 20, 30}}, {"s:Night", {10, 20, 30}}}, "Skin background color updated."},
        ColourCase{"new_key", {"t:Default", Rgb{9, 8, 7}, Rgb{0, 0, 0}},
                   Json{{"s:Default", {10, 20, 30}}, {"s:Night", {1, 1, 1}}, {"t:Default", {9, 8, 7}}},
                   "Skin background color updated."},
        ColourCase{"cancelled", {"s:Default", std::nullopt, Rgb{0, 0, 0}}, BEFORE, ""},
        ColourCase{"empty_key", {"", Rgb{1, 2, 3}, std::nullopt}, BEFORE, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SkinBgColor, ResetRemovesAnExistingKeyOnly) {
    DispatchRig rig;
    rig.settings.set("skin_bg_colors", BEFORE);
    rig.ctx.dialogs().set_open(true);
    // A key that is not stored and a missing key both change nothing and post no toast.
    rig.post(ev(UiEventKind::reset_skin_bg_color, UiText{"s:Other"}));
    rig.post(ev(UiEventKind::reset_skin_bg_color));
    rig.drain();
    EXPECT_EQ(rig.settings.get("skin_bg_colors"), BEFORE);
    EXPECT_FALSE(rig.status());
    // Removing a stored key reports a reset, and the guard held by another dialog is left as it
    // was.
    rig.post(ev(UiEventKind::reset_skin_bg_color, UiText{"s:Night"}));
    rig.drain();
    EXPECT_EQ(rig.settings.get("skin_bg_colors"), (Json{{"s:Default", {10, 20, 30}}}));
    EXPECT_EQ(rig.status_text(), "Skin background color reset to default.");
    EXPECT_TRUE(rig.ctx.dialogs().is_open());  // not touched
}


// ---- The token of a name request travels to the dialog loop and back ----

TEST(KeybindNameToken, RequestAndAnswerCarryIt) {
    DispatchRig rig;
    // Token 7 is copied into the main op so the answer can be matched to this request.
    rig.post(ev(UiEventKind::keybind_name_dialog, UiKeybindNameRequest{"Jump", 7}));
    rig.drain();
    EXPECT_EQ(rig.main_ops(), (std::vector<UiMainOp>{{UiMainOpKind::edit_keybind_name, EditKeybindNameOp{"Jump", 7}}}));
    // The answer echoes the token, and the mailbox stores it along with the result.
    rig.post(ev(UiEventKind::keybind_name_result, UiKeybindNameResult{true, "Split", 7}));
    rig.drain();
    rig.with_lock([](SharedState& s) { EXPECT_EQ(s.keybind_name_result, (KeybindNameResult{true, "Split", 7})); });
}

// One mailbox slot: a late answer to an older request never pushes out the
// answer to a newer one, so the editor that asked last is not left waiting.
TEST(KeybindNameToken, MailboxKeepsTheAnswerToTheNewestRequest) {
    struct Row {
        const char* what;
        std::optional<KeybindNameResult> in_mailbox;
        UiKeybindNameResult arriving;
        KeybindNameResult after;
    };
    // The rows encode one rule: an arriving answer replaces the mailbox when the mailbox is empty
    // or the stored token is not higher; an answer with a lower token is dropped.
    const Row rows[] = {
        {"empty mailbox", std::nullopt, {true, "A", 1}, {true, "A", 1}},
        {"older answer untaken", KeybindNameResult{true, "A", 1}, {false, "", 2}, {false, "", 2}},
        {"newer answer untaken", KeybindNameResult{false, "", 2}, {true, "A", 1}, {false, "", 2}},
        {"same request", KeybindNameResult{false, "", 3}, {true, "B", 3}, {true, "B", 3}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        DispatchRig rig;
        // The mailbox is seeded under the lock to stand for an answer the editor has not taken
        // yet.
        rig.with_lock([&](SharedState& s) { s.keybind_name_result = r.in_mailbox; });
        rig.post(ev(UiEventKind::keybind_name_result, r.arriving));
        rig.drain();
        rig.with_lock([&](SharedState& s) { EXPECT_EQ(s.keybind_name_result, r.after); });
    }
}

TEST(KeybindNameToken, RefusalAnswersWithTheRequestsToken) {
    DispatchRig rig;
    // An untaken answer with the older token 4 already sits in the mailbox.
    rig.with_lock([](SharedState& s) { s.keybind_name_result = KeybindNameResult{true, "late", 4}; });
    rig.ctx.dialogs().set_open(true);
    rig.post(ev(UiEventKind::keybind_name_dialog, UiKeybindNameRequest{"x", 5}));
    rig.drain();
    EXPECT_TRUE(rig.main_ops().empty());
    // The refusal's cancelled answer carries the request's token 5, so it replaces the older
    // answer.
    rig.with_lock([](SharedState& s) { EXPECT_EQ(s.keybind_name_result, (KeybindNameResult{false, "", 5})); });
}

}  // namespace
}  // namespace korvi::testing
