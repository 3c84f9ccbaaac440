// Regional settings taken from the default locale.

#include "system/regional.h"

#include <QLocale>

namespace rulmo::sys {
namespace {

// The short date pattern with every year field widened to four digits, so that a date written
// with it reads back as the same date (a two-digit year would come back in the 1900s).
QString widenYear(const QString& pattern)
{
    QString out;
    bool inQuote = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == u'\'') {
            inQuote = !inQuote;
            out += c;
            ++i;
            continue;
        }
        if (inQuote || c != u'y') {
            out += c;
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < pattern.size() && pattern.at(i + run) == u'y')
            ++run;
        out += QLatin1String("yyyy");
        i += run;
    }
    return out;
}

// The pattern with day and month fields that accept one or two digits.
QString relaxDayAndMonth(const QString& pattern)
{
    QString out = pattern;
    out.replace(QLatin1String("dd"), QLatin1String("d"));
    out.replace(QLatin1String("MM"), QLatin1String("M"));
    return out;
}

bool hasTextFields(const QString& pattern)
{
    return pattern.contains(QLatin1String("ddd")) || pattern.contains(QLatin1String("MMM"));
}

} // namespace

QChar decimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.front();
}

QChar dateSeparator()
{
    bool inQuote = false;
    for (const QChar c : QLocale().dateFormat(QLocale::ShortFormat)) {
        if (c == u'\'')
            inQuote = !inQuote;
        else if (!inQuote && !c.isLetter() && !c.isSpace())
            return c;
    }
    return u'/';
}

QString shortDateFormat()
{
    return widenYear(QLocale().dateFormat(QLocale::ShortFormat));
}

QString formatShortDate(const QDate& date)
{
    if (!date.isValid())
        return {};
    return QLocale().toString(date, shortDateFormat());
}

QDate parseShortDate(const QString& text)
{
    const QString format = shortDateFormat();
    const QString trimmed = text.trimmed();
    const QLocale locale;
    QDate date = locale.toDate(trimmed, format);
    if (!date.isValid() && !hasTextFields(format))
        date = locale.toDate(trimmed, relaxDayAndMonth(format));
    // The pattern writes years of four digits; nothing before year 1 is a date of ours.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return {};
    return date;
}

} // namespace rulmo::sys
