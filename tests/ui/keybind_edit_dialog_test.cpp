/*
 * Tests the dialog that edits one keybinding record. It covers opening from a stored position or
 * as a new record, toggling controller buttons, capturing a key, asking a separate dialog for a
 * name by token, and saving into the stored list before returning to the keybinds list. Every test
 * runs on the EditorsRig fixture, which holds the dialog stack, a host that collects toasts and
 * posted events, and the stored bindings. Tests drive the editor through actions, key presses or
 * clicks, then inspect the KeybindEditRecord held by the open modal. Most tables reopen the editor
 * for each row.
 */
#include <gtest/gtest.h>

#include "editors_fixture.h"
#include "keys/keybinds.h"
#include "ui/dialogs/keybind_store.h"

namespace korvi::ui {
namespace {

using editors_testing::bind;
using editors_testing::EditorsRig;
using Json = nlohmann::ordered_json;

// Three stored records. Position 0 is an enabled N64 binding named Split on f1, position 1 is a
// disabled GameCube binding with buttons x and y, and position 2 is an unnamed N64 binding on f3.
// Expected positions and types in these tests refer to them.
struct KeybindEditor : EditorsRig {
    KeybindEditor() {
        set_binds(Json::array({bind("n64", {"a"}, "f1", "Split"), bind("gamecube", {"x", "y"}, "f2", "", false),
                               bind("n64", {"l"}, "f3")}));
    }
    // Passes open_keybinds along; tests see the list reopen after save, cancel or a second Esc.
    // The draw lays out the widgets so that later lookups by action find them.
    std::shared_ptr<KeybindEditRecord> open_editor(const std::string& type, std::int64_t idx) {
        open_keybind_edit(dialogs, type, idx, open_keybinds);
        draw();
        return open_record<KeybindEditRecord>();
    }
    // Sends the action straight to the editor's handler without hit testing; the return says
    // whether the handler took it.
    bool act(const std::shared_ptr<KeybindEditRecord>& m, ActionId name, ActionPayload payload = {}) {
        return keybind_edit_action(dialogs, m, WidgetAction(name, std::move(payload)));
    }
    // Null when the widget found for the action is not a button.
    const ButtonWidget* button(ActionId action) { return dynamic_cast<const ButtonWidget*>(find(action)); }
};

TEST_F(KeybindEditor, OpeningCopiesTheStoredBindingOrStartsANewOne) {
    struct Row {
        const char* what;
        std::string type;
        std::int64_t idx;
        std::string want_type;
        std::vector<std::string> buttons;
        std::string key, name;
        bool enabled;
    };
    // idx -1 starts a new record of the given type. A stored position takes that record's type
    // over the argument, so nes becomes gamecube. A position past the end keeps the index but
    // opens empty, and an unknown type falls back to n64. edit_idx is kept exactly as passed.
    const Row rows[] = {
        {"new", "n64", -1, "n64", {}, "", "", true},
        {"stored type wins", "nes", 1, "gamecube", {"x", "y"}, "f2", "", false},
        {"edit", "n64", 0, "n64", {"a"}, "f1", "Split", true},
        {"index past the end opens empty", "snes", 7, "snes", {}, "", "", true},
        {"not a type", "wii", -1, "n64", {}, "", "", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto m = open_editor(r.type, r.idx);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->edit_idx, r.idx);
        EXPECT_EQ(m->ctrl_type, r.want_type);
        EXPECT_EQ(m->buttons, r.buttons);
        EXPECT_EQ(m->key, r.key);
        EXPECT_EQ(m->name, r.name);
        EXPECT_EQ(m->enabled, r.enabled);
        // A freshly opened editor is neither capturing a key nor waiting for a name answer.
        EXPECT_FALSE(m->capturing);
        EXPECT_FALSE(m->awaiting_name);
    }
}

// With no buttons and no key, save is disabled while cancel stays available.
TEST_F(KeybindEditor, ANewBindingStartsWithSaveDisabled) {
    open_editor("n64", -1);
    EXPECT_EQ(button(KeybindEditAction::name)->text, "(optional) Click to name\u2026");
    EXPECT_EQ(button(KeybindEditAction::capture)->text, "Click to set\u2026");
    EXPECT_FALSE(button(KeybindEditAction::save)->enabled);
    EXPECT_TRUE(button(KeybindEditAction::cancel)->enabled);
}

// Events in the editor and the state they leave.
TEST_F(KeybindEditor, StateTable) {
    // One event, followed by the state expected after it; toasts counts all toasts since the row
    // began.
    struct Step {
        std::string event;  // "capture", "name", "key:<sym>", "answer", "btn:<name>"
        bool capturing, awaiting;
        std::string key;
        std::size_t toasts;
    };
    struct Row {
        const char* what;
        std::vector<Step> steps;
    };
    // Every row starts from position 0, whose key is f1. While a name answer is awaited, keys are
    // swallowed, Esc included, and the key stays unchanged. Starting capture again lets the next
    // key land, F2 here, while the wait goes on.
    const Row rows[] = {
        {"capture takes a key",
         {{"capture", true, false, "f1", 0}, {"key:" + std::to_string(SDLK_F9), false, false, "f9", 0}}},
        {"an unbindable key keeps capturing with a toast",
         {{"capture", true, false, "f1", 0},
          {"key:" + std::to_string(SDLK_AUDIOPLAY), true, false, "f1", 1},
          {"key:" + std::to_string(SDLK_q), false, false, "q", 1}}},
        {"Esc ends the capture, the key unchanged",
         {{"capture", true, false, "f1", 0}, {"key:" + std::to_string(SDLK_ESCAPE), false, false, "f1", 0}}},
        {"a second click on Binds to keeps capturing",
         {{"capture", true, false, "f1", 0}, {"capture", true, false, "f1", 0}}},
        {"Name ends the capture; keys are ignored while waiting",
         {{"capture", true, false, "f1", 0},
          {"name", false, true, "f1", 0},
          {"key:" + std::to_string(SDLK_a), false, true, "f1", 0},
          {"key:" + std::to_string(SDLK_ESCAPE), false, true, "f1", 0},
          {"answer", false, false, "f1", 0}}},
        {"waiting and capturing",
         {{"name", false, true, "f1", 0},
          {"capture", true, true, "f1", 0},
          {"key:" + std::to_string(SDLK_F2), false, true, "f2", 0}}},
        {"buttons toggle in any state",
         {{"capture", true, false, "f1", 0}, {"btn:z", true, false, "f1", 0}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Toasts accumulate on the host across rows, so they are cleared before each row's counts.
        host.toasts.clear();
        const auto m = open_editor("n64", 0);
        for (const Step& s : r.steps) {
            SCOPED_TRACE(s.event);
            if (s.event == "capture") {
                EXPECT_TRUE(act(m, KeybindEditAction::capture));
            } else if (s.event == "name") {
                EXPECT_TRUE(act(m, KeybindEditAction::name));
            } else if (s.event == "answer") {
                // Answers with the editor's current token, the only one it accepts.
                EXPECT_TRUE(keybind_name_answer(dialogs, KeybindNameResult{true, "Reset", m->name_token}));
            } else if (s.event.starts_with("btn:")) {
                EXPECT_TRUE(act(m, KeybindEditAction::button, s.event.substr(4)));
            } else {
                // The event carries the SDL keycode as a decimal number after "key:", read back
                // with stol.
                EXPECT_TRUE(key(static_cast<SDL_Keycode>(std::stol(s.event.substr(4)))));
            }
            EXPECT_EQ(m->capturing, s.capturing);
            EXPECT_EQ(m->awaiting_name, s.awaiting);
            EXPECT_EQ(m->key, s.key);
            EXPECT_EQ(host.toasts.size(), s.toasts);
            // None of these events closes the editor, not even Esc.
            EXPECT_EQ(open_kind(), ModalKind::keybind_edit);
        }
    }
}

TEST_F(KeybindEditor, UnbindableKeyToast) {
    const auto m = open_editor("n64", -1);
    act(m, KeybindEditAction::capture);
    key(SDLK_AUDIOPLAY);
    ASSERT_EQ(host.toasts.size(), 1u);
    EXPECT_EQ(host.toasts[0].text, "That key cannot be used for a binding.");
    EXPECT_EQ(host.toasts[0].color, (Rgb{220, 140, 80}));
    EXPECT_DOUBLE_EQ(host.toasts[0].seconds, 2.5);
    // After the refused key, capture is still running, so the capture button keeps prompting for a
    // key.
    draw();
    EXPECT_EQ(button(KeybindEditAction::capture)->text, "Press a key\u2026");
}

TEST_F(KeybindEditor, EscapeWhileIdleGoesBackToTheListUnchanged) {
    // Position 2 is the N64 binding with button l. The first Esc only ends capture; the second,
    // with the editor idle, returns to the list on n64 with position 2 selected. The r toggle was
    // never saved, so the stored buttons are still just l.
    const auto m = open_editor("n64", 2);
    act(m, KeybindEditAction::button, std::string("r"));
    act(m, KeybindEditAction::capture);
    EXPECT_TRUE(key(SDLK_ESCAPE));
    EXPECT_EQ(open_kind(), ModalKind::keybind_edit);
    EXPECT_TRUE(key(SDLK_ESCAPE));
    ASSERT_EQ(open_kind(), ModalKind::keybinds);
    const auto list = open_record<KeybindsRecord>();
    EXPECT_EQ(list->ctrl_type, "n64");
    EXPECT_EQ(list->sel_idx, 2);
    EXPECT_EQ(binds()[2]["buttons"], Json::array({"l"}));
}

TEST_F(KeybindEditor, EveryKeyIsTakenWhileTheEditorIsOpen) {
    open_editor("n64", 0);
    EXPECT_TRUE(key(SDLK_a));
    // A key release is also consumed while the editor is open, and Esc on key up closes nothing.
    SDL_KeyboardEvent up{};
    up.type = SDL_KEYUP;
    up.keysym.sym = SDLK_ESCAPE;
    EXPECT_TRUE(dialogs.handle_key(up));
    EXPECT_EQ(open_kind(), ModalKind::keybind_edit);
}

TEST_F(KeybindEditor, ButtonsKeepTheOrderOfChoice) {
    struct Row {
        std::vector<std::string> clicks;
        std::vector<std::string> buttons;
    };
    // A click appends a button that is absent and removes one that is present, so click order
    // decides the result: a,z,a leaves z, and z,a,z,z removes z, then appends it again after a.
    const Row rows[] = {
        {{"a", "z", "a"}, {"z"}},
        {{"z", "a"}, {"z", "a"}},
        {{"z", "a", "z", "z"}, {"a", "z"}},
    };
    for (const Row& r : rows) {
        const auto m = open_editor("n64", -1);
        for (const std::string& b : r.clicks) {
            draw();
            press(KeybindEditAction::button, b);
        }
        EXPECT_EQ(m->buttons, r.buttons);
    }
}

TEST_F(KeybindEditor, SaveTable) {
    struct Row {
        const char* what;
        std::int64_t idx;
        std::vector<std::string> buttons;
        std::string key;
        bool saves;
        std::int64_t saved_at;
    };
    // All rows open with type gamecube. Position 1 is a stored gamecube record and is edited in
    // place. -1 and 9 append at position 3, the end of the three-record list. An empty button
    // list, or a stored key that is not a canonical name, keeps save disabled.
    const Row rows[] = {
        {"edit in place", 1, {"z", "a"}, "f8", true, 1},
        {"new appended to the whole list", -1, {"b"}, "home", true, 3},
        {"index past the end appends", 9, {"b"}, "home", true, 3},
        {"no button", -1, {}, "f8", false, 0},
        {"stored non-canonical key", 0, {"a"}, "hyper", false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Position 1 is named Pause here, so an in-place save can be seen keeping a stored name
        // and disabled flag that the editor never touched.
        set_binds(Json::array({bind("n64", {"a"}, "f1", "Split"), bind("gamecube", {"x", "y"}, "f2", "Pause", false),
                               bind("n64", {"l"}, "f3")}));
        const auto m = open_editor("gamecube", r.idx);
        // Fields are set directly on the record, skipping capture; the draw then recomputes the
        // save button from them.
        m->buttons = r.buttons;
        m->key = r.key;
        draw();
        EXPECT_EQ(button(KeybindEditAction::save)->enabled, r.saves);
        // Save reports handled even when nothing is saved; the editor then stays open and the list
        // is untouched.
        EXPECT_TRUE(act(m, KeybindEditAction::save));
        if (!r.saves) {
            EXPECT_EQ(open_kind(), ModalKind::keybind_edit);
            EXPECT_EQ(binds().size(), 3u);
            continue;
        }
        const Json b = binds();
        // An appended save grows the list to four records, while an in-place save keeps three.
        ASSERT_EQ(b.size(), r.saved_at == 3 ? 4u : 3u);
        const Json& saved = b[static_cast<std::size_t>(r.saved_at)];
        EXPECT_EQ(saved["ctrl_type"], m->ctrl_type);
        EXPECT_EQ(saved["buttons"], Json(r.buttons));
        EXPECT_EQ(saved["key"], r.key);
        if (r.idx == 1) {
            EXPECT_EQ(saved["name"], "Pause");
            EXPECT_EQ(saved["enabled"], false);  // carried through
        }
        ASSERT_EQ(open_kind(), ModalKind::keybinds);
        // The list reopens on the saved record's type, selecting its whole-list position.
        EXPECT_EQ(open_record<KeybindsRecord>()->sel_idx, r.saved_at);
        EXPECT_EQ(open_record<KeybindsRecord>()->ctrl_type, m->ctrl_type);
    }
}

TEST_F(KeybindEditor, SaveWritesTheFiveKeysInOrder) {
    const auto m = open_editor("nes", -1);
    m->buttons = {"start", "select"};
    m->key = "f12";
    m->name = "Reset";
    act(m, KeybindEditAction::save);
    const Json stored = binds();
    std::vector<std::string> keys;
    // ordered_json keeps insertion order, so iterating items reads the keys in the order the save
    // wrote them; position 3 is the new record after the fixture's three.
    for (const auto& item : stored[3].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"ctrl_type", "buttons", "key", "name", "enabled"}));
}

TEST_F(KeybindEditor, ANonCanonicalStoredKeyIsShownUntilReplaced) {
    set_binds(Json::array({bind("n64", {"a"}, "hyper")}));
    const auto m = open_editor("n64", 0);
    // A non-canonical stored key is shown as its raw text, and save stays off until a captured key
    // replaces it. The captured key is then shown by its display name, F4, while StateTable shows
    // the record storing lower-case names such as f9.
    EXPECT_EQ(button(KeybindEditAction::capture)->text, "hyper");
    EXPECT_FALSE(button(KeybindEditAction::save)->enabled);
    act(m, KeybindEditAction::capture);
    key(SDLK_F4);
    draw();
    EXPECT_EQ(button(KeybindEditAction::capture)->text, "F4");
    EXPECT_TRUE(button(KeybindEditAction::save)->enabled);
}

TEST_F(KeybindEditor, CancelReturnsToTheListOnTheEditedRow) {
    const auto m = open_editor("n64", -1);
    // Cancel discards the toggled button, so the list still holds three records.
    act(m, KeybindEditAction::button, std::string("a"));
    EXPECT_TRUE(press(KeybindEditAction::cancel));
    ASSERT_EQ(open_kind(), ModalKind::keybinds);
    EXPECT_EQ(binds().size(), 3u);
    draw();
    EXPECT_EQ(open_record<KeybindsRecord>()->sel_idx, 0);  // -1 fell to the first row
}

TEST_F(KeybindEditor, TitleAndHint) {
    struct Row {
        const char* what;
        std::string type;
        std::int64_t idx;
        std::vector<std::string> buttons;
        std::string key;
        bool capturing, awaiting;
        std::string title, hint;
    };
    // The title is the type's display name, a dash, then New when edit_idx is -1 and Edit
    // otherwise, even for a position 5 that need not exist. The hint follows a precedence:
    // awaiting a name, then capturing, then no buttons, then no key, else the save prompt. A
    // non-canonical key still counts as set for the hint.
    const Row rows[] = {
        {"new", "n64", -1, {}, "", false, false, "N64 \u2014 New Keybinding", "Please pick at least one button"},
        {"edit", "classiccontroller", 5, {"a"}, "", false, false, "Wii CC \u2014 Edit Keybinding",
         "Please choose the key to bind to"},
        {"ready", "nes", 0, {"a"}, "f1", false, false, "NES \u2014 Edit Keybinding", "Click save to finish"},
        {"unknown key text", "nes", 0, {"a"}, "hyper", false, false, "NES \u2014 Edit Keybinding",
         "Click save to finish"},
        {"capturing", "snes", -1, {}, "", true, false, "SNES \u2014 New Keybinding",
         "Press the key to bind to (Esc to cancel)"},
        {"waiting wins", "snes", -1, {}, "", true, true, "SNES \u2014 New Keybinding", "Edit the name in the dialog..."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Built by hand without opening a dialog, since the title and hint depend only on these
        // fields.
        KeybindEditRecord m;
        m.ctrl_type = r.type;
        m.edit_idx = r.idx;
        m.buttons = r.buttons;
        m.key = r.key;
        m.capturing = r.capturing;
        m.awaiting_name = r.awaiting;
        EXPECT_EQ(keybind_edit_title(m), r.title);
        EXPECT_EQ(keybind_edit_hint(m), r.hint);
    }
}

// ---- The name round trip ----

TEST_F(KeybindEditor, NameRequestCarriesATokenAndOnlyItsAnswerLands) {
    // Position 0 is named Split, which the request carries as its initial text. The token is
    // nonzero, so an answer with token 0 cannot match a waiting editor.
    const auto a = open_editor("n64", 0);
    EXPECT_TRUE(press(KeybindEditAction::name));
    ASSERT_EQ(host.posted.size(), 1u);
    const auto* req = std::get_if<UiKeybindNameRequest>(&host.posted[0].payload);
    ASSERT_TRUE(req);
    EXPECT_EQ(host.posted[0].kind, UiEventKind::keybind_name_dialog);
    EXPECT_EQ(req->initial, "Split");
    EXPECT_EQ(req->token, a->name_token);
    EXPECT_NE(a->name_token, 0u);
    draw();
    EXPECT_EQ(button(KeybindEditAction::name)->text, "Waiting for dialog\u2026");
    EXPECT_FALSE(button(KeybindEditAction::name)->enabled);

    // The user leaves A by mouse and opens B, which asks for its own name.
    EXPECT_TRUE(press(KeybindEditAction::cancel));
    open_editor("n64", 2);
    const auto b = open_record<KeybindEditRecord>();
    // A is cancelled without an answer; B's request gets a different token, so A's late answer
    // cannot be taken as B's.
    act(b, KeybindEditAction::name);
    ASSERT_NE(b->name_token, a->name_token);

    struct Row {
        const char* what;
        KeybindNameResult answer;
        bool applied;
    };
    // An answer is applied only when its token matches the open editor's and that editor is still
    // waiting; each row checks the returned flag.
    const Row rows[] = {
        {"A's late answer", {true, "For A", a->name_token}, false},
        {"an answer without a token", {true, "Nobody's", 0}, false},
        {"B's answer", {true, "For B", b->name_token}, true},
        {"B's answer again", {true, "Twice", b->name_token}, false},  // B no longer waits
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(keybind_name_answer(dialogs, r.answer), r.applied);
    }
    EXPECT_EQ(b->name, "For B");
    EXPECT_FALSE(b->awaiting_name);
}

// The waiting Name button stays disabled; a click on it brings the name
// window forward, as a refused request does, and asks for no second one.
TEST_F(KeybindEditor, AClickOnTheWaitingNameButtonRaisesItsWindow) {
    const auto m = open_editor("n64", 0);
    EXPECT_TRUE(press(KeybindEditAction::name));
    const std::uint64_t token = m->name_token;
    draw();
    host.posted.clear();
    // The name button's rect from the last draw supplies the click points below.
    const Rect name = find(KeybindEditAction::name)->rect;
    struct Row {
        const char* what;
        Point at;
        std::vector<UiEvent> posted;
    };
    const UiEvent raise{UiEventKind::raise_dialog, UiRaiseDialog{UiRaiseDialog::Refusal::said}};
    // The button's top-left corner counts as inside it, while a point 4 units left of its left
    // edge posts nothing.
    const Row rows[] = {
        {"on the button", centre_of(name), {raise}},
        {"on its corner", {name.x, name.y}, {raise}},
        {"beside it", {name.x - 4, name.y + name.h / 2}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        host.posted.clear();
        press_design(r.at);
        EXPECT_EQ(host.posted, r.posted);
        // A raise click neither ends the wait nor issues a new token.
        EXPECT_TRUE(m->awaiting_name);
        EXPECT_EQ(m->name_token, token);
        EXPECT_EQ(open_kind(), ModalKind::keybind_edit);
    }
    // Once answered the button asks again.
    EXPECT_TRUE(keybind_name_answer(dialogs, KeybindNameResult{false, "", token}));
    draw();
    host.posted.clear();
    EXPECT_TRUE(press(KeybindEditAction::name));
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0].kind, UiEventKind::keybind_name_dialog);
}

TEST_F(KeybindEditor, NameAnswers) {
    struct Row {
        const char* what;
        bool accepted;
        std::string text;
        std::string name_after;
    };
    // An accepted answer replaces the name, even with empty text, while a cancelled one keeps the
    // stored Split.
    const Row rows[] = {
        {"accepted", true, "Reset", "Reset"},
        {"accepted empty clears", true, "", ""},
        {"cancelled keeps", false, "", "Split"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto m = open_editor("n64", 0);
        act(m, KeybindEditAction::name);
        EXPECT_TRUE(keybind_name_answer(dialogs, {r.accepted, r.text, m->name_token}));
        EXPECT_EQ(m->name, r.name_after);
        EXPECT_FALSE(m->awaiting_name);
    }
    // With the list open, or nothing open, no editor can take the answer, so it reports false
    // whatever its token.
    open_keybinds(dialogs);
    EXPECT_FALSE(keybind_name_answer(dialogs, {true, "x", 1}));  // another kind open
    dialogs.close();
    EXPECT_FALSE(keybind_name_answer(dialogs, {true, "x", 1}));  // none open
}

TEST_F(KeybindEditor, ALongNameIsShortenedOnTheButtonOnly) {
    // The label is cut to end in "..." and comes out shorter than the name, while the record keeps
    // all 32 characters for saving.
    const std::string longest(32, 'W');
    set_binds(Json::array({bind("n64", {"a"}, "f1", longest)}));
    const auto m = open_editor("n64", 0);
    const std::string shown = button(KeybindEditAction::name)->text;
    EXPECT_TRUE(shown.ends_with("...")) << shown;
    EXPECT_LT(shown.size(), longest.size());
    EXPECT_EQ(m->name, longest);
}

TEST_F(KeybindEditor, ASmallWindowScalesTheSameLayoutDown) {
    // In a 300 by 250 window, the layout keeps its 420 by 355 design size and is drawn into a
    // narrower rect.
    host.resize(300, 250);
    const auto m = open_editor("n64", 0);
    ASSERT_TRUE(m->rect && m->_design_size);
    EXPECT_EQ(*m->_design_size, (Size{420, 355}));
    EXPECT_LT(m->rect->w, 420);
    EXPECT_TRUE(press(KeybindEditAction::capture));  // presses still land on the scaled widgets
    EXPECT_TRUE(m->capturing);
}

}  // namespace
}  // namespace korvi::ui
