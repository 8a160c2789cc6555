// The render thread's side of the skin dialogs and the first-run wizard.
#include <SDL_image.h>

#include "app/paths.h"
#include "maintenance/skins_download.h"
#include "ui/dialogs/first_run_skins_dialog.h"
#include "ui/dialogs/skin_dialog.h"
#include "ui/dialogs/skin_dirs_dialog.h"
#include "window/render_thread.h"

namespace korvi {

std::string RenderThread::app_base_dir() const {
    return _seams.app_base_dir ? *_seams.app_base_dir : korvi::app_base_dir();
}

SkinsJobPtr RenderThread::start_skins_download() {
    if (!_skins_downloader) {
        SkinsDownloadSetup setup;
        setup.target_dir = std::filesystem::path(app_base_dir()) / "skins";
        _skins_downloader = std::make_unique<SkinsDownloader>(
            _settings, [this](UiEvent e) { _ui_q.put(std::move(e)); }, std::move(setup));
    }
    return _skins_downloader->start();
}

SDL_Surface* RenderThread::wizard_logo() { return _program_logo.raw(); }

bool RenderThread::skin_bg_color_dialog_open() const {
    std::lock_guard lk(_shared.lock);
    return _shared.skin_bg_color_dialog_open;
}

void RenderThread::set_skin_bg_color_dialog_open(bool open) {
    std::lock_guard lk(_shared.lock);
    _shared.skin_bg_color_dialog_open = open;
}

bool RenderThread::_needs_first_run_skins_wizard() {
    return ui::needs_first_run_skins_wizard(app_base_dir(), _settings);
}

void RenderThread::_open_first_run_skins_modal() { ui::_open_first_run_skins_modal(_dialogs); }

void RenderThread::_open_skin_modal(const std::string& ctrl_type) { ui::_open_skin_modal(_dialogs, ctrl_type); }

void RenderThread::_open_skin_dirs_modal() { ui::_open_skin_dirs_modal(_dialogs); }

}  // namespace korvi
