// Temporary: pictures for a before/after comparison; not committed.
#include <gtest/gtest.h>
#include <SDL_image.h>
#include <cstdlib>
#include "support/fake_host.h"
#include "ui/dialogs/update_available_dialog.h"
#include "ui/kit/modal.h"

namespace korvi::ui {
namespace {
TEST(TmpShots, UpdateOffer) {
    const char* dir = std::getenv("KORVI_DIALOG_PNG_DIR");
    // Runs only when this environment variable names a folder, and is skipped otherwise.
    if (!dir) GTEST_SKIP();
    // Each height gets its own host, dialog and picture, saved as update_560.png, update_300.png
    // and update_200.png.
    for (int h : {560, 300, 200}) {
        testing::FakeHost host{800, h};
        Dialogs dialogs{host};
        UpdateInfo info;
        info.version = "V2.2.0";
        info.url = "https://example.org/korvi/releases";
        for (int i = 0; i < 9; ++i) info.changelog.push_back({"V2." + std::to_string(i), {"Faster and smaller " + std::to_string(i)}});
        open_update_available(dialogs, info);
        auto rec = dialogs.modal()->record_as<UpdateAvailableRecord>();
        // Nine changelog entries scrolled by three rows exercise the scrolled changelog in every
        // window height.
        rec->cl_scroll = 3;
        dialogs._draw_modal();
        IMG_SavePNG(host.gui.get(), (std::string(dir) + "/update_" + std::to_string(h) + ".png").c_str());
    }
}
}  // namespace
}  // namespace korvi::ui
