#pragma once
// The first-run wizard "Welcome to Korvi": browse for a skins folder, or fetch
// the example skins, with progress, cancel and failure screens.
#include <memory>
#include <string>

#include "maintenance/skins_job.h"
#include "ui/kit/modal.h"
#include "ui/kit/record.h"
#include "ui/kit/widget_action.h"

namespace korvi::ui {

struct FirstRunSkinsRecord : DialogRecord {
    FirstRunSkinsRecord() : DialogRecord(ModalKind::first_run_skins) {}
    // The newest download attempt; null before the first. Only its worker writes it.
    SkinsJobPtr job;
};

// Opens the wizard, replacing any open dialog (outside clicks do not close it).
std::shared_ptr<FirstRunSkinsRecord> _open_first_run_skins_modal(Dialogs& dialogs);

void _draw_first_run_skins_modal(Dialogs& dialogs, FirstRunSkinsRecord& m);

// The wizard's buttons.
enum class FirstRunAction { download, retry, cancel, browse, skip };

bool first_run_skins_action(Dialogs& dialogs, const std::shared_ptr<FirstRunSkinsRecord>& m,
                            const WidgetAction& action);

// The failure line as shown: more than 80 code points become 77 and "…".
std::string first_run_error_line(const std::string& error);

// Whether start-up shows the wizard: no skins folder and no usable search folder.
bool needs_first_run_skins_wizard(const std::string& app_base_dir, const class korvi::Settings& settings);

}  // namespace korvi::ui
