// What the skin dialogs and the first-run wizard ask of the render thread.
#include <SDL_image.h>

#include "app/paths.h"
#include "maintenance/skins_download.h"
#include "window/render_thread.h"
#include "util/path_text.h"

namespace korvi {

// When a test seam supplies a base directory it wins; otherwise the program's own base directory
// is used, and the skins download below goes under whichever is returned.
std::string RenderThread::app_base_dir() const {
    return _seams.app_base_dir ? *_seams.app_base_dir : korvi::app_base_dir();
}

SkinsJobPtr RenderThread::start_skins_download() {
    // The downloader is built once, on the first call, and then reused; each call only starts a
    // new job on it. Its events go onto the UI queue.
    if (!_skins_downloader) {
        SkinsDownloadSetup setup;
        setup.target_dir = util::u8_path(app_base_dir()) / "skins";
        _skins_downloader = std::make_unique<SkinsDownloader>(
            _settings, [this](UiEvent e) { _ui_q.put(std::move(e)); }, std::move(setup));
    }
    return _skins_downloader->start();
}

SDL_Surface* RenderThread::wizard_logo() { return _program_logo.raw(); }

bool RenderThread::skin_bg_color_dialog_open() const {
    // The flag lives in the shared state, so it is read under that state's lock, the same lock the
    // setter below takes.
    std::lock_guard lk(_shared.lock);
    return _shared.skin_bg_color_dialog_open;
}

void RenderThread::set_skin_bg_color_dialog_open(bool open) {
    std::lock_guard lk(_shared.lock);
    _shared.skin_bg_color_dialog_open = open;
}

}  // namespace korvi
