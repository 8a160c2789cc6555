// The Windows side of window_owner.h: a top-level window's owner is kept in
// GWLP_HWNDPARENT; Windows keeps an owned window above its owner.
#include "shell/window_owner.h"

#include <windows.h>

#include <string_view>

namespace korvi::owner {
namespace {

HWND hwnd_of(std::uint64_t handle) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle)); }

}  // namespace

std::optional<std::uint64_t> toplevel_of(void*, std::uint64_t inner) {
    HWND top = ::GetAncestor(hwnd_of(inner), GA_ROOT);
    if (!top) return std::nullopt;
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(top));
}

bool set_owner(void*, std::uint64_t window, std::uint64_t owner) {
    HWND w = hwnd_of(window);
    if (!::IsWindow(w) || !::IsWindow(hwnd_of(owner))) return false;
    ::SetLastError(0);
    const LONG_PTR before = ::SetWindowLongPtrW(w, GWLP_HWNDPARENT, static_cast<LONG_PTR>(owner));
    return before != 0 || ::GetLastError() == 0;
}

std::optional<std::uint64_t> owner_of(void*, std::uint64_t window) {
    HWND owner = ::GetWindow(hwnd_of(window), GW_OWNER);
    if (!owner) return std::nullopt;
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(owner));
}

std::optional<ScreenRect> frame_of(void*, std::uint64_t window) {
    RECT r;
    if (!::GetWindowRect(hwnd_of(window), &r)) return std::nullopt;
    return ScreenRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// GetWindowRect already holds the frame.
std::optional<ScreenRect> outer_frame_of(void* display, std::uint64_t window) { return frame_of(display, window); }

std::optional<ScreenRect> work_area(void*, std::uint64_t window) {
    HMONITOR monitor = ::MonitorFromWindow(hwnd_of(window), MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!monitor || !::GetMonitorInfoW(monitor, &info)) return std::nullopt;
    const RECT& r = info.rcWork;
    return ScreenRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

TkWindowRules tk_window_rules() { return {.root_owned = true, .owned_before_show = false, .ico_icon = true}; }

namespace {

// The hold of this thread: a dialog runs its own loop on the thread that opened it.
struct DialogHold {
    HWND owner = nullptr;
    HHOOK hook = nullptr;
    HWND dialog = nullptr;  // the one taken, once made
    bool placed = false;
};
thread_local DialogHold* t_hold = nullptr;

bool is_dialog_class(HWND window) {
    wchar_t name[16];
    return ::GetClassNameW(window, name, 16) > 0 && std::wstring_view(name) == L"#32770";
}

void centre_over_owner(HWND dialog, HWND owner) {
    const std::uint64_t over = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(owner));
    const auto frame = frame_of(nullptr, over);
    const auto area = work_area(nullptr, over);
    RECT r;
    if (!frame || !area || !::GetWindowRect(dialog, &r)) return;
    const ScreenPoint at = centred_over(r.right - r.left, r.bottom - r.top, *frame, *area);
    ::SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK dialog_hook(int code, WPARAM wparam, LPARAM lparam) {
    DialogHold* hold = t_hold;
    if (hold && code >= 0) {
        const HWND window = reinterpret_cast<HWND>(wparam);
        if (code == HCBT_CREATEWND && !hold->dialog) {
            // Owned before it first shows: Wine tells the X server of an owner only then.
            const auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lparam);
            if (!(create->lpcs->style & WS_CHILD) && is_dialog_class(window)) {
                hold->dialog = window;
                ::SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(hold->owner));
            }
        } else if (code == HCBT_ACTIVATE && window == hold->dialog && !hold->placed) {
            // Sized and placed by its own start-up by now; moved once, the user may move it on.
            centre_over_owner(window, hold->owner);
            hold->placed = true;
        }
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

SystemDialogOwner::SystemDialogOwner(std::optional<std::uint64_t> owner) {
    if (!owner || t_hold || !::IsWindow(hwnd_of(*owner))) return;
    auto* hold = new DialogHold{hwnd_of(*owner)};
    hold->hook = ::SetWindowsHookExW(WH_CBT, dialog_hook, nullptr, ::GetCurrentThreadId());
    if (!hold->hook) {
        delete hold;
        return;
    }
    t_hold = hold;
    _hook = hold;
}

SystemDialogOwner::~SystemDialogOwner() {
    auto* hold = static_cast<DialogHold*>(_hook);
    if (!hold) return;
    ::UnhookWindowsHookEx(hold->hook);
    t_hold = nullptr;
    delete hold;
}

}  // namespace korvi::owner
