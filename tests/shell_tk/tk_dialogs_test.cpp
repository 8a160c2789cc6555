// The Tk backend on a real X server (CTest runs this under a private Xvfb).
// The standard choosers are replaced by recording procs where the test needs
// their arguments; the small windows are driven through their widgets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include <unistd.h>

#include "shell/dialog_loop.h"
#include "shell/tk_dialogs.h"

namespace korvi::testing {
namespace {

namespace fs = std::filesystem;

// One backend serves every test in the suite, so each test must leave the interpreter as it found
// it. SetUp and TearDown undo what the previous test replaced or left open.
class TkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // With no DISPLAY no backend is made at all, and SetUp then skips each test before it
        // touches tk_.
        if (!std::getenv("DISPLAY")) return;
        std::string error;
        // release() hands the backend to the raw static pointer, which TearDownTestSuite deletes.
        // A null result is reported with the error text that create filled in.
        tk_ = TkDialogs::create("korvi_tests_shell_tk", TkIconFiles{}, &error).release();
        if (!tk_) ADD_FAILURE() << error;
    }
    static void TearDownTestSuite() {
        delete tk_;
        tk_ = nullptr;
    }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run through CTest, which starts Xvfb)";
        ASSERT_NE(tk_, nullptr);
        // Every test starts with the real commands and no leftover procs.
        eval("foreach c {tk_getOpenFile tk_getSaveFile tk_messageBox tk_chooseDirectory tk_chooseColor} {"
             "  if {[info procs ::test_orig_$c] ne {}} { rename ::$c {}; rename ::test_orig_$c ::$c } }");
        // ::calls is the list that every recording proc appends to. Clearing it here lets each
        // test index its calls from 0.
        eval("set ::calls {}");
    }
    void TearDown() override {
        // Removes every child of the root, so a window left open cannot show up in a later test
        // that expects winfo children . to be empty.
        if (tk_) eval("foreach w [winfo children .] { destroy $w }");
    }

    // Test-side Tcl: scripts written here, never by the program.
    static std::string eval(const std::string& script) {
        // A failing script is reported but is not fatal. The test goes on, and the string returned
        // is then the error message.
        if (Tcl_Eval(tk_->interp(), script.c_str()) != TCL_OK) {
            ADD_FAILURE() << "Tcl: " << Tcl_GetStringResult(tk_->interp()) << "\nin: " << script;
        }
        return Tcl_GetStringResult(tk_->interp());
    }
    // Replaces a standard dialog with a proc that records its arguments and returns `result`.
    static void record(const std::string& command, const std::string& body) {
        // The real command is kept as ::test_orig_<command>, which SetUp's loop renames back for
        // the five chooser commands.
        eval("rename ::" + command + " ::test_orig_" + command);
        // {*}$args splices each argument in as its own element, so ::calls holds one list per call
        // with the command name at index 0.
        eval("proc ::" + command + " args { lappend ::calls [list " + command + " {*}$args]; " + body + " }");
    }
    static void pump() { tk_->process_events(false); }

    static TkDialogs* tk_;
};
TkDialogs* TkTest::tk_ = nullptr;

TEST_F(TkTest, NameWindowLayoutAndTexts) {
    // The open functions return an error only when they fail, so ASSERT_FALSE means the window
    // opened. last_window() then gives its Tk path.
    ASSERT_FALSE(tk_->open_name_window("Old", [](bool, std::string) {}));
    const std::string w = tk_->last_window();
    // Lets deferred setup run before the widgets are queried.
    pump();
    EXPECT_EQ(eval("wm title " + w), "Keybinding Name");
    EXPECT_EQ(eval("wm resizable " + w), "0 0");
    EXPECT_EQ(eval(w + ".f.l cget -text"), "Name (optional):");
    EXPECT_EQ(eval(w + ".f.e cget -width"), "36");
    EXPECT_EQ(eval(w + ".f.e get"), "Old");
    EXPECT_EQ(eval(w + ".f.h cget -text"), "e.g. Split, Reset \u2014 leave blank for none.");
    EXPECT_EQ(eval(w + ".f.h cget -foreground"), "#666666");
    EXPECT_EQ(eval(w + ".f.r.b.ok cget -text") + "|" + eval(w + ".f.r.b.cancel cget -text"), "OK|Cancel");
    EXPECT_EQ(eval(w + ".f.r.b.ok cget -width"), "10");
    EXPECT_EQ(eval("dict get [pack info " + w + ".f.r.b.ok] -padx"), "0 6");
    EXPECT_EQ(eval("pack slaves " + w + ".f.r.b"), w + ".f.r.b.cancel " + w + ".f.r.b.ok");  // Cancel rightmost
    EXPECT_EQ(eval("focus -lastfor " + w), w + ".f.e");
    // The insertion cursor sits after the three letters of "Old", at the end of the given text.
    EXPECT_EQ(eval(w + ".f.e index insert"), "3");
}

// Every way out must call the answer exactly once, close the window and leave no grab behind; only
// Return and OK accept.
TEST_F(TkTest, NameWindowAnswersOnceForEveryWayOut) {
    struct Case {
        const char* what;
        std::string action;  // Tcl run against the window path in $w
        bool accepted;
    };
    const std::vector<Case> cases{
        {"Return", "event generate $w.f.e <Return>", true},
        {"OK", "$w.f.r.b.ok invoke", true},
        {"Escape", "event generate $w.f.e <Escape>", false},
        {"Cancel", "$w.f.r.b.cancel invoke", false},
        {"window manager close", "eval [wm protocol $w WM_DELETE_WINDOW]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int answers = 0;
        bool accepted = false;
        std::string text;
        ASSERT_FALSE(tk_->open_name_window("", [&](bool a, std::string t) {
            ++answers;
            accepted = a;
            text = std::move(t);
        }));
        const std::string w = tk_->last_window();
        pump();
        // focus -force and update make the entry the target of the generated keys. The inserted
        // text keeps its spaces, so the test can see that the answer is not trimmed.
        eval("set w " + w + "; focus -force $w.f.e; $w.f.e insert end {  Reset  }; update");
        eval(c.action);
        pump();
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(accepted, c.accepted);
        // An accepted answer comes back untrimmed, and every refusal passes an empty string.
        EXPECT_EQ(text, c.accepted ? "  Reset  " : "");
        EXPECT_EQ(eval("winfo exists " + w), "0");
        EXPECT_EQ(eval("grab current"), "");
    }
}

TEST_F(TkTest, TextWithTclSyntaxIsShownAndReturnedLiterally) {
    const fs::path marker = fs::temp_directory_path() / ("korvi_tk_marker_" + std::to_string(::getpid()));
    // The text holds a command substitution that would create the marker file, plus a variable
    // reference, braces, a backslash and quotes. If any part were evaluated as Tcl, the entry
    // would differ or the marker would exist.
    const std::string tricky = "[exec touch " + marker.string() + "]$tcl_version{ }\\n \"q\"";
    std::string got;
    ASSERT_FALSE(tk_->open_name_window(tricky, [&](bool, std::string t) { got = std::move(t); }));
    const std::string w = tk_->last_window();
    pump();
    Tcl_Eval(tk_->interp(), (w + ".f.e get").c_str());
    EXPECT_EQ(std::string(Tcl_GetStringResult(tk_->interp())), tricky);
    eval(w + ".f.r.b.ok invoke");
    EXPECT_EQ(got, tricky);
    EXPECT_FALSE(fs::exists(marker));

    // Titles and paths of the choosers travel as single words too.
    record("tk_getOpenFile", "return {/tmp/[x] $y {z}.bin}");
    // The title carries a substitution and the filetype name a variable reference. Both must reach
    // the proc as literal words.
    auto chosen = tk_->open_file("Pick [exec touch " + marker.string() + "]", {{"a $b", "*.x"}});
    ASSERT_FALSE(chosen.error);
    EXPECT_EQ(chosen.value, "/tmp/[x] $y {z}.bin");
    // In the recorded call, 0 is the command name, 1 and 2 are "-parent .", 3 is "-title" and 4 is
    // its value.
    EXPECT_EQ(eval("lindex $::calls 0 4"), "Pick [exec touch " + marker.string() + "]");
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(TkTest, SkinDirWindowOkFollowsTheTextAndReturnDoesNothing) {
    int answers = 0;
    std::string path = "unset";
    // Three spaces count as empty, so OK starts disabled. The second argument supplies Browse's
    // start folder and is not called in this test.
    ASSERT_FALSE(tk_->open_skin_dir_window("   ", [](const std::string&) { return std::string("/"); },
                                           [&](std::string p) {
                                               ++answers;
                                               path = std::move(p);
                                           }));
    const std::string w = tk_->last_window();
    pump();  // runs the three deferred steps
    EXPECT_EQ(eval("wm title " + w), "Skin Search Directory");
    EXPECT_EQ(eval(w + ".f.l cget -text"), "Directory path:");
    EXPECT_EQ(eval(w + ".f.e cget -width"), "64");
    EXPECT_EQ(eval(w + ".f.r.browse cget -text"), "Browse");
    EXPECT_EQ(eval("wm attributes " + w + " -topmost"), "0");
    EXPECT_EQ(eval(w + ".f.r.b.ok cget -state"), "disabled");
    eval(w + ".f.r.b.ok invoke");  // disabled: nothing happens
    eval(w + ".f.e insert end x");
    EXPECT_EQ(eval(w + ".f.r.b.ok cget -state"), "normal");
    // A lone space disables OK again, so the state is judged on the text with spaces stripped.
    eval(w + ".f.e delete 0 end; " + w + ".f.e insert end { }");
    EXPECT_EQ(eval(w + ".f.r.b.ok cget -state"), "disabled");
    eval(w + ".f.e insert end { my skins }");
    // Unlike in the name window, Return and Escape are both ignored here, so answers is still 0
    // after the pump.
    eval("focus -force " + w + ".f.e; update; event generate " + w + ".f.e <Return>");
    eval("event generate " + w + ".f.e <Escape>");
    pump();
    EXPECT_EQ(answers, 0);
    eval(w + ".f.r.b.ok invoke");
    EXPECT_EQ(answers, 1);
    // " my skins " comes back trimmed.
    EXPECT_EQ(path, "my skins");
    EXPECT_EQ(eval("winfo exists " + w), "0");

    ASSERT_FALSE(tk_->open_skin_dir_window("a", [](const std::string&) { return std::string("/"); },
                                           [&](std::string p) {
                                               ++answers;
                                               path = std::move(p);
                                           }));
    // Cancel answers too, with an empty path, making this the second answer.
    eval(tk_->last_window() + ".f.r.b.cancel invoke");
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(path, "");
}

TEST_F(TkTest, BrowseStartsWhereToldAndFillsTheEntry) {
    std::string asked_for;
    std::string answer = "unset";
    // The typed text goes to the start-folder function unchanged, braces included, and what that
    // function returns becomes -initialdir.
    ASSERT_FALSE(tk_->open_skin_dir_window("typed {dir}",
                                           [&](const std::string& text) {
                                               asked_for = text;
                                               return std::string("/start [here]");
                                           },
                                           [&](std::string p) { answer = std::move(p); }));
    const std::string w = tk_->last_window();
    record("tk_chooseDirectory", "return {/chosen [dir] $x}");
    eval(w + ".f.r.browse invoke");
    EXPECT_EQ(asked_for, "typed {dir}");
    // Comparing with a list built by Tcl itself makes the quoting of braces and brackets the same
    // on both sides.
    EXPECT_EQ(eval("lrange [lindex $::calls 0] 1 end"),
              eval("list -parent " + w +
                   " -title {Select skins search directory} -initialdir {/start [here]} -mustexist 1"));
    EXPECT_EQ(eval(w + ".f.e get"), "/chosen [dir] $x");
    // Filling the entry through Browse enables OK just as typing does.
    EXPECT_EQ(eval(w + ".f.r.b.ok cget -state"), "normal");
    eval("proc ::tk_chooseDirectory args { return {} }");  // cancelled: nothing changes
    eval(w + ".f.r.browse invoke");
    EXPECT_EQ(eval(w + ".f.e get"), "/chosen [dir] $x");
    eval(w + ".f.r.b.ok invoke");
    EXPECT_EQ(answer, "/chosen [dir] $x");
}

TEST_F(TkTest, StandardDialogsGetTheirOptionsAndReportFailures) {
    record("tk_getOpenFile", "return /fw.bin");
    auto open = tk_->open_file("Select firmware .bin file", {{"Firmware binary", "*.bin"}, {"All files", "*.*"}});
    EXPECT_EQ(open.value, "/fw.bin");
    // These choosers are owned by the root window ".", and filetypes become a list of {name
    // pattern} pairs.
    EXPECT_EQ(eval("lrange [lindex $::calls 0] 1 end"),
              eval("list -parent . -title {Select firmware .bin file} -filetypes {{{Firmware binary} *.bin} "
                   "{{All files} *.*}}"));
    record("tk_getSaveFile", "return {}");
    auto save = tk_->save_file("Save MemPak Dump", ".mpk", {{"N64 Memory Pak", "*.mpk"}});
    // An empty return from the save chooser is a cancel, not an error: error stays empty and value
    // is empty.
    EXPECT_FALSE(save.error);
    EXPECT_EQ(save.value, "");
    EXPECT_EQ(eval("lrange [lindex $::calls 1] 1 end"),
              eval("list -parent . -title {Save MemPak Dump} -defaultextension .mpk -filetypes {{{N64 Memory Pak} "
                   "*.mpk}}"));
    record("tk_messageBox", "return yes");
    auto yes = tk_->ask_yes_no("Confirm Write", "Sure?");
    EXPECT_TRUE(yes.value);
    EXPECT_EQ(eval("lrange [lindex $::calls 2] 1 end"),
              eval("list -parent . -title {Confirm Write} -message Sure? -type yesno -icon question"));
    // A Tcl error raised by the chooser comes back as the error text instead of a value.
    eval("proc ::tk_getOpenFile args { error {display gone} }");
    auto failed = tk_->open_file("x", {});
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(*failed.error, "display gone");
}

TEST_F(TkTest, ColourChooserStartsAtTheColourAndReadsTheAnswer) {
    record("tk_chooseColor", "return #010203");
    // The colour goes out as #rrggbb, so 255, 0, 12 becomes #ff000c; the answer #010203 is read
    // back as 1, 2, 3.
    auto chosen = tk_->choose_color("Background Color", Rgb{255, 0, 12}, [] { return false; });
    ASSERT_FALSE(chosen.error);
    EXPECT_EQ(chosen.value, (Rgb{1, 2, 3}));
    EXPECT_EQ(eval("lindex $::calls 0 2"), "#ff000c");
    EXPECT_EQ(eval("lindex $::calls 0 6"), "Background Color");
    // Elements 2, 4 and 6 of the recorded call are option values: the colour, the owner window and
    // the title.
    const std::string owner = eval("lindex $::calls 0 4");
    EXPECT_EQ(eval("winfo exists " + owner), "0");  // the owner is destroyed afterwards
    eval("proc ::tk_chooseColor args { return {} }");
    auto cancelled = tk_->choose_color("Background Color", Rgb{}, [] { return false; });
    EXPECT_FALSE(cancelled.error);
    EXPECT_EQ(cancelled.value, std::nullopt);
}

TEST_F(TkTest, OpenColourChooserClosesOnceTheProgramQuits) {
    // The real chooser; the third look at the quit flag says "quitting".
    int looks = 0;
    // The quit function is polled while the real chooser is open. Returning true on the third poll
    // makes choose_color close the chooser and return no colour, and looks being exactly 3 shows
    // polling stops at once.
    auto chosen = tk_->choose_color("Background Color", Rgb{10, 20, 30}, [&] { return ++looks >= 3; });
    EXPECT_FALSE(chosen.error);
    EXPECT_EQ(chosen.value, std::nullopt);
    EXPECT_EQ(looks, 3);
    // No window of the chooser, or of its owner, is left behind.
    EXPECT_EQ(eval("winfo children ."), "");
}

TEST_F(TkTest, AHalfBuiltWindowIsDestroyedAndNeverAnswers) {
    // Wraps wm so that wm attributes fails; both open functions then fail partway through building
    // their window.
    eval("rename ::wm ::test_orig_wm; proc ::wm args {"
         " if {[lindex $args 0] eq {attributes}} { error {no attributes today} }; ::test_orig_wm {*}$args }");
    int answers = 0;
    auto err = tk_->open_name_window("x", [&](bool, std::string) { ++answers; });
    auto err2 = tk_->open_skin_dir_window("x", [](const std::string&) { return std::string(); },
                                          [&](std::string) { ++answers; });
    // Restored before the assertions, so an ASSERT that returns early cannot leave wm broken for
    // later tests.
    eval("rename ::wm {}; rename ::test_orig_wm ::wm");
    ASSERT_TRUE(err);
    EXPECT_EQ(*err, "no attributes today");
    ASSERT_TRUE(err2);
    EXPECT_EQ(eval("winfo children ."), "");
    EXPECT_EQ(eval("grab current"), "");
    // Pumping after the failure shows that no queued step of the half-built windows calls back.
    pump();
    EXPECT_EQ(answers, 0);
}

TEST_F(TkTest, WindowsDestroyedFromOutsideAreForgotten) {
    int answers = 0;
    ASSERT_FALSE(tk_->open_name_window("x", [&](bool, std::string) { ++answers; }));
    const std::string w = tk_->last_window();
    eval("destroy " + w);
    // ::korvi::act is given the part of the path after ".korvi_w" and an action, so for
    // ".korvi_w3" it gets 3. For a destroyed window it must do nothing.
    eval("::korvi::act " + w.substr(std::string(".korvi_w").size()) + " ok");  // a late callback
    pump();
    EXPECT_EQ(answers, 0);
}

TEST_F(TkTest, WakerEndsABlockedWaitFromAnotherThread) {
    auto wake = tk_->waker();
    std::thread t([&] { wake(); });
    // If the waker did not end the blocking wait, this call would never return and the test would
    // hang.
    tk_->process_events(true);  // returns once the wake event is in
    t.join();
}

TEST_F(TkTest, DialogLoopOverTkServesAndAnswers) {
    util::Queue<UiMainOp> ops;
    util::Queue<UiEvent> answers;
    util::Event quit;
    DialogLoop loop(*tk_, ops, answers, quit, "/");
    record("tk_getOpenFile", "return /a.bin");
    // The op is posted from another thread, as the program's logic thread would post it.
    std::thread poster([&] { ops.put(UiMainOp{UiMainOpKind::pick_fw, std::monostate{}}); });
    while (answers.empty()) ASSERT_TRUE(loop.run_pass(true));
    poster.join();
    // A firmware pick answers with fw_dialog_result carrying the path the chooser returned.
    EXPECT_EQ(answers.drain(), (std::vector<UiEvent>{UiEvent{UiEventKind::fw_dialog_result, UiPath{"/a.bin"}}}));
    std::thread quitter([&] { quit.set(); });
    loop.run();  // blocks until the quit wakes it
    quitter.join();
}

TEST_F(TkTest, IconIsOnePhotoForEveryWindowAndMissingFilesAreSkipped) {
    eval("image create photo ::test_img -width 4 -height 4; ::test_img put red -to 0 0 4 4");
    const fs::path png = fs::temp_directory_path() / ("korvi_icon_" + std::to_string(::getpid()) + ".png");
    eval("::test_img write {" + png.string() + "} -format png");
    eval("rename ::wm ::test_orig_wm; proc ::wm args { if {[string match icon* [lindex $args 0]]} {"
         " lappend ::calls $args }; ::test_orig_wm {*}$args }");
    // A backend of its own, so that its one photo image is made here.
    std::string error;
    // The first icon file does not exist and is skipped, yet create still succeeds with the PNG.
    auto with_icon = TkDialogs::create("korvi_tests_shell_tk", TkIconFiles{"/nonexistent/icon.ico", png.string()}, &error);
    eval("rename ::wm {}; rename ::test_orig_wm ::wm");
    ASSERT_TRUE(with_icon) << error;
    Tcl_Interp* other = with_icon->interp();
    Tcl_Eval(other, "rename ::wm ::test_orig_wm; set ::calls {}; proc ::wm args { if {[string match icon* [lindex "
                    "$args 0]]} { lappend ::calls $args }; ::test_orig_wm {*}$args }");
    // With no window given, no iconphoto call is recorded.
    with_icon->_apply_tk_window_icon(std::nullopt);
    Tcl_Eval(other, "toplevel .a; toplevel .b");
    with_icon->_apply_tk_window_icon(std::string(".a"));
    with_icon->_apply_tk_window_icon(std::string(".b"));
    Tcl_Eval(other, "set ::calls");
    // Both windows get the same photo, ::korvi::icon.
    EXPECT_EQ(std::string(Tcl_GetStringResult(other)), "{iconphoto .a ::korvi::icon} {iconphoto .b ::korvi::icon}");
    Tcl_Eval(other, "llength [lsearch -all -glob [image names] ::korvi::*]");
    // Exactly one image exists in the ::korvi namespace, so the photo is made once rather than
    // once per window.
    EXPECT_EQ(std::string(Tcl_GetStringResult(other)), "1");
    // The backend is destroyed before its PNG is removed.
    with_icon.reset();
    fs::remove(png);

    // This suite's backend has no icon files: no icon call at all.
    record("wm", "return [::test_orig_wm {*}$args]");
    eval("toplevel .c");
    tk_->_apply_tk_window_icon(std::string(".c"));
    // An empty ::calls therefore means no wm call was made at all for .c.
    EXPECT_EQ(eval("set ::calls"), "");
    // SetUp's loop restores only the five chooser commands, so wm is put back by hand.
    eval("rename ::wm {}; rename ::test_orig_wm ::wm");
}

}  // namespace
}  // namespace korvi::testing
