// The Windows launcher: ShellExecuteW "open" on the already checked target.
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "ui/kit/desktop_launch.h"

namespace korvi::ui {
namespace {

// Converts in two passes: the first call sizes the output and the second fills it.
// MB_ERR_INVALID_CHARS makes invalid UTF-8 return 0, so such input gives an empty string.
std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

}  // namespace

// Windows starts nothing through argument vectors, so this always reports failure.
bool spawn_reaped(const std::vector<std::string>&) { return false; }

OpenFn shell_execute_open(ShellExecuteFn execute) {
    return [execute = std::move(execute)](const std::string& target) {
        const std::wstring wide = widen(target);
        // An empty or invalid UTF-8 target is refused without calling execute.
        if (wide.empty()) return false;
        return execute(L"open", wide);
    };
}

OpenFn shell_execute_open() {
    return shell_execute_open([](const std::wstring& verb, const std::wstring& target) {
        const HINSTANCE rc = ShellExecuteW(nullptr, verb.c_str(), target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        // ShellExecuteW reports success as a value above 32.
        return reinterpret_cast<INT_PTR>(rc) > 32;
    });
}

// The spawn argument is ignored; ShellExecuteW needs none.
OpenFn platform_open(SpawnFn) { return shell_execute_open(); }

}  // namespace korvi::ui
#endif
