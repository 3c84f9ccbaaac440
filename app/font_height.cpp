/*
 * Finds a font by its line height, measuring pixel sizes from the wanted height downwards.
 */
#include "app/font_height.h"

#include <QFontMetrics>

namespace app {

QFont fontWithHeight(QFont font, int height)
{
    for (int size = height; size > 1; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= height) {
            return font;
        }
    }
    // Also reached for heights of 1 or less, because setPixelSize needs a size above zero.
    font.setPixelSize(1);
    return font;
}

} // namespace app
