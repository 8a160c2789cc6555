#pragma once
// The dialog objects and the dialog slot. At most one dialog is open; it is a
// LegacyModal bundling its kind's record with the kind's drawer and optional
// click, scroll and alpha callbacks.
//
// Ownership: the slot holds a shared_ptr to the dialog and the dialog one to its
// record. Every call into a dialog (draw, click, wheel, the action dispatcher)
// runs on local copies of both, so a dialog that closes or replaces itself in
// the middle of its own call stays alive until that call returns.
//
// Failures: an exception from a drawer or callback never leaves Dialogs; it is
// logged, and a dialog that fails on three passes in a row is closed.
#include <SDL.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "render/surface.h"
#include "ui/kit/host.h"
#include "ui/kit/kept_panel.h"
#include "ui/kit/record.h"
#include "ui/kit/widget_action.h"

namespace korvi::ui {

class Dialogs;

using DrawCb = std::function<void(Dialogs&, DialogRecord&)>;
using ClickCb = std::function<bool(Dialogs&, DialogRecord&, int mx_g, int my_g)>;
using ScrollCb = std::function<bool(Dialogs&, DialogRecord&, const SDL_MouseWheelEvent&, int mx_g, int my_g)>;
using AlphaCb = std::function<std::optional<double>(Dialogs&, DialogRecord&)>;
using KeyCb = std::function<bool(Dialogs&, DialogRecord&, const SDL_KeyboardEvent&)>;
using CloseCb = std::function<void(Dialogs&, DialogRecord&)>;

class Modal {
public:
    virtual ~Modal() = default;
    virtual void draw(Dialogs& dialogs) = 0;
    virtual bool handle_click(Dialogs& dialogs, int mx_g, int my_g, int button) = 0;
    virtual bool handle_scroll(Dialogs&, const SDL_MouseWheelEvent&, int, int) { return false; }
    virtual std::optional<double> get_alpha(Dialogs&) { return std::nullopt; }
    // A key press while the dialog is open: true when the dialog took it.
    virtual bool handle_key(Dialogs&, const SDL_KeyboardEvent&) { return false; }
    // The slot let go of the dialog (closed, replaced, or dropped after failing); the slot already holds what follows.
    virtual void on_close(Dialogs&) {}
    virtual std::shared_ptr<DialogRecord> record() const = 0;

    ModalKind type() const { return record()->type; }
    // The record as its kind's type; null when it is another kind's.
    template <class R>
    std::shared_ptr<R> record_as() const {
        return std::dynamic_pointer_cast<R>(record());
    }
};

class LegacyModal final : public Modal {
public:
    LegacyModal(std::shared_ptr<DialogRecord> state, DrawCb draw_cb, ClickCb click_cb = {}, ScrollCb scroll_cb = {},
                bool outside_dismiss = true, AlphaCb get_alpha_cb = {});

    void draw(Dialogs& dialogs) override;
    bool handle_click(Dialogs& dialogs, int mx_g, int my_g, int button) override;
    bool handle_scroll(Dialogs& dialogs, const SDL_MouseWheelEvent& event, int mx_g, int my_g) override;
    std::optional<double> get_alpha(Dialogs& dialogs) override;
    bool handle_key(Dialogs& dialogs, const SDL_KeyboardEvent& event) override;
    void on_close(Dialogs& dialogs) override;
    std::shared_ptr<DialogRecord> record() const override { return state; }

    bool outside_dismiss() const { return _outside_dismiss; }
    // Kinds that take keys set their key callback after making the dialog.
    void set_key_cb(KeyCb key_cb) { _key_cb = std::move(key_cb); }
    // Kinds that leave something of the window changed while open put it back here.
    void set_close_cb(CloseCb close_cb) { _close_cb = std::move(close_cb); }
    // Kinds that must see a left press before the widgets and the outside test
    // (whatever now lies under the pointer) set this; true when it took the press.
    void set_press_cb(ClickCb press_cb) { _press_cb = std::move(press_cb); }

private:
    std::shared_ptr<DialogRecord> state;
    DrawCb _draw_cb;
    ClickCb _click_cb;
    ScrollCb _scroll_cb;
    bool _outside_dismiss;
    AlphaCb _get_alpha_cb;
    KeyCb _key_cb;
    CloseCb _close_cb;
    ClickCb _press_cb;
};

// Callbacks on a kind's own record type.
template <class R>
struct ModalCallbacks {
    std::function<void(Dialogs&, R&)> draw;
    std::function<bool(Dialogs&, R&, int, int)> click;
    std::function<bool(Dialogs&, R&, const SDL_MouseWheelEvent&, int, int)> scroll;
    std::function<std::optional<double>(Dialogs&, R&)> alpha;
    std::function<bool(Dialogs&, R&, const SDL_KeyboardEvent&)> key;
    std::function<void(Dialogs&, R&)> close;
    std::function<bool(Dialogs&, R&, int, int)> press;  // see LegacyModal::set_press_cb
};

// Builds the dialog object; the slot is left alone (the opener installs it).
std::shared_ptr<LegacyModal> _make_modal(std::shared_ptr<DialogRecord> state, DrawCb draw_cb, ClickCb click_cb = {},
                                         ScrollCb scroll_cb = {}, bool outside_dismiss = true,
                                         AlphaCb get_alpha_cb = {});

// The same with typed callbacks; the record's type is fixed for the dialog's life,
// so the callbacks always see their own record type.
template <class R>
std::shared_ptr<LegacyModal> make_typed_modal(std::shared_ptr<R> state, ModalCallbacks<R> cb, bool outside_dismiss) {
    DrawCb draw;
    ClickCb click;
    ScrollCb scroll;
    AlphaCb alpha;
    if (cb.draw) draw = [f = std::move(cb.draw)](Dialogs& d, DialogRecord& r) { f(d, static_cast<R&>(r)); };
    if (cb.click)
        click = [f = std::move(cb.click)](Dialogs& d, DialogRecord& r, int x, int y) {
            return f(d, static_cast<R&>(r), x, y);
        };
    if (cb.scroll)
        scroll = [f = std::move(cb.scroll)](Dialogs& d, DialogRecord& r, const SDL_MouseWheelEvent& e, int x, int y) {
            return f(d, static_cast<R&>(r), e, x, y);
        };
    if (cb.alpha) alpha = [f = std::move(cb.alpha)](Dialogs& d, DialogRecord& r) { return f(d, static_cast<R&>(r)); };
    auto modal = _make_modal(std::move(state), std::move(draw), std::move(click), std::move(scroll), outside_dismiss,
                             std::move(alpha));
    if (cb.key)
        modal->set_key_cb([f = std::move(cb.key)](Dialogs& d, DialogRecord& r, const SDL_KeyboardEvent& e) {
            return f(d, static_cast<R&>(r), e);
        });
    if (cb.close)
        modal->set_close_cb([f = std::move(cb.close)](Dialogs& d, DialogRecord& r) { f(d, static_cast<R&>(r)); });
    if (cb.press)
        modal->set_press_cb([f = std::move(cb.press)](Dialogs& d, DialogRecord& r, int x, int y) {
            return f(d, static_cast<R&>(r), x, y);
        });
    return modal;
}

// The dialog slot and the window's calls into it.
class Dialogs final : public PanelBackdrop {
public:
    // The widget action dispatcher: answers whether it carried the action out
    // (always false for none).
    using ActionHandler =
        std::function<bool(Dialogs&, const std::shared_ptr<DialogRecord>&, const std::optional<WidgetAction>&)>;

    static constexpr int MAX_FAILING_PASSES = 3;

    // The window's slot hands its dialogs every role.
    explicit Dialogs(Host& host) : _roles(HostRoles::of(host)) {}
    // A slot with only some roles; a dialog that asks for one left out fails
    // (std::logic_error), so a test shows which roles its dialog uses.
    explicit Dialogs(HostRoles roles) : _roles(roles) {}

    // The roles, for the dialogs in the slot.
    GuiContext& gui() const override { return _role(_roles.gui, "GUI context"); }
    Services& services() const { return _role(_roles.services, "services"); }
    SkinHost& skins() const { return _role(_roles.skins, "skins"); }
    EditorHost& editors() const { return _role(_roles.editors, "editors"); }
    HelpHost& help() const { return _role(_roles.help, "help"); }
    UpdateHost& updates() const { return _role(_roles.updates, "updates"); }

    // The slot (`_modal`).
    std::shared_ptr<Modal> modal() const { return _modal; }
    bool is_open() const { return _modal != nullptr; }
    // Every way out of the slot tells the dialog that leaves it (Modal::on_close).
    void open(std::shared_ptr<Modal> modal);
    void close() { open(nullptr); }
    // Empties the slot without telling the dialog: the window is going away.
    void drop() { _modal.reset(); }
    // Empties the slot only while it holds `modal`.
    void close_if(const Modal* modal) {
        if (_modal && _modal.get() == modal) close();
    }

    void set_action_handler(ActionHandler handler) { _action_handler = std::move(handler); }
    bool _handle_modal_widget_action(const std::shared_ptr<DialogRecord>& m, const std::optional<WidgetAction>& action);

    // Once per pass, after the menu bar: draws the open dialog. The same as
    // _draw_open_dialog then _end_draw_pass, for a window that draws it once.
    void _draw_modal();
    void _draw_open_dialog();
    // The pass's verdict on a failing dialog, once however often it was drawn.
    void _end_draw_pass();

    // The dimmed picture under the dialog. The window tells before each draw
    // whether what lies under the dialog changed since the last frame: if not,
    // the kept backdrop goes back where the dialog drew last frame (at its first
    // draw onto the layer, see restore_backdrop), instead of the window drawing
    // and blending it all again.
    enum class Backdrop {
        draw,   // the window drew what is under the dialog; the dim blends over it
        keep,   // the same, and the dimmed layer is kept for the next frames
        reuse,  // the layer holds the last frame: the kept backdrop is put back
    };
    void set_backdrop(Backdrop mode);
    // A backdrop is kept for a layer of this size and format.
    bool has_backdrop(const SDL_Surface* target) const;
    // After a draw in reuse mode: whether the dialog dimmed once, with the kept
    // colour, so that the kept backdrop stood in for it. If not, the frame must
    // be drawn again with the picture under the dialog.
    bool backdrop_reused() const { return _dims == 1 && _dim_from_backdrop; }
    long backdrop_reuses() const { return _backdrop_reuses; }
    // For dialogs: dims the whole GUI layer, first thing in a frame.
    void dim_layer(const GuiLayer& layer, Rgba dim);
    // For dialogs: each area drawn onto the layer after the dim (the panel).
    // A dialog that dims draws onto the layer only through these, and only
    // after restore_backdrop().
    void note_drawn(const SDL_Rect& r) override { _drawn_now.push_back(r); }
    // For dialogs, before drawing onto the layer: over a kept backdrop, puts it
    // back where the last frame drew (the dim leaves that to here, so that a
    // place drawn the same again need not be). The place `keep` names is left
    // as the last frame left it; the answer is whether it was.
    bool restore_backdrop(const SDL_Rect* keep = nullptr) override;
    // Counts the frames drawn (calls of _draw_open_dialog).
    long frame() const override { return _frame; }
    // Whether the last frame drew onto the layer in this one place alone.
    bool drew_last_only(const SDL_Rect& r) const override {
        return _drawn_last.size() == 1 && SDL_RectEquals(&_drawn_last[0], &r);
    }
    // The kept backdrop while the layer under the dialog holds it this frame
    // (put back by the dim, or just taken from it); else null.
    SDL_Surface* backdrop_under_dialog() const override { return _backdrop_under ? _backdrop.get() : nullptr; }
    // Moves whenever the kept backdrop is taken anew or dropped.
    long backdrop_generation() const override { return _backdrop_gen; }
    // The widget dialogs' panel, kept between frames.
    KeptPanel& kept_panel() { return _kept_panel; }
    // A press with a dialog open; the answer is the dialog's.
    bool handle_click(int mx_g, int my_g, int button);
    // A wheel turn with a dialog open: true when the dialog used it.
    bool handle_scroll(const SDL_MouseWheelEvent& event, int mx_g, int my_g);
    // A key press with a dialog open: true when the dialog took it.
    bool handle_key(const SDL_KeyboardEvent& event);

    int failing_passes() const { return _fail_streak; }

private:
    template <class R>
    static R& _role(R* role, const char* name) {
        if (!role) _missing_role(name);
        return *role;
    }
    [[noreturn]] static void _missing_role(const char* name);
    void _note_failure(const std::shared_ptr<Modal>& modal, const char* where);
    void _drop_backdrop();
    template <class Call>
    bool _route_input(const char* what, Call&& call);

    HostRoles _roles;
    std::shared_ptr<Modal> _modal;
    ActionHandler _action_handler;
    // The dialog whose failures are being counted.
    std::weak_ptr<Modal> _failing;
    int _fail_streak = 0;
    bool _failed_this_pass = false;
    std::weak_ptr<Modal> _drawn;  // the dialog drawn this pass

    Backdrop _backdrop_mode = Backdrop::draw;
    render::SurfacePtr _backdrop;  // the dimmed layer, as the dim left it
    Rgba _backdrop_dim{};
    std::vector<SDL_Rect> _drawn_now, _drawn_last;  // over the backdrop, this frame and the last
    int _dims = 0;                                  // dims this frame
    bool _dim_from_backdrop = false;
    bool _backdrop_under = false;  // the layer holds the kept backdrop under the dialog
    SDL_Surface* _restore_on = nullptr;  // the layer whose last-frame places await the backdrop
    long _backdrop_gen = 0;
    long _frame = 0;
    long _backdrop_reuses = 0;
    KeptPanel _kept_panel;
};

}  // namespace korvi::ui
