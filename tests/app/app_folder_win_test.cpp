// An install folder whose name the ANSI code page cannot spell: a copy of this
// program, started from there by its full path (as Explorer starts it) and by
// a relative name from a prompt in that folder, keeps its settings there.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/paths.h"
#include "app/settings.h"
#include "support/test_paths.h"
#include "util/fs.h"
#include "util/path_text.h"
#include "util/wide_text.h"

namespace korvi::testing {
namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* OUT_VAR = L"KORVI_TEST_APP_FOLDER_OUT";
constexpr const char* CHILD_TEST = "WindowsAppFolder.ChildKeepsItsSettingsBesideItself";

fs::path running_program() {
    std::wstring buf(32768, L'\0');
    buf.resize(::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size())));
    return fs::path(buf);
}

// Exit code of the program, or -1 when it could not be started.
long run_child(const fs::path& exe, const std::wstring& command_line, const fs::path& cwd) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring line = command_line;
    // A relative name is taken from the working folder, as a prompt there takes it.
    const fs::path before = fs::current_path();
    fs::current_path(cwd);
    const BOOL started = ::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(),
                                          &si, &pi);
    fs::current_path(before);
    if (!started) return -1;
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return static_cast<long>(code);
}

// Run as the child only: what main() does with argv[0], then a settings round trip.
TEST(WindowsAppFolder, ChildKeepsItsSettingsBesideItself) {
    const wchar_t* out = ::_wgetenv(OUT_VAR);
    if (!out) GTEST_SKIP() << "the child of StartedFromAFolderOutsideTheAnsiCodePage";
    set_program_path(__argv[0]);
    const std::string settings_file = join_path(app_base_dir(), "settings.json", PathFlavor::windows);
    {
        Settings settings(settings_file);
        settings.set("port", "COM7");
        ASSERT_TRUE(settings.flush()) << settings_file;
    }
    const Settings again(settings_file);
    const std::string report = executable_dir() + "\n" + again.get_string("port") + "\n" +
                               (fs::exists(util::u8_path(resource_path("font.ttf"))) ? "resources" : "") + "\n";
    ASSERT_TRUE(util::write_file_atomic(fs::path(out), report).ok);
}

TEST(WindowsAppFolder, StartedFromAFolderOutsideTheAnsiCodePage) {
    TempDir root;
    const fs::path install = root.path() / util::u8_path("Игрок Ä 日本") / "Korvi";
    const fs::path bin = install / "bin";
    fs::create_directories(bin);
    const fs::path exe = bin / "korvi.exe";
    fs::copy_file(running_program(), exe);
    // The one resource the child looks for, as the package lays it out.
    write_text_file(bin / "font.ttf", "not read");
    const std::wstring filter = L" --gtest_filter=" + util::widen(CHILD_TEST);

    struct Start {
        const char* how;
        bool full_path;
    };
    for (const Start start : {Start{"by its full path", true}, Start{"by a relative name", false}}) {
        SCOPED_TRACE(start.how);
        fs::remove(bin / "settings.json");
        const fs::path out = root.path() / "report.txt";
        fs::remove(out);
        ASSERT_TRUE(::SetEnvironmentVariableW(OUT_VAR, out.c_str()));
        const fs::path named = start.full_path ? exe : fs::path(L".\\korvi.exe");
        const long code = run_child(named, L"\"" + named.native() + L"\"" + filter, start.full_path ? root.path() : bin);
        ::SetEnvironmentVariableW(OUT_VAR, nullptr);
        ASSERT_EQ(code, 0);
        EXPECT_EQ(read_text_file(out), util::u8_text(bin) + "\nCOM7\nresources\n");
        EXPECT_TRUE(fs::is_regular_file(bin / "settings.json"));
        // Nothing beside the install folder: no tree of garbled names.
        std::vector<std::string> made;
        for (const fs::directory_entry& e : fs::directory_iterator(root.path()))
            if (e.is_directory()) made.push_back(util::u8_text(e.path().filename()));
        EXPECT_EQ(made, std::vector<std::string>{"Игрок Ä 日本"});
    }
}

}  // namespace
}  // namespace korvi::testing
