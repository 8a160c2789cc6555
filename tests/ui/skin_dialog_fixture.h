#pragma once
// The skin chooser over fakes of the roles it uses: a pack of plain skins
// written per test, the dispatcher installed, and helpers that click and read
// pixels in design space of the last frame drawn.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "render/constants.h"
#include "skins/catalog.h"
#include "support/fake_host.h"
#include "support/skin_fixtures.h"
#include "ui/dialogs/actions.h"
#include "ui/kit/modal_draw.h"
#include "ui/dialogs/skin_dialog.h"

namespace korvi::ui {

class ChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::init_sdl_for_tests();
        dialogs.set_action_handler(handle_widget_action);
    }

    // The window that gives a design size: 600 x 400 at its smallest, 720 x 600 at its largest.
    void window(int w, int h) { host.resize(w, h); }

    std::filesystem::path pack() const { return host.tmp.path() / "pack"; }
    // `count` skins of `type` named "<type> NN" (catalog order = number order),
    // each with the given backgrounds.
    void add_skins(const std::string& type, int count, const std::vector<testing::PlainBackground>& bgs = {{"Plain"}},
                   const std::string& author = {}) {
        for (int i = 0; i < count; ++i) {
            char num[16];
            std::snprintf(num, sizeof num, "%02d", i);
            testing::write_plain_skin(pack() / (type + num), type, type + " " + num, author, bgs);
        }
    }
    void load() { host.skin_catalog = load_skins({pack().string()}, pack().string()); }

    std::shared_ptr<SkinRecord> open(const std::string& type = {}) {
        auto m = _open_skin_modal(dialogs, type);
        dialogs._draw_modal();
        return m;
    }
    bool is_open(const std::shared_ptr<SkinRecord>& m) const {
        const auto open = dialogs.modal();
        return open && open->record() == m;
    }

    // A click at a design-space point of the last frame (mapped to GUI space).
    void click(const SkinRecord& m, int x, int y) {
        const Rect r = _modal_abs_rect(m, Rect{x, y, 1, 1});
        dialogs.handle_click(r.x, r.y, SDL_BUTTON_LEFT);
    }
    // The GUI pixel under a design-space point.
    Rgba pixel(const SkinRecord& m, int x, int y) const {
        const Rect r = _modal_abs_rect(m, Rect{x, y, 1, 1});
        return testing::pixel_at(host.gui.get(), r.x, r.y);
    }
    // Tops (design y) of the rows of a column painted in the selection colour.
    std::vector<int> highlighted_rows(const SkinRecord& m, int x) const {
        std::vector<int> tops;
        bool inside = false;
        const Rgba hov{render::MB_COL_ITEM_HOV.r, render::MB_COL_ITEM_HOV.g, render::MB_COL_ITEM_HOV.b, 255};
        for (int y = 70; y < m._design_size->h; ++y) {  // below the tabs
            const bool on = pixel(m, x, y) == hov;
            if (on && !inside) tops.push_back(y);
            inside = on;
        }
        return tops;
    }
    void save_png(const char* name) {
        if (const char* dir = std::getenv("KORVI_PNG_DIR"))
            IMG_SavePNG(host.gui.get(), (std::string(dir) + "/" + name).c_str());
    }

    testing::Fakes<testing::FakeGui, testing::FakeServices, testing::FakeSkins> host{600, 400};
    Dialogs dialogs{host.roles()};
};

}  // namespace korvi::ui
