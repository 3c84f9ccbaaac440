#pragma once
// Column widths that fit a table into the width there is, on the screen and on paper: a column is
// as wide as its widest cell with its title on one line when the table fits so; otherwise titles
// break at their blanks, the widest columns first; then text cells break at their blanks too;
// numbers and dates never break. Widths are in any one unit (pixels, millimetres).

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace reports {

struct ColumnExtent
{
    double whole = 0; // the widest cell, and the title on one line
    double titleWrapped = 0; // the widest cell, and the title's widest word
    double cellsWrapped = 0; // the widest word of the title and of the cells (a number or date is one word)
};

// One width per column. When even the narrowest form is wider than `available`, that form: the
// table is then wider than its room (the view scrolls, the printout goes to a smaller font).
std::vector<double> FitColumnWidths(const std::vector<ColumnExtent>& columns, double available);

using TextWidth = std::function<double(const QString&)>;

// A text broken at its blanks into lines no wider than `width`; a word wider than that stands
// alone on its line, whole.
QStringList WrapAtBlanks(const QString& text, double width, const TextWidth& measure);
double WidestWord(const QString& text, const TextWidth& measure);

} // namespace reports
