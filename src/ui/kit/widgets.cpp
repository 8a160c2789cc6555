#include "ui/kit/widgets.h"

namespace korvi::ui {

bool ImageButtonWidget::contains(int x, int y) const {
    if (_hit_test_fn) return _hit_test_fn(rect, ctrl_type, btn_name, x, y);
    return rect.contains(x, y);
}

int chip_alpha(const ChipWidget& chip, bool hovered) {
    if (chip.dim && chip.enabled && !chip.selected) return hovered ? 150 : 95;
    return 255;
}

int image_button_alpha(bool is_selected, bool hovered) {
    if (is_selected) return hovered ? 175 : 255;
    return hovered ? 110 : 30;
}

}  // namespace korvi::ui
