/*
 * Drives DialogLoop over a scripted FakeNativeDialogs backend and in-memory queues, to pin down
 * how each request posted on the ops queue becomes native dialog calls and answers on the answers
 * queue. The loop is served one pass at a time with run_pass, or by run on a thread until the quit
 * event is set. Small windows (keybinding name, skin directory) answer later through callbacks the
 * fake keeps, so tests call or drop those callbacks by hand. The checks cover which dialogs are
 * shown and their titles, filters and owner window, how many answers each request posts, what
 * happens once quit is set, and that an idle loop waits instead of polling.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/dialog_loop.h"
#include "support/fake_native_dialogs.h"
#include "util/debug.h"

namespace korvi::testing {
namespace {

using std::chrono_literals::operator""s;
namespace fs = std::filesystem;
using Fail = DialogOutcome<std::string>;

// The loop takes the fake, queues and event declared above it. Members are built in declaration
// order, so the loop, last, sees them all built; '/base' is its base directory.
struct LoopRig {
    FakeNativeDialogs dialogs;
    util::Queue<UiMainOp> ops;
    util::Queue<UiEvent> answers;
    util::Event quit;
    DialogLoop loop{dialogs, ops, answers, quit, "/base"};

    // Serves one request through a whole pass and returns every answer.
    std::vector<UiEvent> serve(UiMainOp op) {
        ops.put(std::move(op));
        // The pass must report true (the loop goes on). drain then returns whatever was posted,
        // which is empty for small windows that answer later through a callback.
        EXPECT_TRUE(loop.run_pass(false));
        return answers.drain();
    }
};

const std::vector<FileType> kFirmwareTypes{{"Firmware binary", "*.bin"}, {"All files", "*.*"}};
const std::vector<FileType> kPakOpenTypes{{"N64 Memory Pak", "*.mpk"}, {"All files", "*.*"}};
const std::vector<FileType> kPakSaveTypes{{"N64 Memory Pak", "*.mpk"}};

// Cancel, chooser failure and a throwing backend all answer with an empty path, as the firmware
// cases show.
UiEvent fw(std::string path) { return UiEvent{UiEventKind::fw_dialog_result, UiPath{std::move(path)}}; }
// refusal is empty unless the chosen file was turned down before the question.
UiEvent pak(std::string prefix, std::string mode, std::string path, std::string refusal = "") {
    return UiEvent{UiEventKind::pak_dialog_result,
                   UiPakDialogResult{std::move(prefix), std::move(mode), std::move(path), std::move(refusal)}};
}

TEST(DialogLoopFirmware, ChooserOutcomesAllAnswerOnce) {
    struct Case {
        const char* what;
        std::deque<DialogOutcome<std::string>> script;
        bool throws;
        std::string path;
    };
    // An empty script makes the fake return a cancel. throw_in_next_call makes the backend throw,
    // yet each case still posts exactly one firmware answer. The path with a space and brackets
    // comes back unchanged.
    const std::vector<Case> cases{
        {"cancelled", {}, false, ""},
        {"chosen", {Fail::ok("/fw/a b[1].bin")}, false, "/fw/a b[1].bin"},
        {"chooser failed", {Fail::fail("bad window path")}, false, ""},
        {"backend threw", {}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopRig rig;
        rig.dialogs.paths = c.script;
        rig.dialogs.throw_in_next_call = c.throws;
        EXPECT_EQ(rig.serve(UiMainOp{UiMainOpKind::pick_fw, std::monostate{}}), (std::vector<UiEvent>{fw(c.path)}));
        ASSERT_EQ(rig.dialogs.calls.size(), 1u);
        EXPECT_EQ(rig.dialogs.calls[0].kind, "open_file");
        EXPECT_EQ(rig.dialogs.calls[0].title, "Select firmware .bin file");
        EXPECT_EQ(rig.dialogs.calls[0].types, kFirmwareTypes);
    }
}

TEST(DialogLoopMemPak, WriteAsksOnlyAfterAFileAndReadSaves) {
    struct Case {
        const char* what;
        UiMainPayload payload;
        std::deque<DialogOutcome<std::string>> paths;
        std::deque<DialogOutcome<bool>> yes_no;
        std::vector<std::string> calls;
        UiEvent answer;
    };
    const PickPakOp write{"WriteN64Pak", "write"};
    const PickPakOp read{"ReadVirtualPak", "read"};
    // Mode 'write' opens a file and asks for confirmation only once a file was chosen. Any other
    // mode, 'read' or 'weird', opens a save chooser. A missing or wrongly shaped payload falls
    // back to prefix '' and mode 'read', so it saves too. A 'no', a failed question or a failed
    // chooser drops the path.
    const std::vector<Case> cases{
        {"write cancelled", write, {}, {}, {"open_file"}, pak("WriteN64Pak", "write", "")},
        {"write, no", write, {Fail::ok("/p.mpk")}, {DialogOutcome<bool>::ok(false)}, {"open_file", "ask_yes_no"},
         pak("WriteN64Pak", "write", "")},
        {"write, yes", write, {Fail::ok("/p.mpk")}, {DialogOutcome<bool>::ok(true)}, {"open_file", "ask_yes_no"},
         pak("WriteN64Pak", "write", "/p.mpk")},
        {"write, question failed", write, {Fail::ok("/p.mpk")}, {DialogOutcome<bool>::fail("x")},
         {"open_file", "ask_yes_no"}, pak("WriteN64Pak", "write", "")},
        {"write, chooser failed", write, {Fail::fail("x")}, {}, {"open_file"}, pak("WriteN64Pak", "write", "")},
        {"read", read, {Fail::ok("/dump.mpk")}, {}, {"save_file"}, pak("ReadVirtualPak", "read", "/dump.mpk")},
        {"read failed", read, {Fail::fail("x")}, {}, {"save_file"}, pak("ReadVirtualPak", "read", "")},
        {"other mode saves", PickPakOp{"ReadN64Pak", "weird"}, {}, {}, {"save_file"}, pak("ReadN64Pak", "weird", "")},
        {"payload of another shape", EditKeybindNameOp{"x"}, {}, {}, {"save_file"}, pak("", "read", "")},
        {"no payload", std::monostate{}, {Fail::ok("/d.mpk")}, {}, {"save_file"}, pak("", "read", "/d.mpk")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopRig rig;
        rig.dialogs.paths = c.paths;
        rig.dialogs.yes_no = c.yes_no;
        // Every case posts exactly one pak answer echoing prefix and mode, whatever the dialogs
        // returned.
        EXPECT_EQ(rig.serve(UiMainOp{UiMainOpKind::pick_pak, c.payload}), (std::vector<UiEvent>{c.answer}));
        std::vector<std::string> kinds;
        for (const auto& call : rig.dialogs.calls) kinds.push_back(call.kind);
        EXPECT_EQ(kinds, c.calls);
        // Each dialog kind carries fixed texts: the question keeps its body in extra, and the save
        // chooser keeps '.mpk' in extra beside its single filter.
        for (const auto& call : rig.dialogs.calls) {
            if (call.kind == "open_file") {
                EXPECT_EQ(call.title, "Select MemPak File");
                EXPECT_EQ(call.types, kPakOpenTypes);
            } else if (call.kind == "ask_yes_no") {
                EXPECT_EQ(call.title, "Confirm Write");
                EXPECT_EQ(call.extra, "This will overwrite the MemPak contents.\n\nContinue?");
            } else {
                EXPECT_EQ(call.title, "Save MemPak Dump");
                EXPECT_EQ(call.extra, ".mpk");
                EXPECT_EQ(call.types, kPakSaveTypes);
            }
        }
    }
}

TEST(DialogLoopMemPak, WrongSizedFileIsRefusedBeforeTheQuestion) {
    // The pid in the directory name keeps concurrent test processes apart; the directory is
    // removed at the end.
    const fs::path dir = fs::temp_directory_path() / ("korvi_paksize_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto make = [&](const char* name, std::size_t size) {
        std::ofstream(dir / name, std::ios::binary) << std::string(size, 'x');
        return (dir / name).string();
    };
    // A 32768-byte file passes to the question; a 100-byte one is refused with its byte count, and
    // no ask_yes_no is made for it.
    const std::string tiny = make("tiny.mpk", 100);
    const std::string whole = make("whole.mpk", 32768);
    struct Case {
        std::string path;
        std::vector<std::string> calls;
        UiEvent answer;
    };
    const std::vector<Case> cases{
        {tiny, {"open_file"}, pak("WriteVirtualPak", "write", "", "Wrong file size: 100 bytes")},
        {whole, {"open_file", "ask_yes_no"}, pak("WriteVirtualPak", "write", whole)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LoopRig rig;
        rig.dialogs.paths = {Fail::ok(c.path)};
        // The question is scripted to say yes so the whole-file case ends with its path, and only
        // the size check can stop the tiny one.
        rig.dialogs.yes_no = {DialogOutcome<bool>::ok(true)};
        EXPECT_EQ(rig.serve(UiMainOp{UiMainOpKind::pick_pak, PickPakOp{"WriteVirtualPak", "write"}}),
                  (std::vector<UiEvent>{c.answer}));
        std::vector<std::string> kinds;
        for (const auto& call : rig.dialogs.calls) kinds.push_back(call.kind);
        EXPECT_EQ(kinds, c.calls);
    }
    fs::remove_all(dir);
}

// The main window closed while a standard dialog was open: the user's later
// answer there must not start anything under the shutdown.
TEST(DialogLoopQuit, AnswerGivenAfterQuitAsksNothingMorePostsNothingAndEndsTheLoop) {
    struct Case {
        const char* what;
        UiMainOp op;
        std::string quit_in;  // the dialog during which the main window closes
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {"firmware chooser", {UiMainOpKind::pick_fw, std::monostate{}}, "open_file", {"open_file"}},
        {"MemPak write chooser", {UiMainOpKind::pick_pak, PickPakOp{"WriteN64Pak", "write"}}, "open_file",
         {"open_file"}},
        {"MemPak overwrite question", {UiMainOpKind::pick_pak, PickPakOp{"WriteN64Pak", "write"}}, "ask_yes_no",
         {"open_file", "ask_yes_no"}},
        {"MemPak save chooser", {UiMainOpKind::pick_pak, PickPakOp{"ReadN64Pak", "read"}}, "save_file",
         {"save_file"}},
        {"colour chooser", {UiMainOpKind::pick_skin_bg_color, PickSkinBgColorOp{"s:bg", Rgb{1, 1, 1}, std::nullopt}},
         "choose_color", {"choose_color"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopRig rig;
        rig.dialogs.paths = {Fail::ok("/chosen.bin")};
        rig.dialogs.yes_no = {DialogOutcome<bool>::ok(true)};
        rig.dialogs.colors = {DialogOutcome<std::optional<Rgb>>::ok(Rgb{9, 9, 9})};
        // on_call runs after a call is recorded, so quit is set while the named dialog is open.
        // After that dialog the loop must post nothing and show no further dialog, and run must
        // return.
        rig.dialogs.on_call = [&] {
            if (rig.dialogs.calls.back().kind == c.quit_in) rig.quit.set();
        };
        rig.ops.put(c.op);
        rig.loop.run();  // returns: the quit is seen right after the dialog
        EXPECT_TRUE(rig.answers.drain().empty());
        std::vector<std::string> kinds;
        for (const auto& call : rig.dialogs.calls) kinds.push_back(call.kind);
        EXPECT_EQ(kinds, c.calls);
        // blocking_waits of 0 shows run returned without ever waiting for more work.
        EXPECT_EQ(rig.dialogs.blocking_waits, 0);
    }
}

TEST(DialogLoopQuit, WindowsAnsweredOrTornDownAfterQuitPostNothing) {
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "torn down");
        LoopRig rig;
        rig.ops.put(UiMainOp{UiMainOpKind::edit_keybind_name, EditKeybindNameOp{"Old", 3}});
        // Both small windows are opened in separate passes and left open; the fake keeps their
        // callbacks.
        ASSERT_TRUE(rig.loop.run_pass(false));
        rig.ops.put(UiMainOp{UiMainOpKind::edit_skin_dir, EditSkinDirOp{"edit", 0, "a"}});
        ASSERT_TRUE(rig.loop.run_pass(false));
        ASSERT_TRUE(rig.dialogs.name_done && rig.dialogs.dir_done);
        // Quit comes before either window ends. Answering them afterwards, or dropping the
        // callbacks as a teardown would, must post nothing.
        rig.quit.set();
        if (answered) {
            rig.dialogs.name_done(true, "Split");
            rig.dialogs.dir_done("/skins");
        } else {
            rig.dialogs.name_done = nullptr;
            rig.dialogs.dir_done = nullptr;
        }
        EXPECT_TRUE(rig.answers.drain().empty());
        // With quit set, even a pass allowed to block returns false instead of waiting.
        EXPECT_FALSE(rig.loop.run_pass(true));
    }
}

UiEvent name_answer(bool accepted, std::string name) {
    return UiEvent{UiEventKind::keybind_name_result, UiKeybindNameResult{accepted, std::move(name)}};
}

TEST(DialogLoopKeybindName, WindowAnswersOnceWithTheTrimmedCutName) {
    struct Case {
        const char* what;
        bool accepted;
        std::string typed;
        std::string name;
    };
    // Names are trimmed of ASCII and Unicode blanks, then cut to 32 characters, not bytes. For
    // example, 33 'é' (two UTF-8 bytes each) become 32, that is 64 bytes. Brackets, braces and
    // dollar signs are kept as typed, and a cancel drops the text.
    const std::vector<Case> cases{
        {"trimmed", true, "  Reset \t", "Reset"},
        {"cut to 32", true, std::string(40, 'a'), std::string(32, 'a')},
        {"cut by characters", true, [] {
             std::string s;
             for (int i = 0; i < 33; ++i) s += "\u00e9";
             return s;
         }(), [] {
             std::string s;
             for (int i = 0; i < 32; ++i) s += "\u00e9";
             return s;
         }()},
        {"Unicode blanks trimmed", true, "\u3000Split\u00a0", "Split"},
        {"empty accepted", true, "   ", ""},
        {"cancel drops the text", false, "Reset", ""},
        {"literal", true, "[exec rm x] $y {z}", "[exec rm x] $y {z}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopRig rig;
        // The name window answers later, so the serving pass posts nothing; the old name is passed
        // as its initial text.
        EXPECT_TRUE(rig.serve(UiMainOp{UiMainOpKind::edit_keybind_name, EditKeybindNameOp{"Old"}}).empty());
        ASSERT_EQ(rig.dialogs.calls.at(0).kind, "name_window");
        EXPECT_EQ(rig.dialogs.calls.at(0).extra, "Old");
        ASSERT_TRUE(rig.dialogs.name_done);
        rig.dialogs.name_done(c.accepted, c.typed);
        rig.dialogs.name_done(true, "again");  // a second answer never reaches the logic thread
        EXPECT_EQ(rig.answers.drain(), (std::vector<UiEvent>{name_answer(c.accepted, c.name)}));
    }
}

TEST(DialogLoopKeybindName, FailuresAnswerNotAcceptedAndSayWhy) {
    std::vector<std::string> lines;
    // Debug output is switched on and routed into lines so failure reasons can be checked; both
    // are reset before the comparison.
    util::set_debug(true);
    util::set_debug_sink([&](const std::string& l) { lines.push_back(l); });
    {
        LoopRig rig;
        rig.dialogs.window_error = "grab failed";
        EXPECT_EQ(rig.serve(UiMainOp{UiMainOpKind::edit_keybind_name, EditKeybindNameOp{"x"}}),
                  (std::vector<UiEvent>{name_answer(false, "")}));
    }
    {
        LoopRig rig;
        // A throwing backend is logged with the thrown message and answered like a window error. A
        // monostate payload gives an empty initial text.
        rig.dialogs.throw_in_next_call = true;
        EXPECT_EQ(rig.serve(UiMainOp{UiMainOpKind::edit_keybind_name, std::monostate{}}),
                  (std::vector<UiEvent>{name_answer(false, "")}));
        EXPECT_EQ(rig.dialogs.calls.at(0).extra, "");  // the default initial text
    }
    util::set_debug_sink(nullptr);
    util::set_debug(false);
    EXPECT_EQ(lines, (std::vector<std::string>{"[Main] Keybinding name dialog failed: grab failed",
                                               "[Main] Keybinding name dialog failed: backend exploded"}));
}

UiEvent dir_answer(std::string mode, std::int64_t idx, std::string path) {
    return UiEvent{UiEventKind::skin_dir_dialog_result, UiSkinDirDialogResult{std::move(mode), idx, std::move(path)}};
}

TEST(DialogLoopSkinDir, AnswersCarryModeAndIndexOnEveryPath) {
    {
        LoopRig rig;
        EXPECT_TRUE(rig.serve(UiMainOp{UiMainOpKind::edit_skin_dir, EditSkinDirOp{"edit", 2, "old/dir"}}).empty());
        EXPECT_EQ(rig.dialogs.calls.at(0).extra, "old/dir");
        // The first result posts with the request's mode and index; the second call to dir_done
        // posts nothing more.
        rig.dialogs.dir_done("/new dir");
        rig.dialogs.dir_done("/again");
        EXPECT_EQ(rig.answers.drain(), (std::vector<UiEvent>{dir_answer("edit", 2, "/new dir")}));
    }
    {
        LoopRig rig;
        // When opening the window fails, the answer is posted at once, still echoing mode 'edit'
        // and index 1 with an empty path.
        rig.dialogs.window_error = "no";
        EXPECT_EQ(rig.serve(UiMainOp{UiMainOpKind::edit_skin_dir, EditSkinDirOp{"edit", 1, "a"}}),
                  (std::vector<UiEvent>{dir_answer("edit", 1, "")}));
    }
    {
        LoopRig rig;
        rig.dialogs.throw_in_next_call = true;
        // A payload of another shape falls back to mode 'add' and index -1.
        EXPECT_EQ(rig.serve(UiMainOp{UiMainOpKind::edit_skin_dir, PickPakOp{"a", "b"}}),
                  (std::vector<UiEvent>{dir_answer("add", -1, "")}));
    }
    {
        // The window is torn down unanswered (the root destroyed): the guard is still released.
        LoopRig rig;
        EXPECT_TRUE(rig.serve(UiMainOp{UiMainOpKind::edit_skin_dir, std::monostate{}}).empty());
        EXPECT_EQ(rig.dialogs.calls.at(0).extra, "");
        // Dropping the stored callback destroys what it captured, and that alone posts the empty
        // answer.
        rig.dialogs.dir_done = nullptr;
        EXPECT_EQ(rig.answers.drain(), (std::vector<UiEvent>{dir_answer("add", -1, "")}));
    }
}

TEST(DialogLoopSkinDir, BrowseStartsInTheTypedDirectoryWhenItExists) {
    const fs::path base = fs::temp_directory_path() / ("korvi_dirloop_" + std::to_string(::getpid()));
    fs::create_directories(base / "skins" / "more");
    const std::string b = base.string();
    // Relative text is joined to the base, surrounding blanks are trimmed, and an absolute path
    // stays as it is. A missing directory or blank text falls back to the base itself.
    EXPECT_EQ(_current_initial_dir("skins/more", b), b + "/skins/more");
    EXPECT_EQ(_current_initial_dir("  skins  ", b), b + "/skins");
    EXPECT_EQ(_current_initial_dir(b + "/skins", b), b + "/skins");
    EXPECT_EQ(_current_initial_dir("missing", b), b);
    EXPECT_EQ(_current_initial_dir("   ", b), b);
    EXPECT_EQ(_current_initial_dir("", b), b);
    fs::remove_all(base);
}

UiEvent color_answer(std::string key, std::optional<Rgb> rgb, std::optional<Rgb> def) {
    return UiEvent{UiEventKind::skin_bg_color_result, UiSkinBgColorResult{std::move(key), rgb, def}};
}

TEST(DialogLoopColor, InitialColourClampedAndEveryOutcomeAnswered) {
    struct Case {
        const char* what;
        UiMainPayload payload;
        std::deque<DialogOutcome<std::optional<Rgb>>> script;
        Rgb shown;
        UiEvent answer;
    };
    // The initial colour (300, -5, 12) is clamped per channel to 0..255, so the chooser shows
    // (255, 0, 12). The default (9, 9, 9) is echoed back.
    const PickSkinBgColorOp op{"skins/a:bg", Rgb{300, -5, 12}, Rgb{9, 9, 9}};
    using C = DialogOutcome<std::optional<Rgb>>;
    // Cancel answers with no colour but keeps the default. A failure drops the default too. A
    // missing payload shows black and answers with key ''.
    const std::vector<Case> cases{
        {"cancelled", op, {}, Rgb{255, 0, 12}, color_answer("skins/a:bg", std::nullopt, Rgb{9, 9, 9})},
        {"chosen", op, {C::ok(Rgb{1, 2, 3})}, Rgb{255, 0, 12}, color_answer("skins/a:bg", Rgb{1, 2, 3}, Rgb{9, 9, 9})},
        {"failed: three-element form", op, {C::fail("x")}, Rgb{255, 0, 12},
         color_answer("skins/a:bg", std::nullopt, std::nullopt)},
        {"no payload", std::monostate{}, {C::ok(Rgb{4, 5, 6})}, Rgb{0, 0, 0},
         color_answer("", Rgb{4, 5, 6}, std::nullopt)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopRig rig;
        rig.dialogs.colors = c.script;
        EXPECT_EQ(rig.serve(UiMainOp{UiMainOpKind::pick_skin_bg_color, c.payload}), (std::vector<UiEvent>{c.answer}));
        EXPECT_EQ(rig.dialogs.calls.at(0).title, "Background Color");
        EXPECT_EQ(rig.dialogs.calls.at(0).color, c.shown);
    }
}

TEST(DialogLoopColor, ChooserSeesTheQuitEvent) {
    LoopRig rig;
    // The fake may poll quitting while the chooser runs. It reads false before quit and true
    // after, so the backend gets a live view of the event, not a copy.
    rig.dialogs.on_call = [&] {
        EXPECT_FALSE(rig.dialogs.quitting ? rig.dialogs.quitting() : false);
    };
    rig.serve(UiMainOp{UiMainOpKind::pick_skin_bg_color, PickSkinBgColorOp{}});
    ASSERT_TRUE(rig.dialogs.quitting);
    EXPECT_FALSE(rig.dialogs.quitting());
    rig.quit.set();
    EXPECT_TRUE(rig.dialogs.quitting());
}

TEST(DialogLoop, AboutUnknownAndMalformedRequestsAnswerNothing) {
    LoopRig rig;
    EXPECT_TRUE(rig.serve(UiMainOp{UiMainOpKind::show_about, std::monostate{}}).empty());
    ASSERT_EQ(rig.dialogs.calls.size(), 1u);
    EXPECT_EQ(rig.dialogs.calls[0].kind, "show_info");
    EXPECT_EQ(rig.dialogs.calls[0].title, "About Korvi");
    EXPECT_EQ(rig.dialogs.calls[0].extra, "Korvi V2.1.1");
    // Kinds outside the enum, 99 and -1, show no dialog and post nothing, even with a payload. The
    // About box before them posts nothing either.
    EXPECT_TRUE(rig.serve(UiMainOp{static_cast<UiMainOpKind>(99), std::monostate{}}).empty());
    EXPECT_TRUE(rig.serve(UiMainOp{static_cast<UiMainOpKind>(-1), PickPakOp{}}).empty());
    EXPECT_EQ(rig.dialogs.calls.size(), 1u);
}

TEST(DialogLoop, OneRequestPerPassInPostingOrder) {
    LoopRig rig;
    rig.ops.put(UiMainOp{UiMainOpKind::pick_fw, std::monostate{}});
    rig.ops.put(UiMainOp{UiMainOpKind::pick_pak, PickPakOp{"ReadN64Pak", "read"}});
    // Two requests queued together are served one per pass, in posting order, with no waiting.
    // Once quit is set, the next pass returns false.
    ASSERT_TRUE(rig.loop.run_pass(false));
    EXPECT_EQ(rig.answers.drain(), (std::vector<UiEvent>{fw("")}));
    ASSERT_TRUE(rig.loop.run_pass(false));
    EXPECT_EQ(rig.answers.drain(), (std::vector<UiEvent>{pak("ReadN64Pak", "read", "")}));
    EXPECT_EQ(rig.dialogs.blocking_waits, 0);
    rig.quit.set();
    EXPECT_FALSE(rig.loop.run_pass(false));
}

TEST(DialogLoop, RequestsPostedWhileAChooserIsOpenWaitForTheNextPass) {
    LoopRig rig;
    int posted = 0;
    // The first dialog call posts a second request while the chooser is open. run_pass(true)
    // serves the first and returns; the new request waits for the next pass.
    rig.dialogs.on_call = [&] {
        if (posted++ == 0) rig.ops.put(UiMainOp{UiMainOpKind::pick_fw, std::monostate{}});
    };
    rig.ops.put(UiMainOp{UiMainOpKind::pick_pak, PickPakOp{"ReadN64Pak", "read"}});
    ASSERT_TRUE(rig.loop.run_pass(true));  // must not block: a request is waiting
    EXPECT_EQ(rig.answers.drain(), (std::vector<UiEvent>{pak("ReadN64Pak", "read", "")}));
    ASSERT_TRUE(rig.loop.run_pass(true));
    EXPECT_EQ(rig.answers.drain(), (std::vector<UiEvent>{fw("")}));
    EXPECT_EQ(rig.dialogs.blocking_waits, 0);
}

TEST(DialogLoop, BlocksWhileIdleAndWakesForWorkAndForQuit) {
    LoopRig rig;
    // run blocks on its own thread. answers.get waits up to 30 s for each answer, so a loop that
    // never wakes fails rather than hangs.
    std::thread t([&] { rig.loop.run(); });
    rig.ops.put(UiMainOp{UiMainOpKind::pick_fw, std::monostate{}});
    EXPECT_EQ(rig.answers.get(30s), fw(""));
    rig.ops.put(UiMainOp{UiMainOpKind::pick_fw, std::monostate{}});
    EXPECT_EQ(rig.answers.get(30s), fw(""));
    rig.quit.set();
    t.join();
    // A loop that polled would have made thousands of passes; this one woke
    // once per put and once for quit, plus the passes that served.
    EXPECT_LE(rig.dialogs.process_calls, 8);
    // At least the two puts and the quit must each have woken the backend.
    EXPECT_GE(rig.dialogs.wakes(), 3);
}

TEST(DialogLoop, ListenersAreRemovedWithTheLoop) {
    FakeNativeDialogs dialogs;
    util::Queue<UiMainOp> ops;
    util::Queue<UiEvent> answers;
    util::Event quit;
    { DialogLoop loop(dialogs, ops, answers, quit, "/b"); }
    ops.put(UiMainOp{UiMainOpKind::pick_fw, std::monostate{}});
    quit.set();
    EXPECT_EQ(dialogs.wakes(), 0);
}

// A refused request reaches the backend's raiser at once, with no pass of
// the loop (a chooser may be blocking it), and nothing once the loop is gone.
TEST(DialogLoop, RaiseRingGoesStraightToTheBackend) {
    FakeNativeDialogs dialogs;
    util::Queue<UiMainOp> ops;
    util::Queue<UiEvent> answers;
    util::Event quit;
    util::Doorbell raise;
    {
        DialogLoop loop(dialogs, ops, answers, quit, "/b", DialogLoopLinks{&raise, {}});
        // A ring, from this thread or another, calls the backend's raiser directly; process_calls
        // stays 0 because no pass runs.
        raise.ring();
        EXPECT_EQ(dialogs.raises(), 1);
        std::thread other([&] { raise.ring(); });
        other.join();
        EXPECT_EQ(dialogs.raises(), 2);
        EXPECT_EQ(dialogs.process_calls, 0);
    }
    // With the loop gone, the ring reaches the backend no more.
    raise.ring();
    EXPECT_EQ(dialogs.raises(), 2);
}

// Every dialog of a request is shown for the main window as it is when the
// request is served; before the window is up there is no owner.
TEST(DialogLoop, DialogsBelongToTheMainWindowOfTheirRequest) {
    FakeNativeDialogs dialogs;
    util::Queue<UiMainOp> ops;
    util::Queue<UiEvent> answers;
    util::Event quit;
    std::optional<NativeWindowId> window;
    // The owner callback is read when each request is served, so changing window between cases
    // changes the owner of that request's dialogs.
    DialogLoop loop(dialogs, ops, answers, quit, "/b", DialogLoopLinks{nullptr, [&] { return window; }});
    struct Case {
        const char* what;
        std::optional<NativeWindowId> window;
        UiMainOp op;
        std::size_t calls;
    };
    const std::vector<Case> cases{
        {"window not up yet", std::nullopt, UiMainOp{UiMainOpKind::pick_fw, std::monostate{}}, 1},
        {"MemPak chooser", 0x2a00007, UiMainOp{UiMainOpKind::pick_pak, PickPakOp{"WriteVirtualPak", "write"}}, 1},
        {"colour chooser", 0x2a00007, UiMainOp{UiMainOpKind::pick_skin_bg_color, PickSkinBgColorOp{}}, 1},
        {"skin dir window", 0x2a00007, UiMainOp{UiMainOpKind::edit_skin_dir, EditSkinDirOp{"add", -1, ""}}, 1},
        {"name window", 0x3c00001, UiMainOp{UiMainOpKind::edit_keybind_name, EditKeybindNameOp{"", 1}}, 1},
        {"window gone", std::nullopt, UiMainOp{UiMainOpKind::show_about, std::monostate{}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window = c.window;
        // Each request here makes exactly one dialog, owned by the case's window or by none; calls
        // and owners are cleared so each case counts only its own.
        dialogs.calls.clear();
        dialogs.owners.clear();
        ops.put(c.op);
        ASSERT_TRUE(loop.run_pass(false));
        answers.drain();
        EXPECT_EQ(dialogs.calls.size(), c.calls);
        EXPECT_EQ(dialogs.owners, std::vector<std::optional<NativeWindowId>>(c.calls, c.window));
        // A small window left open answers (cancelled) as it goes, while the queue is still there.
        dialogs.name_done = nullptr;
        dialogs.dir_done = nullptr;
    }
}


TEST(DialogLoopKeybindName, AnswersCarryTheRequestsToken) {
    {
        LoopRig rig;
        EXPECT_TRUE(rig.serve(UiMainOp{UiMainOpKind::edit_keybind_name, EditKeybindNameOp{"Old", 9}}).empty());
        ASSERT_TRUE(rig.dialogs.name_done);
        // The token given with the request (9 here, 4 below) returns in the answer, both when a
        // name is accepted and when the window fails to open.
        rig.dialogs.name_done(true, " Split ");
        EXPECT_EQ(rig.answers.drain(),
                  (std::vector<UiEvent>{{UiEventKind::keybind_name_result, UiKeybindNameResult{true, "Split", 9}}}));
    }
    {
        LoopRig rig;
        rig.dialogs.window_error = "grab failed";
        EXPECT_EQ(rig.serve(UiMainOp{UiMainOpKind::edit_keybind_name, EditKeybindNameOp{"x", 4}}),
                  (std::vector<UiEvent>{{UiEventKind::keybind_name_result, UiKeybindNameResult{false, "", 4}}}));
    }
}

}  // namespace
}  // namespace korvi::testing
