// Windows backend: SendInput with the virtual-key code and its scan code, so
// that low-level keyboard hooks (how global-hotkey listeners work) see the
// event as they see real hardware. It sends one event per call, at once; it
// does not queue, retry or batch. The two user32 functions are resolved on
// first use; a failed set-up is final for the life of the process.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "keys/injector.h"
#include "keys/win_key_event.h"
#include "util/debug.h"
#include "keys/log_tag.h"

namespace korvi {

static_assert(sizeof(INPUT) == (sizeof(void*) == 8 ? 40 : 28));
static_assert(INPUT_KEYBOARD == WIN_INPUT_KEYBOARD && KEYEVENTF_EXTENDEDKEY == WIN_KEYEVENTF_EXTENDEDKEY);
static_assert(KEYEVENTF_KEYUP == WIN_KEYEVENTF_KEYUP && MAPVK_VK_TO_VSC == WIN_MAPVK_VK_TO_VSC);

namespace {


using SendInputFn = UINT(WINAPI*)(UINT, LPINPUT, int);
using MapVirtualKeyWFn = UINT(WINAPI*)(UINT, UINT);

class WinInjector final : public Injector {
public:
    bool is_supported() override { return _init_win32(); }
    bool open_backend() override { return _init_win32(); }
    void close_backend() override {}  // the set-up stays for the life of the process
    bool press(std::string_view name) override { return _send_win(name, false); }
    bool release(std::string_view name) override { return _send_win(name, true); }
    // SendInput is the only mechanism here, so naming it would tell the user nothing.
    std::string backend_label() override { return {}; }
    std::string platform_overview() override {
        return "Keybindings send keystrokes with SendInput, so hotkey listeners such as LiveSplit and OBS see them as "
               "real key presses.";
    }
    std::string platform_note() override {
        if (is_supported()) return {};
        return "Windows would not let Korvi send keystrokes on this system.";
    }
    HintLines platform_hint_lines() override { return {}; }

private:
    bool _init_win32() {
        if (ready_.load(std::memory_order_acquire)) return true;
        std::lock_guard<std::mutex> hold(init_lock_);
        if (ready_.load(std::memory_order_relaxed)) return true;
        if (_init_failed) return false;
        HMODULE user32 = ::LoadLibraryW(L"user32.dll");
        std::string failure;
        if (user32 == nullptr) {
            failure = "LoadLibrary(user32.dll) failed (err=" + std::to_string(::GetLastError()) + ")";
        } else {
            send_input_ = reinterpret_cast<SendInputFn>(reinterpret_cast<void*>(::GetProcAddress(user32, "SendInput")));
            map_virtual_key_ = reinterpret_cast<MapVirtualKeyWFn>(
                reinterpret_cast<void*>(::GetProcAddress(user32, "MapVirtualKeyW")));
            if (send_input_ == nullptr || map_virtual_key_ == nullptr) {
                failure = "user32 lacks SendInput or MapVirtualKeyW (err=" + std::to_string(::GetLastError()) + ")";
            }
        }
        if (!failure.empty()) {
            _dbg_inject("Win32 init failed: " + failure);
            _init_failed = true;
            return false;
        }
        ready_.store(true, std::memory_order_release);
        return true;
    }

    bool _send_win(std::string_view name, bool key_up) {
        if (!_init_win32()) return false;
        const auto event = win_key_event(name, key_up, [this](unsigned vk) {
            return static_cast<unsigned>(map_virtual_key_(vk, WIN_MAPVK_VK_TO_VSC));
        });
        if (!event) return false;
        INPUT input{};
        input.type = event->type;
        input.ki.wVk = event->wVk;
        input.ki.wScan = event->wScan;
        input.ki.dwFlags = event->dwFlags;
        input.ki.time = event->time;
        input.ki.dwExtraInfo = static_cast<ULONG_PTR>(event->dwExtraInfo);
        const UINT sent = send_input_(1, &input, static_cast<int>(sizeof(INPUT)));
        if (sent != 1) {
            const DWORD err = ::GetLastError();
            _dbg_inject("SendInput failed for " + std::string(name) + " (err=" + std::to_string(err) + ")");
            return false;
        }
        return true;
    }

    std::mutex init_lock_;
    std::atomic<bool> ready_{false};
    bool _init_failed = false;  // under init_lock_; never reset
    SendInputFn send_input_ = nullptr;
    MapVirtualKeyWFn map_virtual_key_ = nullptr;
};

}  // namespace

// Deliberately never destroyed: producer threads may still send while the process exits.
Injector& platform_injector() {
    static Injector* const injector = new WinInjector();
    return *injector;
}

}  // namespace korvi
