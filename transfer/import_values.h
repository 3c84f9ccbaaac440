#pragma once
// The values of an imported file's fields as the user says they are written: dates in a chosen
// format, numbers with a chosen decimal separator, yes/no words.

#include <QChar>
#include <QDate>
#include <QString>
#include <QStringList>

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

// Digits with at most one decimal point and a sign, nothing else (no blanks, no comma); nullopt
// otherwise. The readers of other trackers' values (app_values.h) end in it as well.
std::optional<double> parsePlainNumber(const QString& text);
// A date read in Qt's format `qtFormat` with its two-digit year moved into 1950..2049.
QDate withYearNearNow(QDate date, const QString& qtFormat);
// True for one of the `yes` words, false for one of the `no` words (folded case, trimmed).
std::optional<bool> parseYesNoWords(const QString& text, const QStringList& yes, const QStringList& no);

// "да"/"нет", "true"/"false", "1"/"0", "+"/"-" and their like, letter case ignored.
std::optional<bool> parseImportLogical(const QString& text);

} // namespace transfer
