/*
 * Keeps both ends of an overlong text; a limit of 7 gives 2 + 2 + 3 characters.
 */
#include "app/shorten_path.h"

namespace app {

QString ShortenPath(const QString& text, int maxLength)
{
    if (text.size() <= maxLength) {
        return text;
    }
    const int half = maxLength / 2;
    return text.left(qMax(0, half - 1)) + QStringLiteral("..") + text.right(qMax(0, half));
}

} // namespace app
