// Where "Select skins search directory" starts, on Windows' own file system:
// folders named outside the ANSI code page, typed relative or absolute.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/dialog_loop.h"
#include "support/test_paths.h"
#include "util/path_text.h"

namespace korvi::testing {
namespace {

std::string forward_slashes(std::string text) {
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

TEST(WindowsSkinDirChooser, StartsInTheTypedFolderWhateverItsName) {
    TempDir t;
    const std::string base = util::u8_text(t.path());
    const std::string player = base + "\\Spieler \u00c4 \u0418\u0433\u0440\u043e\u043a \u65e5\u672c";
    for (const char* name : {"\u00c4", "\u0418\u0433\u0440\u043e\u043a", "\u65e5\u672c",
                             "Spieler \u00c4 \u0418\u0433\u0440\u043e\u043a \u65e5\u672c/\u0421\u043a\u0438\u043d\u044b "
                             "\u65e5\u672c"})
        std::filesystem::create_directories(t / name);
    write_text_file(t / "\u65e5\u672c.txt", "not a folder");

    struct Case {
        std::string typed, base, starts_in;
    };
    const std::vector<Case> cases{
        {"\u00c4", base, base + "\\\u00c4"},
        {"\u0418\u0433\u0440\u043e\u043a", base, base + "\\\u0418\u0433\u0440\u043e\u043a"},
        {"  \u65e5\u672c  ", base, base + "\\\u65e5\u672c"},
        // The entry of a user whose profile is named so, as the list shows it.
        {forward_slashes(player) + "/\u0421\u043a\u0438\u043d\u044b \u65e5\u672c", base,
         forward_slashes(player) + "/\u0421\u043a\u0438\u043d\u044b \u65e5\u672c"},
        {"\u0421\u043a\u0438\u043d\u044b \u65e5\u672c", player, player + "\\\u0421\u043a\u0438\u043d\u044b \u65e5\u672c"},
        {"\u0418\u0433\u0440\u043e\u043a 2", base, base},  // not there
        {"\u65e5\u672c.txt", base, base},                   // a file, not a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(_current_initial_dir(c.typed, c.base), c.starts_in);
    }
}

}  // namespace
}  // namespace korvi::testing
