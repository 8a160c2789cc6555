// Run under Wine beside the program under test: prints the title of the
// owner (GW_OWNER) of the visible top-level window whose title begins with
// the argument, as UTF-8 on one line. Exit code 1: no such window; 2: it has
// no owner.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    std::wstring prefix;
    HWND found = nullptr;
};

BOOL CALLBACK visit(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t title[512];
    const int n = GetWindowTextW(window, title, 512);
    if (n > 0 && IsWindowVisible(window) && std::wstring(title, n).rfind(search->prefix, 0) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_owner TITLE-PREFIX\n");
        return 64;
    }
    Search search;
    const int n = MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, nullptr, 0);
    search.prefix.resize(static_cast<std::size_t>(n > 0 ? n - 1 : 0));
    MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, search.prefix.data(), n);
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return 1;
    const HWND owner = GetWindow(search.found, GW_OWNER);
    if (!owner) return 2;
    wchar_t title[512];
    const int len = GetWindowTextW(owner, title, 512);
    std::printf("%s\n", utf8(std::wstring(title, static_cast<std::size_t>(len > 0 ? len : 0))).c_str());
    return 0;
}
