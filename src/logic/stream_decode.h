#pragma once
// Decoding of GetData responses, the payloads of stream packets: the prefix
// before the first colon picks a screen frame (raw, run-length or one of the
// delta codecs), a controller frame or "no controller", and the result is
// published in SharedState. Runs on the logic thread only, which owns the
// screen shadow the delta codecs start from.
#include <cstdint>
#include <span>

#include "app/shared_state.h"
#include "logic/screen_shadow.h"
#include "util/clock.h"

namespace korvi {

class KeybindSink;  // device/keybind_sink.h

// What one dispatch works on. Without an engine `keybinds` is a
// NullKeybindSink; SharedState changes exactly as with one.
struct StreamDecodeContext {
    SharedState& shared;
    ScreenShadow& shadow;
    KeybindSink& keybinds;
    const util::Clock& clock;
};

// Decodes one GetData payload into `ctx.shared`. A controller frame whose type
// and state equal the published ones keeps `ctrl_timestamp`: only a change is
// new input for the render thread. SharedState.lock is taken
// only for field copies; codecs and key-binding calls run outside it, and the
// key bindings are called after the outcome is published. Never throws for any
// payload and never reads or writes outside its buffers.
void dispatch_getdata_response(const StreamDecodeContext& ctx, std::span<const std::uint8_t> payload);

}  // namespace korvi
