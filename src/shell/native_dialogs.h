#pragma once
// The native dialogs the main thread shows for the logic thread, as a seam:
// the Tk backend (tk_dialogs.h) and a scripted fake in the tests.
//
// Contract for every backend:
//  - Everything but the waker is called on the one thread that owns the
//    backend (the main thread).
//  - The standard dialogs block until the user closes them. They report a
//    failure (the dialog could not be shown) as an error text, never by
//    throwing; "cancelled" is a value, not a failure.
//  - The two small windows do not block: open_* builds the window and
//    returns; `done` is called later from process_events, at most once, and
//    never after open_* reported a failure (the backend has destroyed a
//    half-built window and released its grab by then).
//  - process_events(wait) runs the backend's pending events and idle tasks;
//    with wait it first blocks until there is at least one, and a call of
//    the waker counts as one.
//  - Every window a dialog shows belongs to the owner last set, when there
//    is one: the window manager keeps it above the main window. It opens
//    over that window, inside the screen.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/color.h"

namespace korvi {

// How often an open colour chooser looks whether the program is quitting.
inline constexpr int COLOR_AUTO_CLOSE_MS = 150;

// One entry of a chooser's file-type list: ("Firmware binary", "*.bin").
struct FileType {
    std::string label;
    std::string pattern;
    bool operator==(const FileType&) const = default;
};

// A dialog's value, or why it could not be shown.
template <class T>
struct DialogOutcome {
    T value{};
    std::optional<std::string> error;  // set: the dialog failed and value means nothing

    static DialogOutcome ok(T v) { return DialogOutcome{std::move(v), std::nullopt}; }
    static DialogOutcome fail(std::string why) { return DialogOutcome{T{}, std::move(why)}; }
};

// Reason a window could not be built; nothing when it was.
using DialogError = std::optional<std::string>;

// The main window as the window system knows it: an X11 window id, or an
// HWND on Windows, as a number.
using NativeWindowId = std::uint64_t;

class NativeDialogs {
public:
    virtual ~NativeDialogs() = default;

    // Paths: the chosen file or directory, "" when the user cancelled.
    virtual DialogOutcome<std::string> open_file(const std::string& title, const std::vector<FileType>& types) = 0;
    virtual DialogOutcome<std::string> save_file(const std::string& title, const std::string& default_extension,
                                                 const std::vector<FileType>& types) = 0;
    virtual DialogOutcome<bool> ask_yes_no(const std::string& title, const std::string& message) = 0;
    virtual DialogOutcome<bool> show_info(const std::string& title, const std::string& message) = 0;
    // Nothing when the user cancelled. The chooser closes by itself (with
    // nothing) soon after `quitting` turns true.
    virtual DialogOutcome<std::optional<Rgb>> choose_color(const std::string& title, Rgb initial,
                                                           std::function<bool()> quitting) = 0;

    // The key-binding name window; done(accepted, entry text as typed).
    virtual DialogError open_name_window(const std::string& initial,
                                         std::function<void(bool accepted, std::string text)> done) = 0;
    // The skin search directory window; done(trimmed path, "" on cancel or close).
    // initial_dir_for(entry text) gives the Browse chooser's starting folder.
    virtual DialogError open_skin_dir_window(const std::string& initial,
                                             std::function<std::string(const std::string&)> initial_dir_for,
                                             std::function<void(std::string path)> done) = 0;

    virtual void process_events(bool wait) = 0;

    // The window the dialogs shown from now on belong to; nothing: none.
    virtual void set_owner(std::optional<NativeWindowId> main_window) = 0;

    // Shutdown: closes every window still open (unanswered); later calls may fail.
    virtual void destroy_root() {}

    // A thread-safe callable that makes a blocked process_events return. It
    // stays safe to call (and does nothing) once the backend is gone.
    virtual std::function<void()> waker() = 0;
    // A thread-safe callable that brings the open dialog, if any, to the
    // front and gives it the focus; it gets through also while a standard
    // dialog blocks in its own event loop. Safe to call (and does nothing)
    // once the backend is gone.
    virtual std::function<void()> raiser() = 0;
};

}  // namespace korvi
