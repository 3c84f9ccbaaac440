/*
 * Turns the text of imported cells into dates, numbers and yes/no values, with an invalid date or
 * nullopt for text that does not fit. The parsers keep no state between calls. Dates and numbers
 * are first brought to one notation, Qt's date letters and a decimal point, and then read
 * strictly.
 */
#include "transfer/import_values.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace transfer {

// "dd.mm.yyyy" becomes "dd.MM.yyyy"; Qt takes a small "mm" for minutes.
QString qtDateFormat(const QString& format)
{
    QString qt = format;
    qt.replace(QLatin1Char('m'), QLatin1Char('M'));
    qt.replace(QLatin1Char('D'), QLatin1Char('d'));
    qt.replace(QLatin1Char('Y'), QLatin1Char('y'));
    return qt;
}

QDate parseImportDate(const QString& text, const QString& format)
{
    const QString qt = qtDateFormat(format);
    return withYearNearNow(QDate::fromString(text.trimmed(), qt), qt);
}

// "49" is read as 1949 and becomes 2049, while "50" stays 1950. Formats with "yyyy" are left
// alone.
QDate withYearNearNow(QDate date, const QString& qtFormat)
{
    // Qt reads "yy" as 19yy; a log of running costs has its two-digit years around now.
    if (date.isValid() && qtFormat.contains(u"yy"_s) && !qtFormat.contains(u"yyyy"_s) && date.year() < 1950)
        date = date.addYears(100);
    return date;
}

std::optional<double> parseImportNumber(const QString& text, QChar decimalSeparator)
{
    QString compact;
    for (const QChar c : text)
        if (!c.isSpace() && c != QChar(0x00A0) && c != QChar(0x202F))
            compact.append(c);
    // With a comma as separator, "1 234,5" becomes "1234.5", but "1.234,5" is refused, since its
    // point would be ambiguous.
    if (decimalSeparator != QLatin1Char('.')) {
        if (compact.contains(QLatin1Char('.')))
            return std::nullopt;
        compact.replace(decimalSeparator, QLatin1Char('.'));
    }
    return parsePlainNumber(compact);
}

std::optional<double> parsePlainNumber(const QString& text)
{
    static const QRegularExpression pattern(u"^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"_s);
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<bool> parseImportLogical(const QString& text)
{
    static const QStringList yes {u"да"_s, u"true"_s, u"t"_s, u"yes"_s, u"y"_s, u"1"_s, u"+"_s, u"истина"_s};
    static const QStringList no {u"нет"_s, u"false"_s, u"f"_s, u"no"_s, u"n"_s, u"0"_s, u"-"_s, u"ложь"_s};
    return parseYesNoWords(text, yes, no);
}

std::optional<bool> parseYesNoWords(const QString& text, const QStringList& yes, const QStringList& no)
{
    // Only the text is folded, so the word lists must already be in folded case.
    const QString folded = text.trimmed().toCaseFolded();
    if (yes.contains(folded))
        return true;
    if (no.contains(folded))
        return false;
    return std::nullopt;
}

} // namespace transfer
