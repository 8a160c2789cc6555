#pragma once
// The About dialog ("About Korvi"): the program logo, name and version, the
// maker line, the product page link and OK. Its widgets carry only the generic
// actions (the link, close). Render thread only.
#include <memory>
#include <string>

#include "ui/kit/modal.h"
#include "ui/kit/record.h"
#include "ui/kit/widget_action.h"

namespace korvi::ui {

struct AboutRecord : DialogRecord {
    AboutRecord() : DialogRecord(ModalKind::about) {}
    std::string version;  // the program's version text, "" when none was given
};

std::shared_ptr<AboutRecord> _open_about_modal(Dialogs& dialogs, std::string version);

void _draw_about_modal(Dialogs& dialogs, AboutRecord& m);

// The dialog has no vocabulary of its own: always false.
bool about_action(Dialogs& dialogs, const std::shared_ptr<AboutRecord>& m, const WidgetAction& action);

// The logo box at a design size: (max width, max height).
std::pair<int, int> about_logo_box(int panel_w, int panel_h);

}  // namespace korvi::ui
