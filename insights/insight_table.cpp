/*
 * Turns table cells into text in two forms, one for display and one for tab-separated output. Both
 * pick the format from the column's kind, not from the type held in the cell, and give an empty
 * text for an empty value. TabSeparatedLines puts the titles first, then the rows, then the totals
 * if there are any.
 */
#include "insights/insight_table.h"

#include "store/dataset_helpers.h"
#include "system/regional.h"

namespace insights {

namespace {

// QString::number writes a point whatever the locale, so it is replaced: 1234.5 becomes "1234,50"
// where the separator is a comma.
QString twoDecimals(double value)
{
    QString text = QString::number(value, 'f', 2);
    text.replace(u'.', rulmo::sys::decimalSeparator());
    return text;
}

} // namespace

QString DisplayText(const QVariant& value, ColumnKind kind)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (kind) {
    case ColumnKind::Money:
    case ColumnKind::Decimal:
        return store::FormatMoney(value.toDouble()).trimmed();
    case ColumnKind::Date:
        // The display form has a fixed date pattern, while PlainText follows the regional short
        // date.
        return value.toDate().toString(u"dd.MM.yyyy");
    case ColumnKind::Integer:
        return QString::number(value.toLongLong());
    case ColumnKind::Text:
        break;
    }
    return value.toString();
}

QString PlainText(const QVariant& value, ColumnKind kind)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (kind) {
    case ColumnKind::Money:
    case ColumnKind::Decimal:
        return twoDecimals(value.toDouble());
    case ColumnKind::Date:
        return rulmo::sys::formatShortDate(value.toDate());
    case ColumnKind::Integer:
        return QString::number(value.toLongLong());
    case ColumnKind::Text:
        break;
    }
    return value.toString();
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
