#pragma once
// The values of an imported file's fields as the user says they are written: dates in a chosen
// format, numbers with a chosen decimal separator, yes/no words.

#include <QChar>
#include <QDate>
#include <QString>

#include <optional>

namespace transfer {

inline constexpr const char* kDefaultDateFormat = "dd.mm.yyyy";

// A date format in the program's notation ("dd.mm.yyyy": d day, m month, y year) in Qt's.
QString qtDateFormat(const QString& format);
// An invalid date when the text does not follow the format; two-digit years are 1950..2049.
QDate parseImportDate(const QString& text, const QString& format);

// Digits with at most one decimal separator and a sign; blanks (also non-breaking ones) between
// digit groups are ignored. nullopt for anything else.
std::optional<double> parseImportNumber(const QString& text, QChar decimalSeparator);

// "да"/"нет", "true"/"false", "1"/"0", "+"/"-" and their like, letter case ignored.
std::optional<bool> parseImportLogical(const QString& text);

} // namespace transfer
