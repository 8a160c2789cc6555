// The Windows side of window_owner.h: a top-level window's owner is kept in
// GWLP_HWNDPARENT; Windows keeps an owned window above its owner.
#include "shell/window_owner.h"

#include <windows.h>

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

}  // namespace korvi::owner
