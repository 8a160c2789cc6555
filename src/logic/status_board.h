#pragma once
// The logic thread's notice board in SharedState: the status toast the
// render thread shows (with its expiry on the logic clock) and the name of
// the connection step (dbg_neg_state).
#include <string>

#include "app/shared_state.h"
#include "logic/status_sink.h"
#include "util/clock.h"

namespace korvi {

class StatusBoard final : public StatusSink {
public:
    StatusBoard(SharedState& shared, const util::Clock& clock) : shared_(shared), clock_(clock) {}

    // Callable from any thread; replaces the toast on show.
    void _set_status(const std::string& msg, Rgb color = {255, 255, 255}, double duration = 4.0) override;
    void _set_neg_state(std::string state);

private:
    SharedState& shared_;
    const util::Clock& clock_;
};

}  // namespace korvi
