#include "shell/tk_dialogs.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include <tk.h>

#include "app/paths.h"
#include "app/settings_normalize.h"
#include "util/debug.h"

namespace korvi {
namespace {

constexpr util::DebugTag _dbg{"[Main] "};
constexpr const char* kActCommand = "::korvi::act";
constexpr const char* kIconImage = "::korvi::icon";

// Our own queued event: its only job is to make a blocked Tcl_DoOneEvent return.
int wake_proc(Tcl_Event*, int) { return 1; }

bool regular_file(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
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
    Tcl_CreateNamespace(interp_, "::korvi", nullptr, nullptr);
    Tcl_CreateObjCommand(interp_, kActCommand, &TkDialogs::act_proc, this, nullptr);
    Tcl_CreateObjCommand(interp_, "::korvi::bgerror", &TkDialogs::bgerror_proc, this, nullptr);
    // A failing callback is a line in the debug output, never Tk's error window.
    run("interp", "bgerror", "", "::korvi::bgerror");
}

TkDialogs::~TkDialogs() {
    {
        std::lock_guard lk(wake_->m);
        wake_->alive = false;
    }
    windows_.clear();
    Tcl_DeleteCommand(interp_, kActCommand);
    Tcl_DeleteInterp(interp_);
}

void TkDialogs::_apply_tk_window_icon(const std::optional<std::string>& window) {
    if (!window) return;
#ifdef _WIN32
    if (regular_file(icons_.ico) && !run("wm", "iconbitmap", *window, words_.path(icons_.ico))) return;
#endif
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

void TkDialogs::process_events(bool wait) {
    if (wait) Tcl_DoOneEvent(TCL_ALL_EVENTS);
    // Bounded, so a callback that keeps re-arming itself cannot starve the loop.
    for (int i = 0; i < 100000 && Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT); ++i) {
    }
}

int TkDialogs::act_proc(ClientData self, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    if (objc < 3) return TCL_OK;
    long id = 0;
    if (Tcl_GetLongFromObj(nullptr, objv[1], &id) != TCL_OK) return TCL_OK;
    auto* tk = static_cast<TkDialogs*>(self);
    const std::string arg = objc > 3 ? tk->words_.to_text(objv[3]) : "";
    try {
        tk->_act(id, Tcl_GetString(objv[2]), arg);
    } catch (...) {
        _dbg("Dialog callback failed: " + util::current_exception_text());
    }
    return TCL_OK;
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

void TkDialogs::_act(long id, const std::string& action, const std::string& arg) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;  // already answered or destroyed
    Window& w = *it->second;
    if (action == "destroyed") {
        // Destroyed from outside (the root at shutdown): gone without an answer of its own.
        if (arg == w.path) _drop_window(id, false);
    } else if (action == "ok" && w.kind == WindowKind::name) {
        _finish_name(id, true);
    } else if (action == "cancel" && w.kind == WindowKind::name) {
        _finish_name(id, false);
    } else if (action == "ok" && w.kind == WindowKind::skin_dir) {
        std::string text = trim_text(_var_text(w));
        if (!text.empty()) _finish_dir(id, std::move(text));
    } else if (action == "cancel" && w.kind == WindowKind::skin_dir) {
        _finish_dir(id, "");
    } else if (action == "browse") {
        _browse(id);
    } else if (action == "sync") {
        _sync_ok(w);
    } else if (action == "topmost_off") {
        run("wm", "attributes", w.path, "-topmost", 0);
    } else if (action == "focus") {
        run("focus", "-force", w.path + ".f.e");
    } else if (action == "grab") {
        run("grab", "set", w.path);
    } else if (action == "autoclose" && w.kind == WindowKind::color_owner) {
        if (w.quitting && w.quitting()) {
            const std::string owner = w.path;
            _close_color_choosers();
            run("destroy", owner);
            return;
        }
        if (run("winfo", "exists", w.path) || std::string(Tcl_GetStringResult(interp_)) != "1") return;
        run("after", COLOR_AUTO_CLOSE_MS, tcl::Words::list({words_.text(kActCommand), tcl::Words::integer(id),
                                                       words_.text("autoclose")}));
    }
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
    if (run("tk_chooseDirectory", "-parent", path, "-title", "Select skins search directory", "-initialdir",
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
