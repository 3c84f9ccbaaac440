#pragma once
// A page's figures as a plain table: typed columns, rows of values (a null value is a blank cell),
// a mark per row for the states the page colours, and a totals row. The window, the printout, the
// CSV file and rulmo-report all format the same table.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace insights {

enum class ColumnKind {
    Text,
    Integer, // counts and kilometres: qlonglong
    Money, // roubles, two decimals: double
    Decimal, // litres, prices, ratios, two decimals: double
    Date, // QDate
};

struct Column
{
    QString title;
    ColumnKind kind = ColumnKind::Text;
};

enum class RowMark { None, Overdue, Soon };

struct Row
{
    std::vector<QVariant> cells;
    RowMark mark = RowMark::None;
};

struct InsightTable
{
    QString name; // object name of its view, and what the printout calls it
    QString caption; // shown above the table; empty for the page's one table
    std::vector<Column> columns;
    std::vector<Row> rows;
    Row totals; // empty cells: no totals row
    bool hasTotals() const { return !totals.cells.empty(); }
};

// A cell as the page shows it: amounts in digit groups ("1 234,50"), dates "dd.mm.yyyy".
QString DisplayText(const QVariant& value, ColumnKind kind);
// A cell for a file or another program: no digit groups, two decimals with the regional
// decimal separator, dates in the short date format.
QString PlainText(const QVariant& value, ColumnKind kind);

QStringList ColumnTitles(const InsightTable& table);
// The table as tab-separated lines: the header line, the rows, the totals row when there is one.
QStringList TabSeparatedLines(const InsightTable& table);

} // namespace insights
