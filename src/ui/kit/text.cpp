/*
 * Wraps text_width for layouts; the lambda holds only the font pointer.
 */
#include "ui/kit/text.h"

#include <string>

namespace korvi::ui {

TextMeasure measure_with(TTF_Font* font) {
    return [font](std::string_view text) { return text_width(font, text); };
}

}  // namespace korvi::ui
