#pragma once
// Fonts given by their height in pixels: the height of a text line (ascent plus descent), as the
// window layouts state it, rather than Qt's em size.

#include <QFont>

namespace app {

// `font` with the largest pixel size whose line height does not exceed `height`.
QFont fontWithHeight(QFont font, int height);

} // namespace app
