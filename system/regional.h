#pragma once
// Regional settings: decimal separator, date separator and short date format, from QLocale()
// so that tests can fix the Russian ones with QLocale::setDefault.

#include <QChar>
#include <QDate>
#include <QString>

namespace rulmo::sys {

QChar decimalSeparator();
QChar dateSeparator();
// Qt date pattern of the short date format ("dd.MM.yyyy" under Russian settings).
QString shortDateFormat();

QString formatShortDate(const QDate& date);
// An invalid QDate when the text is not a date in the short format.
QDate parseShortDate(const QString& text);

} // namespace rulmo::sys
