/*
 * Fake RenderLink that counts quit and counter-reset requests and keeps each catalog refresh with
 * its active controller name for tests to read back. Every member locks one mutex. The readers
 * return copies, so a test thread can inspect while the logic thread calls in.
 */
#pragma once
// The render thread as the logic thread sees it, recording every call.
#include <mutex>
#include <string>
#include <vector>

#include "logic/logic_seams.h"

namespace korvi::testing {

class FakeRenderLink final : public RenderLink {
public:
    // One request_catalog_refresh call as received.
    struct Refresh {
        SkinCatalog skins;
        std::string active_ctrl;
    };
    void set_quit() override {
        std::lock_guard lk(mu_);
        ++quits_;
    }
    void request_catalog_refresh(SkinCatalog skins, std::string active_ctrl) override {
        std::lock_guard lk(mu_);
        refreshes_.push_back({std::move(skins), std::move(active_ctrl)});
    }
    void reset_shown_skin_counters() override {
        std::lock_guard lk(mu_);
        ++counter_resets_;
    }
    int quits() const {
        std::lock_guard lk(mu_);
        return quits_;
    }
    int counter_resets() const {
        std::lock_guard lk(mu_);
        return counter_resets_;
    }
    // A copy: later refreshes do not change it.
    std::vector<Refresh> refreshes() const {
        std::lock_guard lk(mu_);
        return refreshes_;
    }

private:
    mutable std::mutex mu_;
    int quits_ = 0;
    int counter_resets_ = 0;
    std::vector<Refresh> refreshes_;
};

}  // namespace korvi::testing
