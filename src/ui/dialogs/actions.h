#pragma once
// The widget action dispatcher. A press on a dialog widget yields a
// WidgetAction; this carries it out against the open dialog's record: the
// common actions (CommonAction) in any kind, then the actions of the record's
// own kind, each kind's enum and its <kind>_action beside the kind's drawer.
//
// The answer is true when the action was carried out (also when it found
// nothing to do), false for none, another kind's action, a payload of the
// wrong shape, or an unmet guard; on false the press goes on to the dialog's
// click callback.
#include <memory>
#include <optional>
#include <string>

#include "ui/kit/modal.h"
#include "ui/kit/record.h"
#include "ui/kit/widget_action.h"

namespace korvi::ui {

bool handle_widget_action(Dialogs& dialogs, const std::shared_ptr<DialogRecord>& m,
                          const std::optional<WidgetAction>& action);

// The common actions alone; none when the action is not one of them.
std::optional<bool> generic_widget_action(Dialogs& dialogs, const std::shared_ptr<DialogRecord>& m,
                                          const WidgetAction& action);

// The product page, opened for an empty link and shown when an offer names none.
std::string product_page();

// The page a dialog links to: the address when it is a web address, else the
// product page.
std::string page_or_product(const std::string& url);

// Runs a kind's action function on the record as the kind's own type; a record
// of another type answers false. Each kind's case line in the dispatcher uses it.
template <class R, class F>
bool dispatch_as(Dialogs& dialogs, const std::shared_ptr<DialogRecord>& m, const WidgetAction& action, F&& fn) {
    const std::shared_ptr<R> rec = std::dynamic_pointer_cast<R>(m);
    return rec && fn(dialogs, rec, action);
}

// The text of a payload: its text, an integer's digits, else the empty text.
std::string payload_text(const ActionPayload& payload);

}  // namespace korvi::ui
