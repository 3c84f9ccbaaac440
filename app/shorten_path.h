#pragma once
// Shortening a long path for a one-line display.

#include <QString>

namespace app {

// A text longer than maxLength becomes its first (maxLength / 2 - 1) characters, "..", and its
// last (maxLength / 2) characters; a shorter or equal text stays whole. With 42, a long path
// shows as 20 + 2 + 21 = 43 characters.
QString ShortenPath(const QString& text, int maxLength);

} // namespace app
