#include "shell/tk_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <tk.h>

#include "app/paths.h"
#include "app/settings_normalize.h"
#include "shell/log_tag.h"
#include "shell/window_owner.h"
#include "util/debug.h"
#include "util/path_text.h"

namespace korvi {

namespace {

constexpr const char* kActCommand = "::korvi::act";
constexpr const char* kIconImage = "::korvi::icon";
constexpr const char* kMappedCommand = "::korvi::mapped";
constexpr const char* kPlaceCommand = "::korvi::place";

// Our own queued event: its only job is to make a blocked Tcl_DoOneEvent return.
int wake_proc(Tcl_Event*, int) { return 1; }

// Queued from any thread; the main thread runs it from whichever loop it is
// in, a chooser's own included.
struct RaiseEvent {
    Tcl_Event header;
    TkDialogs* backend;
};

std::optional<std::uint64_t> parse_window_id(const char* text) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (end == text || *end != '\0' || v == 0) return std::nullopt;
    return static_cast<std::uint64_t>(v);
}

bool regular_file(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(util::u8_path(path), ec);
}

}  // namespace

TkIconFiles default_icon_files() { return TkIconFiles{resource_path("icon.ico"), resource_path("images/icon.png")}; }

std::unique_ptr<TkDialogs> TkDialogs::create(const std::string& argv0, const TkIconFiles& icons, std::string* error) {
    Tcl_FindExecutable(argv0.c_str());
    Tcl_Interp* interp = Tcl_CreateInterp();
    auto fail = [&](const char* step) -> std::unique_ptr<TkDialogs> {
        if (error) *error = std::string(step) + ": " + Tcl_GetStringResult(interp);
        Tcl_DeleteInterp(interp);
        return nullptr;
    };
    if (Tcl_Init(interp) != TCL_OK) return fail("Tcl could not start");
    if (Tk_Init(interp) != TCL_OK) return fail("Tk could not start");
    std::unique_ptr<TkDialogs> tk(new TkDialogs(interp, icons));
    tk->run("wm", "withdraw", ".");
    tk->_apply_tk_window_icon(std::string("."));
    return tk;
}

TkDialogs::TkDialogs(Tcl_Interp* interp, TkIconFiles icons)
    : interp_(interp), words_(interp), icons_(std::move(icons)), wake_(std::make_shared<WakeTarget>()) {
    wake_->thread = Tcl_GetCurrentThread();
    wake_->backend = this;
    Tcl_CreateNamespace(interp_, "::korvi", nullptr, nullptr);
    Tcl_CreateObjCommand(interp_, kActCommand, &TkDialogs::act_proc, this, nullptr);
    Tcl_CreateObjCommand(interp_, "::korvi::bgerror", &TkDialogs::bgerror_proc, this, nullptr);
    Tcl_CreateObjCommand(interp_, kMappedCommand, &TkDialogs::mapped_proc, this, nullptr);
    Tcl_CreateObjCommand(interp_, kPlaceCommand, &TkDialogs::place_proc, this, nullptr);
    // A failing callback is a line in the debug output, never Tk's error window.
    run("interp", "bgerror", "", "::korvi::bgerror");
    run("bind", "all", "<Map>", std::string(kMappedCommand) + " %W");
}

TkDialogs::~TkDialogs() {
    {
        std::lock_guard lk(wake_->m);
        wake_->alive = false;
        wake_->backend = nullptr;
    }
    // No raise may reach us after this: none is queued any more, and none still waits.
    Tcl_DeleteEvents(&TkDialogs::is_raise_for, this);
    windows_.clear();
    Tcl_DeleteCommand(interp_, kActCommand);
    Tcl_DeleteCommand(interp_, kMappedCommand);
    Tcl_DeleteCommand(interp_, kPlaceCommand);
    Tcl_DeleteInterp(interp_);
}

void TkDialogs::_apply_tk_window_icon(const std::optional<std::string>& window) {
    if (!window) return;
    if (owner::tk_window_rules().ico_icon && regular_file(icons_.ico) &&
        !run("wm", "iconbitmap", *window, words_.path(icons_.ico)))
        return;
    if (!icon_ready_) {
        icon_ready_ = regular_file(icons_.png) &&
                      !run("image", "create", "photo", kIconImage, "-file", words_.path(icons_.png));
    }
    if (*icon_ready_) run("wm", "iconphoto", *window, kIconImage);
}

void TkDialogs::destroy_root() {
    run("destroy", ".");
    windows_.clear();
}

std::function<void()> TkDialogs::waker() {
    return [target = wake_] {
        std::lock_guard lk(target->m);
        if (!target->alive) return;
        auto* ev = reinterpret_cast<Tcl_Event*>(ckalloc(sizeof(Tcl_Event)));
        ev->proc = &wake_proc;
        ev->nextPtr = nullptr;
        Tcl_ThreadQueueEvent(target->thread, ev, TCL_QUEUE_TAIL);
        Tcl_ThreadAlert(target->thread);
    };
}

std::function<void()> TkDialogs::raiser() {
    return [target = wake_] {
        std::lock_guard lk(target->m);
        if (!target->alive) return;
        auto* ev = reinterpret_cast<RaiseEvent*>(ckalloc(sizeof(RaiseEvent)));
        ev->header.proc = &TkDialogs::raise_proc;
        ev->header.nextPtr = nullptr;
        ev->backend = target->backend;
        Tcl_ThreadQueueEvent(target->thread, &ev->header, TCL_QUEUE_TAIL);
        Tcl_ThreadAlert(target->thread);
    };
}

int TkDialogs::raise_proc(Tcl_Event* ev, int) {
    auto* backend = reinterpret_cast<RaiseEvent*>(ev)->backend;
    if (!backend) return 1;
    // It may run inside a dialog's own loop: that loop's result stays as it was.
    Tcl_InterpState saved = Tcl_SaveInterpState(backend->interp_, TCL_OK);
    try {
        backend->_raise_open();
    } catch (...) {
        _dbg("Raising the open dialog failed: " + util::current_exception_text());
    }
    Tcl_RestoreInterpState(backend->interp_, saved);
    return 1;
}

int TkDialogs::is_raise_for(Tcl_Event* ev, ClientData self) {
    return ev->proc == &TkDialogs::raise_proc && reinterpret_cast<RaiseEvent*>(ev)->backend == self;
}

void TkDialogs::set_owner(std::optional<NativeWindowId> main_window) {
    owner_ = main_window;
    if (owner_ && owner::tk_window_rules().root_owned) _own_toplevel(".");
}

int TkDialogs::mapped_proc(ClientData self, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    if (objc < 2) return TCL_OK;
    auto* tk = static_cast<TkDialogs*>(self);
    Tcl_InterpState saved = Tcl_SaveInterpState(tk->interp_, TCL_OK);
    try {
        tk->_mapped(Tcl_GetString(objv[1]));
    } catch (...) {
        _dbg("Dialog owner not set: " + util::current_exception_text());
    }
    Tcl_RestoreInterpState(tk->interp_, saved);
    return TCL_OK;
}

int TkDialogs::place_proc(ClientData self, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    if (objc < 2) return TCL_OK;
    auto* tk = static_cast<TkDialogs*>(self);
    Tcl_InterpState saved = Tcl_SaveInterpState(tk->interp_, TCL_OK);
    try {
        tk->_place_chooser(Tcl_GetString(objv[1]));
    } catch (...) {
        _dbg("Dialog not placed: " + util::current_exception_text());
    }
    Tcl_RestoreInterpState(tk->interp_, saved);
    return TCL_OK;
}

void TkDialogs::_mapped(const std::string& path) {
    // Ours got their owner and their place before they mapped; the owner again costs nothing.
    const Tie tie = _own_toplevel(path);
    if (tie == Tie::none) return;
    const bool ours =
        std::any_of(windows_.begin(), windows_.end(), [&](const auto& w) { return w.second->path == path; });
    // Moved from idle time: a move made while Tk still waits for the map is lost.
    if (!ours && placed_.insert(path).second)
        run("after", "idle", tcl::Words::list({words_.text(kPlaceCommand), words_.text(path)}));
}

TkDialogs::Tie TkDialogs::_own_toplevel(const std::string& path) {
    if (!owner_) return Tie::none;
    Tk_Window win = Tk_NameToWindow(nullptr, path.c_str(), Tk_MainWindow(interp_));
    // Menus drop down unmanaged.
    if (!win || !Tk_IsTopLevel(win) || Tk_Attributes(win)->override_redirect) return Tie::none;
    if (path == "." && !owner::tk_window_rules().root_owned) return Tie::none;
    if (run("wm", "transient", path)) return Tie::none;
    if (Tcl_GetCharLength(Tcl_GetObjResult(interp_)) > 0) return Tie::ours;
    const auto top = _wrapper_of(path);
    if (!top || !owner::set_owner(Tk_Display(win), *top, *owner_)) {
        _dbg("Dialog owner not set for " + path);
        return Tie::none;
    }
    return Tie::owner;
}

std::optional<std::uint64_t> TkDialogs::_wrapper_of(const std::string& path) {
    Tk_Window win = Tk_NameToWindow(nullptr, path.c_str(), Tk_MainWindow(interp_));
    if (!win || run("winfo", "id", path)) return std::nullopt;
    const auto inner = parse_window_id(Tcl_GetStringResult(interp_));
    return inner ? owner::toplevel_of(Tk_Display(win), *inner) : std::nullopt;
}

void TkDialogs::_place_chooser(const std::string& path) {
    // A chooser fills itself and works out its size in idle work of its own,
    // some of it queued as it maps; placed before that ends, it grows off its place.
    if (run("update", "idletasks")) return;
    // The update may have closed it.
    if (!owner_ || !Tk_NameToWindow(nullptr, path.c_str(), Tk_MainWindow(interp_))) return;
    std::optional<std::uint64_t> over = *owner_;
    if (!run("wm", "transient", path) && Tcl_GetCharLength(Tcl_GetObjResult(interp_)) > 0) {
        over = _wrapper_of(Tcl_GetStringResult(interp_));
    }
    if (over) _place_over(path, *over, true);
}

void TkDialogs::_place_over(const std::string& path, std::uint64_t over_window, bool mapped) {
    Tk_Window win = Tk_NameToWindow(nullptr, path.c_str(), Tk_MainWindow(interp_));
    if (!win) return;
    void* display = Tk_Display(win);
    // The frames, as the user sees them: a window manager's title bar is part of each.
    const auto over = owner::outer_frame_of(display, over_window);
    if (!over) return;
    auto measure = [&](const char* what) -> std::optional<int> {
        int v = 0;
        if (run("winfo", what, path) || Tcl_GetIntFromObj(nullptr, Tcl_GetObjResult(interp_), &v) != TCL_OK) {
            return std::nullopt;
        }
        return v;
    };
    auto w = measure("reqwidth"), h = measure("reqheight");
    if (!w || !h) return;
    // Tk's position is that of the frame. A window not yet mapped has none
    // yet: the window manager is likely to give it one like the owner's.
    const auto framed = mapped ? _wrapper_of(path) : std::optional<std::uint64_t>(over_window);
    if (framed) {
        const auto inner = owner::frame_of(display, *framed), outer = owner::outer_frame_of(display, *framed);
        if (inner && outer) {
            *w += outer->w - inner->w;
            *h += outer->h - inner->h;
        }
    }
    auto area = owner::work_area(display, over_window);
    if (!area) {
        const auto sx = measure("vrootx"), sy = measure("vrooty");
        const auto sw = measure("vrootwidth"), sh = measure("vrootheight");
        if (!sx || !sy || !sw || !sh) return;
        area = owner::ScreenRect{*sx, *sy, *sw, *sh};
    }
    const owner::ScreenPoint at = owner::centred_over(*w, *h, *over, *area);
    run("wm", "geometry", path, "+" + std::to_string(at.x) + "+" + std::to_string(at.y));
}

DialogError TkDialogs::_show_over_owner(const std::string& path) {
    // Sizes known and Tk's wrapper made, still withdrawn: the window manager
    // finds the owner and the place on the window when it first sees it.
    if (auto err = run("update", "idletasks")) return err;
    if (owner::tk_window_rules().owned_before_show) _own_toplevel(path);
    if (owner_) _place_over(path, *owner_, false);
    return run("wm", "deiconify", path);
}

void TkDialogs::_shown_toplevels(const std::string& parent, std::vector<std::string>& out) {
    if (run("winfo", "children", parent)) return;
    tcl::Obj children(Tcl_GetObjResult(interp_));
    int n = 0;
    Tcl_Obj** items = nullptr;
    if (Tcl_ListObjGetElements(nullptr, children.get(), &n, &items) != TCL_OK) return;
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) paths.emplace_back(Tcl_GetString(items[i]));
    for (const std::string& child : paths) {
        Tk_Window win = Tk_NameToWindow(nullptr, child.c_str(), Tk_MainWindow(interp_));
        if (win && Tk_IsTopLevel(win) && !Tk_Attributes(win)->override_redirect && !run("wm", "state", child)) {
            const std::string state = Tcl_GetStringResult(interp_);
            if (state != "withdrawn") out.push_back(child);
        }
        _shown_toplevels(child, out);
    }
}

void TkDialogs::_raise_open() {
    std::vector<std::string> shown;
    _shown_toplevels(".", shown);
    if (shown.empty()) return;
    std::string target = shown.back();
    if (!run("grab", "current") && Tcl_GetCharLength(Tcl_GetObjResult(interp_)) > 0 &&
        !run("winfo", "toplevel", tcl::Obj(Tcl_GetObjResult(interp_)))) {
        target = Tcl_GetStringResult(interp_);
    }
    // The target last, so that it ends on top.
    std::stable_partition(shown.begin(), shown.end(), [&](const std::string& w) { return w != target; });
    for (const std::string& w : shown) {
        if (!run("wm", "state", w) && std::string(Tcl_GetStringResult(interp_)) == "iconic") run("wm", "deiconify", w);
        run("raise", w);
    }
    if (run("focus", "-lastfor", target)) return;
    run("focus", "-force", tcl::Obj(Tcl_GetObjResult(interp_)));
}

void TkDialogs::process_events(bool wait) {
    if (wait) Tcl_DoOneEvent(TCL_ALL_EVENTS);
    // Bounded, so a callback that keeps re-arming itself cannot starve the loop.
    for (int i = 0; i < 100000 && Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT); ++i) {
    }
}

int TkDialogs::bgerror_proc(ClientData self, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    auto* tk = static_cast<TkDialogs*>(self);
    _dbg("Tk callback error: " + (objc > 1 ? tk->words_.to_text(objv[1]) : std::string()));
    return TCL_OK;
}

TkDialogs::Window& TkDialogs::_new_window(WindowKind kind) {
    auto w = std::make_unique<Window>();
    w->id = next_id_++;
    w->kind = kind;
    w->path = ".korvi_w" + std::to_string(w->id);
    w->var = "::korvi::v" + std::to_string(w->id);
    last_window_ = w->path;
    Window& ref = *w;
    windows_[ref.id] = std::move(w);
    return ref;
}

std::string TkDialogs::_var_text(const Window& w) const {
    return words_.to_text(Tcl_GetVar2Ex(interp_, w.var.c_str(), nullptr, TCL_GLOBAL_ONLY));
}

// Releases the grab, destroys the window and forgets it. Its callbacks go
// with it, so nothing can answer for it afterwards.
void TkDialogs::_drop_window(long id, bool destroy) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    std::unique_ptr<Window> w = std::move(it->second);
    windows_.erase(it);
    if (destroy) {
        run("grab", "release", w->path);
        run("destroy", w->path);
    }
    Tcl_UnsetVar2(interp_, w->var.c_str(), nullptr, TCL_GLOBAL_ONLY);
}

// Each action's name, as our callbacks carry it, and what it does. The name
// comes first: Tcl_GetIndexFromObjStruct reads the table.
struct TkDialogs::ActionRow {
    const char* name;
    Action action;
    void (*handle)(TkDialogs& tk, long id, Window& w, const std::string& arg);
};

const TkDialogs::ActionRow TkDialogs::kActions[] = {
    {"destroyed", Action::destroyed,
     [](TkDialogs& tk, long id, Window& w, const std::string& arg) {
         // Destroyed from outside (the root at shutdown): gone without an answer of its own.
         if (arg == w.path) tk._drop_window(id, false);
     }},
    {"ok", Action::ok,
     [](TkDialogs& tk, long id, Window& w, const std::string&) {
         if (w.kind == WindowKind::name) {
             tk._finish_name(id, true);
         } else if (w.kind == WindowKind::skin_dir) {
             std::string text = trim_text(tk._var_text(w));
             if (!text.empty()) tk._finish_dir(id, std::move(text));
         }
     }},
    {"cancel", Action::cancel,
     [](TkDialogs& tk, long id, Window& w, const std::string&) {
         if (w.kind == WindowKind::name)
             tk._finish_name(id, false);
         else if (w.kind == WindowKind::skin_dir)
             tk._finish_dir(id, "");
     }},
    {"browse", Action::browse, [](TkDialogs& tk, long id, Window&, const std::string&) { tk._browse(id); }},
    {"sync", Action::sync, [](TkDialogs& tk, long, Window& w, const std::string&) { tk._sync_ok(w); }},
    {"show", Action::show,
     [](TkDialogs& tk, long, Window& w, const std::string&) {
         if (auto err = tk._show_over_owner(w.path)) _dbg("Dialog window not shown: " + *err);
     }},
    {"topmost_off", Action::topmost_off,
     [](TkDialogs& tk, long, Window& w, const std::string&) { tk.run("wm", "attributes", w.path, "-topmost", 0); }},
    {"focus", Action::focus,
     [](TkDialogs& tk, long, Window& w, const std::string&) { tk.run("focus", "-force", w.path + ".f.e"); }},
    {"grab", Action::grab, [](TkDialogs& tk, long, Window& w, const std::string&) { tk.run("grab", "set", w.path); }},
    {"autoclose", Action::autoclose,
     [](TkDialogs& tk, long id, Window& w, const std::string&) {
         if (w.kind != WindowKind::color_owner) return;
         if (w.quitting && w.quitting()) {
             const std::string owner = w.path;
             tk._close_color_choosers();
             tk.run("destroy", owner);
             return;
         }
         if (tk.run("winfo", "exists", w.path) || std::string(Tcl_GetStringResult(tk.interp_)) != "1") return;
         tk.run("after", COLOR_AUTO_CLOSE_MS,
                tcl::Words::list({tk.words_.text(kActCommand), tcl::Words::integer(id),
                                  tk.words_.text(_action_name(Action::autoclose))}));
     }},
    {nullptr, Action::destroyed, nullptr},  // the end, for Tcl
};

const char* TkDialogs::_action_name(Action action) { return kActions[static_cast<int>(action)].name; }

void TkDialogs::_act(long id, Action action, const std::string& arg) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;  // already answered or destroyed
    kActions[static_cast<int>(action)].handle(*this, id, *it->second, arg);
}

int TkDialogs::act_proc(ClientData self, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    if (objc < 3) return TCL_OK;
    long id = 0;
    if (Tcl_GetLongFromObj(nullptr, objv[1], &id) != TCL_OK) return TCL_OK;
    int index = 0;
    // Tcl looks the word up in the table and keeps the index with it.
    if (Tcl_GetIndexFromObjStruct(nullptr, objv[2], kActions, sizeof(ActionRow), "action", TCL_EXACT, &index) !=
        TCL_OK)
        return TCL_OK;
    auto* tk = static_cast<TkDialogs*>(self);
    const std::string arg = objc > 3 ? tk->words_.to_text(objv[3]) : "";
    try {
        tk->_act(id, kActions[index].action, arg);
    } catch (...) {
        _dbg("Dialog callback failed: " + util::current_exception_text());
    }
    return TCL_OK;
}

// Tk's own chooser on X11 is a child of the root, not of the owner, so
// destroying the owner alone would leave it open; destroying it answers
// "cancelled".
void TkDialogs::_close_color_choosers() {
    if (run("winfo", "children", ".")) return;
    tcl::Obj children(Tcl_GetObjResult(interp_));
    int n = 0;
    Tcl_Obj** items = nullptr;
    if (Tcl_ListObjGetElements(nullptr, children.get(), &n, &items) != TCL_OK) return;
    std::vector<tcl::Obj> paths(items, items + n);
    for (const tcl::Obj& child : paths) {
        if (!run("winfo", "class", child) && std::string(Tcl_GetStringResult(interp_)) == "TkColorDialog") {
            run("destroy", child);
        }
    }
}

void TkDialogs::_finish_name(long id, bool accepted) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    auto done = std::move(it->second->name_done);
    std::string text = accepted ? _var_text(*it->second) : "";
    _drop_window(id, true);
    if (done) done(accepted, std::move(text));
}

void TkDialogs::_finish_dir(long id, std::string path) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    auto done = std::move(it->second->dir_done);
    _drop_window(id, true);
    if (done) done(std::move(path));
}

void TkDialogs::_sync_ok(const Window& w) {
    const bool enabled = !trim_text(_var_text(w)).empty();
    run(w.path + ".f.r.b.ok", "configure", "-state", enabled ? "normal" : "disabled");
}

void TkDialogs::_browse(long id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    const std::string path = it->second->path;
    const std::string start = it->second->initial_dir_for ? it->second->initial_dir_for(_var_text(*it->second)) : "";
    // Windows makes this chooser itself and puts it at its -parent's corner:
    // like the other system choosers it belongs to the window it was opened
    // from and opens centred over it.
    const owner::SystemDialogOwner owned(_wrapper_of(path));
    if (_run_chooser("tk_chooseDirectory", "-parent", path, "-title", "Select skins search directory", "-initialdir",
                     words_.path(start), "-mustexist", 1)) {
        return;
    }
    tcl::Obj chosen(Tcl_GetObjResult(interp_));
    // The chooser ran its own event loop: the window may be gone by now.
    it = windows_.find(id);
    if (it == windows_.end() || Tcl_GetCharLength(chosen.get()) == 0) return;
    Tcl_SetVar2Ex(interp_, it->second->var.c_str(), nullptr, chosen.get(), TCL_GLOBAL_ONLY);
}

}  // namespace korvi
