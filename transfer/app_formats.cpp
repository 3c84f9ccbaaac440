/*
 * Reads the fields of one CSV row into typed values and holds small helpers for the format
 * readers. A reader makes a FieldReader per row, asks it for dates and numbers, and calls done()
 * before it uses them: a fault does not stop the reading, it is remembered and goes into the
 * export's errors at that point. A missing column is handled differently, as requireColumns()
 * throws and so ends the reading of the file.
 */
#include "transfer/app_formats.h"

#include "transfer/app_values.h"

using namespace Qt::StringLiterals;

namespace transfer {

FieldReader::FieldReader(const AppRow& row, QStringList header, AppExport& out)
    : m_row(row)
    , m_header(std::move(header))
    , m_out(out)
{
}

QString FieldReader::label(int column) const
{
    // A column past the header or with an empty name is shown by its number counted from 1: index
    // 2 becomes "столбец 3".
    const QString name = m_header.value(column);
    return name.isEmpty() ? u"столбец %1"_s.arg(column + 1) : name;
}

QDate FieldReader::date(int column, const QString& format, bool required)
{
    const QString value = text(column);
    if (value.isEmpty()) {
        if (required)
            fail(u"не заполнено поле «%1»"_s.arg(label(column)));
        return {};
    }
    const QDate date = parseAppDate(value, format);
    if (!date.isValid())
        fail(u"неверная дата в поле «%1»: «%2»"_s.arg(label(column), value));
    return date;
}

std::optional<double> FieldReader::number(int column, QChar decimal, bool required)
{
    const QString value = text(column);
    // An empty optional field returns nullopt without a fault, an unreadable one returns nullopt
    // with a fault; done() tells the two apart.
    if (value.isEmpty()) {
        if (required)
            fail(u"не заполнено поле «%1»"_s.arg(label(column)));
        return std::nullopt;
    }
    const std::optional<double> number = parseAppNumber(value, decimal);
    if (!number)
        fail(u"неверное число в поле «%1»: «%2»"_s.arg(label(column), value));
    return number;
}

void FieldReader::fail(const QString& reason)
{
    if (m_fault.isEmpty())
        m_fault = reason;
}

// To be called once per row, as a second call after a fault would add the same error again.
bool FieldReader::done()
{
    if (m_fault.isEmpty())
        return true;
    m_out.errors.push_back(AppRowError {m_row.line, m_fault});
    return false;
}

void requireColumns(const AppExport& out, const AppSection& section, std::initializer_list<int> columns)
{
    for (const int column : columns)
        if (column < 0)
            throw AppFileError(u"Файл %1 (%2): в строке %3 нет нужных столбцов (заголовок: %4)"_s
                                   .arg(out.file, appFormatName(out.format))
                                   .arg(section.line)
                                   .arg(section.header.join(u", "_s)));
}

QString joinComment(const QString& notes, const QString& tags)
{
    QStringList parts;
    if (!notes.isEmpty())
        parts << notes;
    if (!tags.isEmpty())
        parts << u"Метки: "_s + tags;
    return parts.join(u"\n"_s);
}

QStringList columnValues(const std::vector<AppRow>& rows, std::initializer_list<int> columns)
{
    QStringList values;
    for (const AppRow& row : rows)
        for (const int c : columns)
            values << row.value(c);
    return values;
}

int countFilled(const std::vector<AppRow>& rows, int column)
{
    int count = 0;
    for (const AppRow& row : rows)
        count += row.value(column).isEmpty() || row.value(column) == u"0"_s ? 0 : 1;
    // The comparison is of text, so "0" counts as nothing while "0.00" counts as filled.
    return count;
}

} // namespace transfer
