// The Tk backend's dialogs: the standard choosers and boxes, the colour
// chooser's hidden owner, and the two small windows.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "app/paths.h"
#include "shell/tk_dialogs.h"
#include "shell/window_owner.h"
#include "util/path_text.h"

namespace korvi {
namespace {

// One callback word: {::korvi::act <id> <action>}, made of our words only.
tcl::Obj act_script(const tcl::Words& words, long id, TkDialogs::Action action) {
    // The script is a list object, not text, so each of its three words stays a single word when
    // Tk runs it; only the id and an action name from the table go into it.
    return tcl::Words::list(
        {words.text("::korvi::act"), tcl::Words::integer(id), words.text(TkDialogs::_action_name(action))});
}

// Builds Tk's -filetypes value: a list of {label pattern} pairs in the given order, or an empty
// list when there are no types.
tcl::Obj file_types(const tcl::Words& words, const std::vector<FileType>& types) {
    std::vector<tcl::Obj> items;
    for (const FileType& t : types) items.push_back(tcl::Words::list({words.text(t.label), words.text(t.pattern)}));
    return tcl::Words::list(items);
}

// Used as the first start folder of the Windows chooser; the empty string means there is no start
// folder to give.
std::string working_folder() {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string() : util::u8_text(cwd);
}

// Turns one component of "winfo rgb" (0 to 65535) into 0 to 255 by dividing by 257 and rounding,
// so 65535 gives 255 and 32896 gives 128; anything outside that range is clamped to 0 or 255.
int component_from_16bit(long v) {
    const long c = std::lround(static_cast<double>(v) / 257.0);
    return c < 0 ? 0 : (c > 255 ? 255 : static_cast<int>(c));
}

// Masking each component to its low byte keeps the text at seven characters, which with the
// terminator fits the buffer: Rgb{255, 128, 0} gives "#ff8000".
std::string hex_color(Rgb c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r & 0xff, c.g & 0xff, c.b & 0xff);
    return buf;
}

}  // namespace

// Runs tk_getOpenFile or tk_getSaveFile with the root as its parent, then the caller's options;
// the chosen path is the result, and an empty result passes through as ok.
DialogOutcome<std::string> TkDialogs::_chooser_path(const char* command, const std::vector<tcl::Obj>& options) {
    std::vector<tcl::Obj> cmd{words_.text(command), words_.text("-parent"), words_.text(".")};
    cmd.insert(cmd.end(), options.begin(), options.end());
    // Tk's own chooser starts in the working folder and then in the one last
    // chosen from; the system's starts where it likes, so it is told the same.
    if (native_path_flavor() == PathFlavor::windows) {
        // Only the first chooser on Windows asks for the working folder; after that, chooser_dir_
        // holds the folder of the last file chosen.
        if (chooser_dir_.empty()) chooser_dir_ = working_folder();
        if (!chooser_dir_.empty()) {
            cmd.push_back(words_.text("-initialdir"));
            cmd.push_back(words_.path(chooser_dir_));
        }
    }
    // Forgetting the windows placed earlier lets this chooser's window be placed again when it
    // maps.
    placed_.clear();
    // The guard lives until the chooser returns, so the system dialog it opens belongs to the
    // owner.
    const owner::SystemDialogOwner owned(owner_);
    if (auto err = tcl::call(interp_, words_, cmd)) return DialogOutcome<std::string>::fail(*err);
    std::string chosen = words_.to_path(Tcl_GetObjResult(interp_));
    // A cancel leaves chooser_dir_ as it was; a choice of "C:/a/b.txt" makes the next chooser
    // start in "C:/a".
    if (!chosen.empty()) chooser_dir_ = util::u8_text(util::u8_path(chosen).parent_path());
    return DialogOutcome<std::string>::ok(std::move(chosen));
}

DialogOutcome<std::string> TkDialogs::open_file(const std::string& title, const std::vector<FileType>& types) {
    return _chooser_path("tk_getOpenFile",
                         {words_.text("-title"), words_.text(title), words_.text("-filetypes"), file_types(words_, types)});
}

DialogOutcome<std::string> TkDialogs::save_file(const std::string& title, const std::string& default_extension,
                                                const std::vector<FileType>& types) {
    return _chooser_path("tk_getSaveFile",
                         {words_.text("-title"), words_.text(title), words_.text("-defaultextension"),
                          words_.text(default_extension), words_.text("-filetypes"), file_types(words_, types)});
}

DialogOutcome<bool> TkDialogs::ask_yes_no(const std::string& title, const std::string& message) {
    const owner::SystemDialogOwner owned(owner_);
    // The title and message travel as object words, so their text is never parsed as script.
    if (auto err = _run_chooser("tk_messageBox", "-parent", ".", "-title", title, "-message", message, "-type", "yesno",
                                "-icon", "question")) {
        return DialogOutcome<bool>::fail(*err);
    }
    // Any answer other than "yes", including a box closed without a button, counts as no.
    return DialogOutcome<bool>::ok(std::string(Tcl_GetStringResult(interp_)) == "yes");
}

DialogOutcome<bool> TkDialogs::show_info(const std::string& title, const std::string& message) {
    const owner::SystemDialogOwner owned(owner_);
    if (auto err = _run_chooser("tk_messageBox", "-parent", ".", "-title", title, "-message", message, "-type", "ok",
                                "-icon", "info")) {
        return DialogOutcome<bool>::fail(*err);
    }
    return DialogOutcome<bool>::ok(true);
}

DialogOutcome<std::optional<Rgb>> TkDialogs::choose_color(const std::string& title, Rgb initial,
                                                          std::function<bool()> quitting) {
    using Out = DialogOutcome<std::optional<Rgb>>;
    // Copies are taken before the calls below, because a callback run during the chooser may drop
    // this record.
    Window& w = _new_window(WindowKind::color_owner);
    const long id = w.id;
    const std::string path = w.path;
    w.quitting = std::move(quitting);
    std::optional<std::string> err;
    // The owner is never shown; it exists so that destroying it closes the chooser.
    for (auto step : {0, 1, 2, 3}) {
        // The four steps run in order, and the first failure stops the rest.
        if (step == 0) err = run("toplevel", path);
        if (step == 1) err = run("wm", "withdraw", path);
        if (step == 2) err = run("wm", "title", path, title);
        if (step == 3) err = run("wm", "resizable", path, 0, 0);
        if (err) break;
    }
    if (!err) {
        _apply_tk_window_icon(path);
        // Schedules the autoclose action for this window; it reaches ::korvi::act with this id
        // while the chooser is still open.
        err = run("after", COLOR_AUTO_CLOSE_MS, act_script(words_, id, Action::autoclose));
    }
    if (!err) {
        // Making the hidden window the chooser's parent ties the chooser to it, so destroying that
        // window closes the chooser.
        err = _run_chooser("tk_chooseColor", "-initialcolor", hex_color(initial), "-parent", path, "-title", title);
    }
    // The result is read before _drop_window can change it; it is only used when no step failed.
    tcl::Obj chosen(Tcl_GetObjResult(interp_));
    std::optional<Rgb> rgb;
    // An empty result is a cancel: rgb stays empty and the outcome is ok with no colour.
    if (!err && Tcl_GetCharLength(chosen.get()) > 0) {
        // "winfo rgb" reads any colour form Tk accepts and gives three 16-bit numbers separated by
        // spaces.
        err = run("winfo", "rgb", ".", tcl::Obj(chosen));
        if (!err) {
            std::istringstream parts(Tcl_GetStringResult(interp_));
            long r = 0, g = 0, b = 0;
            if (parts >> r >> g >> b) {
                rgb = Rgb{component_from_16bit(r), component_from_16bit(g), component_from_16bit(b)};
            } else {
                err = "unreadable colour";
            }
        }
    }
    // The hidden owner is dropped on success, cancel and failure alike, before the outcome is
    // returned.
    _drop_window(id, true);
    return err ? Out::fail(*err) : Out::ok(rgb);
}

void TkDialogs::_build_entry_window(const Window& w, const std::string& initial, const EntryLayout& layout,
                                    Steps& step) {
    // Copies: a command's callback may drop the window record.
    const long id = w.id;
    const std::string p = w.path;
    const std::string var = w.var;
    // The variable is set before the entry is made over it, so the entry shows the initial text at
    // once.
    Tcl_SetVar2Ex(interp_, var.c_str(), nullptr, words_.text(initial).get(), TCL_GLOBAL_ONLY);
    // Withdrawn until _show_over_owner has given it its owner and its place.
    step("toplevel", p);
    step("wm", "withdraw", p);
    step("wm", "title", p, layout.title);
    step("wm", "resizable", p, 0, 0);
    step("raise", p);
    // The window stays above other windows; the skin dir window turns this off later with its
    // topmost_off action.
    step("wm", "attributes", p, "-topmost", 1);
    if (!step.err) _apply_tk_window_icon(p);
    step("ttk::frame", p + ".f", "-padding", "12 12");
    step("pack", p + ".f", "-fill", "both", "-expand", 1);
    step("ttk::label", p + ".f.l", "-text", layout.label);
    step("pack", p + ".f.l", "-anchor", "w");
    step("ttk::entry", p + ".f.e", "-width", layout.entry_width, "-textvariable", var);
    step("pack", p + ".f.e", "-fill", "x", "-pady", layout.entry_pady);
    // The hooks run after the entry is packed and before the button row, so their widgets come
    // after the entry in the Tab order.
    if (layout.below_entry && !step.err) layout.below_entry();
    step("ttk::frame", p + ".f.r");
    step("pack", p + ".f.r", "-fill", "x");
    if (layout.row_left && !step.err) layout.row_left();
    step("ttk::frame", p + ".f.r.b");
    step("pack", p + ".f.r.b", "-side", "right");
    // Both buttons are packed to the right, so Cancel, packed first, is rightmost, and OK sits to
    // its left with a 6-pixel gap.
    step("ttk::button", p + ".f.r.b.cancel", "-text", "Cancel", "-width", 10, "-command", act_script(words_, id, Action::cancel));
    step("pack", p + ".f.r.b.cancel", "-side", "right");
    step("ttk::button", p + ".f.r.b.ok", "-text", "OK", "-width", 10, "-command", act_script(words_, id, Action::ok));
    step("pack", p + ".f.r.b.ok", "-side", "right", "-padx", "0 6");
    step("wm", "protocol", p, "WM_DELETE_WINDOW", act_script(words_, id, Action::cancel));
    // This binding is script text, but it holds only the id and an action name; %W tells which
    // widget went, since children of the window fire it too.
    step("bind", p, "<Destroy>", "::korvi::act " + std::to_string(id) + " " + _action_name(Action::destroyed) + " %W");
}

DialogError TkDialogs::open_name_window(const std::string& initial,
                                        std::function<void(bool accepted, std::string text)> done) {
    Window& w = _new_window(WindowKind::name);
    const long id = w.id;
    const std::string p = w.path;
    w.name_done = std::move(done);
    // The layout's hook captures step and p by reference; it is only called inside
    // _build_entry_window, while both are still alive.
    Steps step{*this};
    const EntryLayout layout{.title = "Keybinding Name",
                             .label = "Name (optional):",
                             .entry_width = 36,
                             .entry_pady = "6 4",
                             .below_entry = [&] {
                                 step("ttk::label", p + ".f.h", "-text", "e.g. Split, Reset \u2014 leave blank for none.",
                                      "-foreground", "#666666");
                                 step("pack", p + ".f.h", "-anchor", "w", "-pady", "0 10");
                             }};
    _build_entry_window(w, initial, layout, step);
    // Bound on the top-level, so Return and Escape work from the entry as well.
    step("bind", p, "<Return>", act_script(words_, id, Action::ok));
    step("bind", p, "<Escape>", act_script(words_, id, Action::cancel));
    step("focus", p + ".f.e");
    // Puts the cursor after the initial text.
    step(p + ".f.e", "icursor", "end");
    // The window is mapped only once everything before it has succeeded.
    if (!step.err) step.err = _show_over_owner(p);
    step("update", "idletasks");
    // On any failure the partly built window is destroyed and its record dropped; the first error
    // is returned.
    if (step.err) {
        _drop_window(id, true);
        return step.err;
    }
    run("grab", "set", p);  // a window the manager has not mapped yet refuses it; not worth failing for
    return std::nullopt;
}

DialogError TkDialogs::open_skin_dir_window(const std::string& initial,
                                            std::function<std::string(const std::string&)> initial_dir_for,
                                            std::function<void(std::string path)> done) {
    Window& w = _new_window(WindowKind::skin_dir);
    const long id = w.id;
    const std::string p = w.path;
    w.dir_done = std::move(done);
    w.initial_dir_for = std::move(initial_dir_for);
    const std::string var = w.var;
    Steps step{*this};
    const EntryLayout layout{.title = "Skin Search Directory",
                             .label = "Directory path:",
                             .entry_width = 64,
                             .entry_pady = "6 10",
                             .row_left = [&] {
                                 step("ttk::button", p + ".f.r.browse", "-text", "Browse", "-width", 10, "-command",
                                      act_script(words_, id, Action::browse));
                                 step("pack", p + ".f.r.browse", "-side", "left");
                             }};
    _build_entry_window(w, initial, layout, step);
    // The trace appends its own words (name, index, op); the callback ignores them.
    step("trace", "add", "variable", var, "write", act_script(words_, id, Action::sync));
    // The trace fires only on later writes, so the OK button is brought in line with the initial
    // text once here; the record is looked up again by its id.
    if (!step.err) _sync_ok(*windows_.at(id));
    // Shown once the deferred steps below have run, as a window mapped at idle time always was.
    step("after", "idle", act_script(words_, id, Action::show));
    // These run from the event loop, in the order they were queued, after this method has
    // returned.
    step("after", 0, act_script(words_, id, Action::topmost_off));
    step("after", 0, act_script(words_, id, Action::focus));
    step("after", 0, act_script(words_, id, Action::grab));
    // A failure drops the record and destroys the window, along with any callbacks already bound
    // to it.
    if (step.err) {
        _drop_window(id, true);
        return step.err;
    }
    return std::nullopt;
}

}  // namespace korvi
