#include "insights/insight_table.h"

#include "store/value_format.h"

namespace insights {

namespace {

// The kind of value a column holds: amounts and ratios are numbers written with two decimals.
db::ValueKind valueKind(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Integer:
        return db::ValueKind::Integer;
    case ColumnKind::Money:
    case ColumnKind::Decimal:
        return db::ValueKind::Number;
    case ColumnKind::Date:
        return db::ValueKind::Date;
    case ColumnKind::Text:
        break;
    }
    return db::ValueKind::Text;
}

} // namespace

QString DisplayText(const QVariant& value, ColumnKind kind)
{
    return store::PrintText(value, valueKind(kind));
}

QString PlainText(const QVariant& value, ColumnKind kind)
{
    return store::FigureText(value, valueKind(kind));
}

QStringList ColumnTitles(const InsightTable& table)
{
    QStringList titles;
    for (const Column& column : table.columns)
        titles.append(column.title);
    return titles;
}

QStringList TabSeparatedLines(const InsightTable& table)
{
    // A tab or line break inside a name would break the line apart: it becomes a blank.
    auto line = [&table](const Row& row) {
        QStringList cells;
        // Runs over the columns, not the cells: a short row is filled up with empty texts and
        // surplus cells are dropped, so data lines have as many fields as there are columns.
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            QString text = i < row.cells.size() ? PlainText(row.cells[i], table.columns[i].kind) : QString();
            for (QChar& c : text)
                if (c == u'\t' || c == u'\n' || c == u'\r')
                    c = u' ';
            cells.append(text);
        }
        return cells.join(u'\t');
    };
    QStringList lines {ColumnTitles(table).join(u'\t')};
    for (const Row& row : table.rows)
        lines.append(line(row));
    if (table.hasTotals())
        lines.append(line(table.totals));
    return lines;
}

} // namespace insights
