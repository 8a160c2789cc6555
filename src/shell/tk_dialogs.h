#pragma once
// The Tk backend of the native dialogs: a hidden Tk root on the calling
// (main) thread, the standard choosers and message boxes as children of it,
// and the two small windows built with ttk widgets.
//
// The root is never shown, so Tk makes none of them transient for it. The
// two small windows are built withdrawn, given to the owner (the main window)
// and placed over it, and only then mapped: the window manager reads both
// when it first sees them. Tk's own choosers map by themselves; each
// top-level that Tk did not tie to a window of its own is made to belong to
// the owner when it maps. Every chooser is moved once per showing, over the
// window it belongs to and inside the work area, once its size has settled:
// one <Map> binding on "all" sees them.
//
// What it does not do: it never evaluates a script made from text. Widgets
// call back through one command, ::korvi::act <window id> <action>, whose
// words are ours alone; user text only ever travels as an object word or a
// variable's value.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <tcl.h>

#include "shell/native_dialogs.h"
#include "shell/tcl_call.h"

namespace korvi {

struct TkIconFiles {
    std::string ico;  // tried first, on Windows only: X11 Tk cannot read it
    std::string png;
};
// resource_path("icon.ico") and resource_path("images/icon.png").
TkIconFiles default_icon_files();

class TkDialogs final : public NativeDialogs {
public:
    // Starts Tcl and Tk on this thread and hides the root, which gets the
    // program icon. Nothing when Tk cannot start (no display, say); the
    // reason goes to *error.
    static std::unique_ptr<TkDialogs> create(const std::string& argv0, const TkIconFiles& icons,
                                             std::string* error);
    ~TkDialogs() override;
    TkDialogs(const TkDialogs&) = delete;
    TkDialogs& operator=(const TkDialogs&) = delete;

    DialogOutcome<std::string> open_file(const std::string& title, const std::vector<FileType>& types) override;
    DialogOutcome<std::string> save_file(const std::string& title, const std::string& default_extension,
                                         const std::vector<FileType>& types) override;
    DialogOutcome<bool> ask_yes_no(const std::string& title, const std::string& message) override;
    DialogOutcome<bool> show_info(const std::string& title, const std::string& message) override;
    DialogOutcome<std::optional<Rgb>> choose_color(const std::string& title, Rgb initial,
                                                   std::function<bool()> quitting) override;
    DialogError open_name_window(const std::string& initial,
                                 std::function<void(bool accepted, std::string text)> done) override;
    DialogError open_skin_dir_window(const std::string& initial,
                                     std::function<std::string(const std::string&)> initial_dir_for,
                                     std::function<void(std::string path)> done) override;
    void process_events(bool wait) override;
    void set_owner(std::optional<NativeWindowId> main_window) override;
    std::function<void()> waker() override;
    std::function<void()> raiser() override;

    // Gives a top-level window ("." or a child path) the program icon; one
    // photo image serves every window. Never fails.
    void _apply_tk_window_icon(const std::optional<std::string>& window);
    // Shutdown: destroys the root and every window still open (unanswered).
    void destroy_root() override;

    Tcl_Interp* interp() const { return interp_; }
    // Path of the newest small window (tests drive it by this name).
    const std::string& last_window() const { return last_window_; }

    struct Window;
    enum class WindowKind { name, skin_dir, color_owner };
    // What a callback of one of our windows asks for; the word it carries is
    // the action's name in the one table of actions (tk_dialogs.cpp).
    enum class Action { destroyed, ok, cancel, browse, sync, show, topmost_off, focus, grab, autoclose };
    static const char* _action_name(Action action);

private:
    TkDialogs(Tcl_Interp* interp, TkIconFiles icons);
    static int act_proc(ClientData self, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int bgerror_proc(ClientData self, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int mapped_proc(ClientData self, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int place_proc(ClientData self, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int raise_proc(Tcl_Event* ev, int flags);
    static int is_raise_for(Tcl_Event* ev, ClientData self);
    // A top-level that just mapped: it belongs to the owner, unless Tk made
    // it transient for a window of ours (a chooser of the skin dir window).
    void _mapped(const std::string& path);
    // What a top-level belongs to once _own_toplevel has looked at it.
    enum class Tie { none, owner, ours };
    // Makes the top-level belong to the owner. `ours` when Tk tied it to a
    // window of ours; `none` when there is no owner, it is no dialog window
    // (a menu, the root), or the window system refused.
    Tie _own_toplevel(const std::string& path);
    // The window that Tk's wrapper of a top-level is, as the window system sees it.
    std::optional<std::uint64_t> _wrapper_of(const std::string& path);
    // Moves the top-level to lie centred over `over`, inside the work area,
    // with the window manager's frame around it: its own once mapped, else
    // one like that of `over`.
    void _place_over(const std::string& path, std::uint64_t over, bool mapped);
    // A chooser that has mapped, once Tk's idle work has settled its size:
    // over the window Tk tied it to, else over the owner.
    void _place_chooser(const std::string& path);
    // Maps one of our withdrawn windows once it belongs to the owner and lies over it.
    DialogError _show_over_owner(const std::string& path);
    // Runs one of Tk's own choosers (a command and its words, as run takes
    // them); its window is placed when it maps.
    template <class... A>
    std::optional<std::string> _run_chooser(const A&... words) {
        placed_.clear();
        return run(words...);
    }
    // The shown dialog windows, each before the top-levels inside it.
    void _shown_toplevels(const std::string& parent, std::vector<std::string>& out);
    // Every shown dialog window to the front; the modal one (holding the
    // grab) or else the newest gets the focus.
    void _raise_open();
    void _act(long id, Action action, const std::string& arg);
    struct ActionRow;
    static const ActionRow kActions[];

    template <class... A>
    std::optional<std::string> run(const A&... words);
    // Commands run one after another until one fails; the first failure stays in err.
    struct Steps {
        TkDialogs& tk;
        std::optional<std::string> err = {};
        template <class... A>
        void operator()(const A&... words) {
            if (!err) err = tk.run(words...);
        }
    };
    Window& _new_window(WindowKind kind);
    std::string _var_text(const Window& w) const;
    void _drop_window(long id, bool destroy);
    void _finish_name(long id, bool accepted);
    void _finish_dir(long id, std::string path);
    void _browse(long id);
    void _close_color_choosers();
    void _sync_ok(const Window& w);
    DialogOutcome<std::string> _chooser_path(const char* command, const std::vector<tcl::Obj>& options);
    // What the two entry windows differ in; the hooks add their own widgets
    // in creation order, which is also the Tab order.
    struct EntryLayout {
        const char* title;
        const char* label;
        int entry_width;
        const char* entry_pady;
        std::function<void()> below_entry = {};  // between the entry and the button row
        std::function<void()> row_left = {};     // in the button row, left of OK and Cancel
    };
    // The window (titled, fixed size, above the others, with the icon), the
    // label and the entry over the window's variable (set to `initial`), the
    // button row with OK and Cancel on the right; closing the window is Cancel.
    // Goes on only while the steps have not failed.
    void _build_entry_window(const Window& w, const std::string& initial, const EntryLayout& layout, Steps& step);

    Tcl_Interp* interp_;
    tcl::Words words_;
    TkIconFiles icons_;
    std::optional<bool> icon_ready_;  // photo image made (true) or given up (false)
    struct WakeTarget {
        std::mutex m;
        bool alive = true;
        Tcl_ThreadId thread{};
        TkDialogs* backend = nullptr;  // what a raise event calls; only while alive
    };
    std::shared_ptr<WakeTarget> wake_;
    std::optional<NativeWindowId> owner_;
    long next_id_ = 1;
    std::map<long, std::unique_ptr<Window>> windows_;
    // Tk's choosers placed since the last chooser began; one that maps again
    // (back from an icon) stays where the user left it.
    std::set<std::string> placed_;
    std::string chooser_dir_;  // where the next file chooser starts (Windows)
    std::string last_window_;
};

// One small window (or the colour chooser's owner) and its callbacks.
struct TkDialogs::Window {
    long id = 0;
    WindowKind kind = WindowKind::name;
    std::string path;  // ".korvi_w<id>"
    std::string var;   // "::korvi::v<id>", the entry's text
    std::function<void(bool, std::string)> name_done;
    std::function<void(std::string)> dir_done;
    std::function<std::string(const std::string&)> initial_dir_for;
    std::function<bool()> quitting;
};

template <class... A>
inline std::optional<std::string> TkDialogs::run(const A&... words) {
    auto word = [this](const auto& w) -> tcl::Obj {
        using W = std::decay_t<decltype(w)>;
        if constexpr (std::is_same_v<W, tcl::Obj>) {
            return w;
        } else if constexpr (std::is_integral_v<W>) {
            return tcl::Words::integer(static_cast<long>(w));
        } else {
            return words_.text(w);
        }
    };
    return tcl::call(interp_, words_, std::vector<tcl::Obj>{word(words)...});
}

}  // namespace korvi
