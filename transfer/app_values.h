#pragma once
// The values in the trackers' exports as they write them: amounts with a currency sign and digit
// groups ("$1,234.50", "1.234,50 €"), dates in the few layouts the apps use, yes/no words in
// the languages of the apps.

#include <QChar>
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace transfer {

// A number with the given decimal separator; the other of "." and "," separates digit groups,
// as do blanks; a currency sign or code before or after is left aside. nullopt for anything else.
std::optional<double> parseAppNumber(const QString& text, QChar decimal);

// The currency sign or code written with an amount ("$", "€", "EUR"), or an empty text.
QString currencyOf(const QString& amount);

// The decimal separator of a column of numbers: a value holding both marks, or one mark not
// followed by exactly three digits, decides; `fallback` when none does.
QChar guessDecimal(const QStringList& values, QChar fallback = u'.');

// The date at the start of the text (a time after it is left aside) in the Qt format, or an
// invalid date.
QDate parseAppDate(const QString& text, const QString& format);

// The first of the formats that reads every non-empty date of the column; the first format
// when none reads them all.
QString guessDateFormat(const QStringList& dates, const QStringList& formats);

// Yes/no words of the trackers' languages and 1/0, True/False; nullopt for anything else.
std::optional<bool> parseAppYesNo(const QString& text);

} // namespace transfer
