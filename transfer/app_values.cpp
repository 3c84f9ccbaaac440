/*
 * Reads the amounts, dates and yes/no words of the exports. guessDecimal and guessDateFormat look
 * at a whole column and give the separator or format that parseAppNumber and parseAppDate need for
 * each value. numberPart splits an amount for both parseAppNumber and currencyOf, so the two agree
 * on where the number starts and ends.
 */
#include "transfer/app_values.h"

#include "transfer/import_values.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace transfer {

namespace {

bool isNumberChar(QChar c)
{
    return c.isDigit() || c == u'.' || c == u',' || c == u'-' || c == u'+';
}

// The part of the text from its first digit or sign to its last digit.
QString numberPart(const QString& text, qsizetype& from, qsizetype& to)
{
    from = 0;
    while (from < text.size() && !isNumberChar(text[from]))
        ++from;
    to = text.size();
    while (to > from && !text[to - 1].isDigit())
        --to;
    return text.mid(from, to - from);
}

} // namespace

// With a decimal point, "$1,234.50" splits into "$" and "1,234.50", loses its comma and is parsed
// as "1234.50".
std::optional<double> parseAppNumber(const QString& text, QChar decimal)
{
    qsizetype from = 0, to = 0;
    QString number = numberPart(text.trimmed(), from, to);
    // What stood before and after the number is checked as one text, so "$5 USD" is refused: "$
    // USD" is more than one sign or code.
    const QString outside = text.trimmed().left(from) + text.trimmed().mid(to);
    static const QRegularExpression sign(u"^\\s*([^\\d\\s.,+-]{1,3}|[A-Za-z]{3})?\\s*$"_s);
    if (number.isEmpty() || !sign.match(outside).hasMatch())
        return std::nullopt;
    const QChar group = decimal == u',' ? u'.' : u',';
    // Blanks go first, because the group pattern below does not allow for them.
    for (const QChar blank : {QChar(u' '), QChar(0x00A0), QChar(0x202F), QChar(u'\'')})
        number.remove(blank);
    if (number.contains(group)) {
        // Digit groups of three only: "40,5" in a file of decimal points is no number.
        const QString g = QRegularExpression::escape(QString(group));
        const QString d = QRegularExpression::escape(QString(decimal));
        const QRegularExpression grouped(u"^[+-]?\\d{1,3}(%1\\d{3})+(%2\\d*)?$"_s.arg(g, d));
        if (!grouped.match(number).hasMatch())
            return std::nullopt;
        number.remove(group);
    }
    number.replace(decimal, u'.');
    return parsePlainNumber(number);
}

QString currencyOf(const QString& amount)
{
    qsizetype from = 0, to = 0;
    const QString trimmed = amount.trimmed();
    if (numberPart(trimmed, from, to).isEmpty())
        return {};
    return (trimmed.left(from) + trimmed.mid(to)).trimmed();
}

QChar guessDecimal(const QStringList& values, QChar fallback)
{
    static const QRegularExpression digits(u"^\\d{3}(\\D|$)"_s);
    for (const QString& value : values) {
        const qsizetype dot = value.lastIndexOf(u'.');
        const qsizetype comma = value.lastIndexOf(u',');
        // The later mark is the decimal one: "1.234,50" gives a comma.
        if (dot >= 0 && comma >= 0)
            return dot > comma ? u'.' : u',';
        const qsizetype mark = std::max(dot, comma);
        // A mark that occurs twice can only separate groups, so the value does not decide.
        if (mark < 0 || value.count(value[mark]) > 1)
            continue;
        // "40,5" decides for the comma, while "1,234" could be read either way and is passed over.
        if (!digits.match(value.mid(mark + 1)).hasMatch())
            return value[mark];
    }
    return fallback;
}

QDate parseAppDate(const QString& text, const QString& format)
{
    // Cutting at the first blank and the first "T" takes off the time, so a format that itself
    // holds a blank cannot match.
    const QString day = text.trimmed().section(u' ', 0, 0).section(u'T', 0, 0);
    return withYearNearNow(QDate::fromString(day, format), format);
}

// The order of the formats is the preference: "03/04/2024" fits both day-first and month-first,
// while "25/04/2024" rules out month-first. Blank dates are ignored, so an empty column gets the
// first format.
QString guessDateFormat(const QStringList& dates, const QStringList& formats)
{
    for (const QString& format : formats) {
        bool all = true;
        for (const QString& date : dates)
            if (!date.trimmed().isEmpty() && !parseAppDate(date, format).isValid()) {
                all = false;
                break;
            }
        if (all)
            return format;
    }
    return formats.value(0);
}

std::optional<bool> parseAppYesNo(const QString& text)
{
    static const QStringList yes {u"1"_s, u"true"_s, u"yes"_s, u"y"_s, u"sim"_s, u"sí"_s, u"si"_s, u"ja"_s, u"oui"_s,
        u"tak"_s, u"да"_s, u"evet"_s, u"igen"_s, u"ano"_s};
    static const QStringList no {u"0"_s, u"false"_s, u"no"_s, u"n"_s, u"não"_s, u"nao"_s, u"nein"_s, u"non"_s, u"nie"_s,
        u"нет"_s, u"hayır"_s, u"nem"_s, u"ne"_s};
    return parseYesNoWords(text, yes, no);
}

} // namespace transfer
