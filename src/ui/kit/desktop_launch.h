#pragma once
// Handing a web address or a directory to the desktop's own handler. No SDL and
// no window here, so the Windows half compiles on its own.
//
// What is launched: only an http or https address with a host, or an existing
// directory given as an absolute path. Programs get an argument vector, never
// a shell line, so nothing in the text is interpreted.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvi::ui {

// An absolute http:// or https:// address (scheme in any case) with a non-empty
// host and no spaces or control characters.
bool is_web_url(std::string_view url);

// Starts argv[0] (looked up on PATH) with the argument vector; false when it
// could not be started. The child is reaped by a detached waiter.
using SpawnFn = std::function<bool(const std::vector<std::string>& argv)>;
bool spawn_reaped(const std::vector<std::string>& argv);

// Opens an already checked target with the desktop's default handler.
using OpenFn = std::function<bool(const std::string& target)>;
// POSIX: xdg-open with the target as its one argument.
OpenFn xdg_open(SpawnFn spawn);
// Windows: ShellExecuteW "open" on the target.
OpenFn shell_execute_open();
// The same through `execute`, which gets the verb and the target as UTF-16
// and answers whether the shell took them (the seam of the tests).
using ShellExecuteFn = std::function<bool(const std::wstring& verb, const std::wstring& target)>;
OpenFn shell_execute_open(ShellExecuteFn execute);
// The one of the two this program was built for. `spawn` starts xdg-open
// (default spawn_reaped); ShellExecuteW needs none.
OpenFn platform_open(SpawnFn spawn = {});

}  // namespace korvi::ui
