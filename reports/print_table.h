#pragma once
// Tables on paper: the lines of one or more tables for a text item of the report engine, cells
// separated by tabs that stand at the columns' edges (numbers against the right edge), in a
// proportional font as large as lets every table fit the width: from 9 points down to 7 with
// every title on one line, else from 8.5 points down to 6 with titles and then text cells on
// more lines (a larger font on more lines reads better than a smaller one on one). A totals
// line stays on one line: a cell of it after empty ones reaches back over them when its column
// is too narrow.

#include "reports/report_engine.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace reports {

struct PrintTableSource
{
    QStringList titles;
    std::vector<QStringList> rows; // the totals row, where there is one, last
    std::vector<bool> right; // per column: numbers and dates, against the right edge
    std::vector<bool> wrappable; // per column: text that may go on more lines
    bool totals = false; // the last row is a totals line: it stays on one line, none of its cells wraps
};

struct PrintedTable
{
    QStringList lines; // the titles' lines, then each row's
    std::vector<TabStop> tabs; // the same for every line, but for a totals line that reaches back
    std::vector<TabStop> totalsTabs; // the last line's, when one of its cells reaches back over empty ones
    double widthMm = 0; // from the left edge to the last column's right edge
};

struct PrintedTables
{
    double fontSize = 9;
    std::vector<PrintedTable> tables;
};

PrintedTables LayOutPrintTables(const std::vector<PrintTableSource>& tables, const QString& fontFamily, double widthMm);

} // namespace reports
