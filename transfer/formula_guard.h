#pragma once
// A spreadsheet reads a cell that begins with "=", "+", "-", "@", a tab or a carriage return as a
// formula: a text the program exports gets a leading apostrophe there, which the spreadsheet shows
// as text and the program's import takes off again. A text that already begins with apostrophes
// in front of such a character gets one more, so that taking one off gives back exactly the text
// that was written.

#include <QString>

namespace transfer {

// The text as an exported text cell carries it.
QString guardedCellText(const QString& text);

// The text an imported cell stood for: one apostrophe fewer when it guards a formula character.
QString unguardedCellText(const QString& text);

} // namespace transfer
