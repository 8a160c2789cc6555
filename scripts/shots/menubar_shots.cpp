// Writes pictures of the menu bar for a look by eye: a tab open, the device
// panel, and the port dropdown over a long port list. The render thread is
// stepped by hand on SDL's dummy driver with a made-up connected device, so
// no window, device or display is needed.
//
//     korvi_menubar_shots OUT_DIR   (menubar_tab.png, menubar_panel.png, menubar_ports.png)
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/constants.h"
#include "support/render_thread_test_api.h"
#include "window/render_thread.h"

namespace {

using namespace korvi;
namespace fs = std::filesystem;

// Nothing is launched from a picture.
class NoDesktop final : public ui::Desktop {
public:
    bool open_url(const std::string&) override { return false; }
    bool show_directory(const std::string&) override { return false; }
};

bool save(SDL_Surface* s, const fs::path& file) {
    if (IMG_SavePNG(s, file.string().c_str()) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", file.string().c_str(), IMG_GetError());
        return false;
    }
    std::printf("%s\n", file.string().c_str());
    return true;
}

int shoot(const fs::path& out, const fs::path& scratch) {
    std::error_code ec;
    // A skins folder in the application folder keeps the first-run wizard away.
    fs::create_directories(scratch / "base" / "skins", ec);
    Settings settings((scratch / "settings.json").string());
    settings.set("show_startup_help", false);
    SharedState shared;
    util::Queue<UiEvent> ui_q;
    util::ManualClock clock;
    RenderSeams seams;
    seams.video_driver = "dummy";
    seams.desktop = std::make_shared<NoDesktop>();
    seams.app_base_dir = (scratch / "base").string();
    std::vector<PortInfo> ports;
    for (int i = 0; i < 30; ++i) ports.push_back({"/dev/ttyUSB" + std::to_string(i), ""});
    seams.port_lister = [ports] { return ports; };
    RenderThread rt(shared, settings, ui_q, {}, std::string(VERSION), nullptr, clock, std::move(seams));
    if (!rt.startup()) {
        std::fprintf(stderr, "the render core did not start: %s\n", rt.startup_failure().c_str());
        return 1;
    }
    window::MenuBar& bar = RenderThreadTestApi(rt).menu_bar();
    bar.set_mouse_focus([] { return true; });
    {
        std::lock_guard lk(shared.lock);
        shared.normal_mode = shared.port_open = shared.connected = true;
        shared.port_name = "/dev/ttyUSB3";
        shared.device_name = "Adapter Two";
        shared.device_version = "2.4.1";
        shared.input_types = "N64:1,GC:2,WCC:1";
        shared.output_types = "N64:1,GC:1,WCC:1";
        shared.ctrl_type = "gamecube";
        shared.last_stream_pkt_ns = clock.now_ns();
        shared.connected_since_ns = clock.now_ns() - 3'725'000'000'000;
    }
    bool ok = true;
    bar.open_idx() = 2;
    RenderThreadTestApi(rt).screen().set_mouse_pos({40, 60});
    RenderThreadTestApi(rt).draw_frame();
    ok = save(RenderThreadTestApi(rt).screen().display(), out / "menubar_tab.png") && ok;

    bar.open_idx().reset();
    bar.state()._dev_info_open = true;
    RenderThreadTestApi(rt).draw_frame();  // lays the panel out, so the pointer can rest inside it
    if (const auto panel = bar.state()._dev_info_rect)
        RenderThreadTestApi(rt).screen().set_mouse_pos({panel->x + 54, panel->y + 120});
    RenderThreadTestApi(rt).draw_frame();
    ok = save(RenderThreadTestApi(rt).screen().display(), out / "menubar_panel.png") && ok;

    bar.state()._dev_info_open = false;
    ui::_handle_port_dd_header_click(bar.state(), bar.open_idx(), bar._tick_ms());
    RenderThreadTestApi(rt).screen().set_mouse_pos({650, 80});
    RenderThreadTestApi(rt).draw_frame();
    ok = save(RenderThreadTestApi(rt).screen().display(), out / "menubar_ports.png") && ok;
    rt.shutdown();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::create_directories(out, ec);
    if (!fs::is_directory(out, ec)) {
        std::fprintf(stderr, "not a directory: %s\n", argv[1]);
        return 1;
    }
    std::string scratch_template = (fs::temp_directory_path(ec) / "korvi-shots-XXXXXX").string();
    if (!mkdtemp(scratch_template.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path scratch = scratch_template;
    const int rc = shoot(out, scratch);
    fs::remove_all(scratch, ec);
    return rc;
}
