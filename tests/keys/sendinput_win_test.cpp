// The SendInput backend end to end: a binding fired by a pad packet reaches a
// window of the test's own as key messages. Under Wine SendInput reaches
// Wine's own windows only, which this one is.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <vector>

#include "keys/injector.h"
#include "keys/keybinds.h"

namespace korvi {
namespace {

struct KeyMessage {
    UINT message;
    WPARAM vk;
    bool operator==(const KeyMessage&) const = default;
};
std::vector<KeyMessage> g_seen;

LRESULT CALLBACK record_keys(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_KEYDOWN || msg == WM_KEYUP) g_seen.push_back({msg, wp});
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

class KeyWindow {
public:
    KeyWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = record_keys;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KorviKeyProbe";
        ::RegisterClassW(&wc);
        hwnd_ = ::CreateWindowExW(0, wc.lpszClassName, L"key probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                                  nullptr, nullptr, wc.hInstance, nullptr);
        if (hwnd_) {
            ::ShowWindow(hwnd_, SW_SHOW);
            ::SetForegroundWindow(hwnd_);
            ::SetFocus(hwnd_);
        }
    }
    ~KeyWindow() {
        if (hwnd_) ::DestroyWindow(hwnd_);
        ::UnregisterClassW(L"KorviKeyProbe", ::GetModuleHandleW(nullptr));
    }
    HWND hwnd() const { return hwnd_; }

    // Dispatches messages until `want` have been seen or a generous limit
    // passes (a lost event, not a slow one, ends the wait).
    void pump_until(std::size_t want) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (g_seen.size() < want && std::chrono::steady_clock::now() < give_up) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
    }

private:
    HWND hwnd_ = nullptr;
};

TEST(WindowsSendInput, ABindingsKeyArrivesAtAWindow) {
    KeyWindow window;
    ASSERT_NE(window.hwnd(), nullptr);
    window.pump_until(0);
    if (::GetForegroundWindow() != window.hwnd())
        GTEST_SKIP() << "the probe window did not get the keyboard focus (no window system here?)";
    Injector& injector = platform_injector();
    ASSERT_TRUE(injector.is_supported());
    ASSERT_TRUE(injector.open_backend());

    KeybindEngine engine(injector);
    engine.set_bindings(nlohmann::ordered_json::array(
        {nlohmann::ordered_json{{"ctrl_type", "n64"}, {"buttons", {"a"}}, {"key", "f7"}}}));
    engine.set_enabled(true);
    g_seen.clear();
    PacketList pressed(32, '\0');
    pressed[0] = '1';  // A
    engine.update("n64", pressed);
    engine.update("n64", PacketList(32, '\0'));
    window.pump_until(2);
    EXPECT_EQ(g_seen, (std::vector<KeyMessage>{{WM_KEYDOWN, VK_F7}, {WM_KEYUP, VK_F7}}));
}

}  // namespace
}  // namespace korvi
