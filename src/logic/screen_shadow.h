#pragma once
// The last full OLED picture, which the delta codecs start from. It belongs to
// the logic thread alone (only the GetData dispatch and the connection resets
// touch it), so it lives outside SharedState and needs no lock.
#include <cstdint>
#include <optional>
#include <vector>

namespace korvi {

class ScreenShadow {
public:
    // The picture a delta applies to; null until a full frame came (or after
    // a reset).
    const std::vector<std::uint8_t>* frame() const { return _frame && !_frame->empty() ? &*_frame : nullptr; }
    bool has_frame() const { return _frame.has_value(); }
    void set(std::vector<std::uint8_t> frame) { _frame = std::move(frame); }
    void reset() { _frame.reset(); }

private:
    std::optional<std::vector<std::uint8_t>> _frame;
};

}  // namespace korvi
