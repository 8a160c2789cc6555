#pragma once
// The open dialog as the render thread core keeps it: its kind, its record
// (a JSON object, as the dialogs' state maps are), and its drawer. The dialog
// framework's richer record takes this one's place.
#include <functional>
#include <memory>
#include <string>

#include "app/settings.h"

namespace korvi::window {

struct DialogRecord {
    std::string type;
    Json record = Json::object();
    std::function<void(DialogRecord&)> draw_cb;
    bool outside_dismiss = true;
    int failed_passes = 0;  // passes in a row whose drawing threw

    Json get(const std::string& key, const Json& fallback = nullptr) const {
        auto it = record.find(key);
        return it == record.end() ? fallback : *it;
    }
};
using DialogPtr = std::shared_ptr<DialogRecord>;

}  // namespace korvi::window
