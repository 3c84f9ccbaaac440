#pragma once
// Field texts of dBase records: numbers, dates and logicals parsed from and written to the bytes
// of a record, exactly and without silent rounding.

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>

namespace dbase::detail {

enum class Parsed { Blank, Ok, Bad };

// A number as N and F fields hold it: blanks around, an optional sign, digits with one '.' (or
// ','), an exponent in F fields. Correctly rounded, like strtod.
Parsed parseNumber(const char* begin, const char* end, double& out);
// An integer as N fields with no decimals hold it; a fraction of zeros is allowed ("12.00").
Parsed parseInteger(const char* begin, const char* end, std::int64_t& out);
// yyyymmdd; blanks or zeros are a blank date.
Parsed parseDate(const char* begin, QDate& out);
// T, t, Y, y / F, f, N, n; blank, '?' or NUL is blank.
Parsed parseLogical(char c, bool& out);

// A decimal number as exact digits.
struct Decimal
{
    bool negative = false;
    QByteArray integerDigits; // no leading zeros; empty for zero
    QByteArray fractionDigits; // no trailing zeros
};
// Reads "-12.50", "+3", ".5", "1,25", "1.5e3" (blanks around); false when it is not a number.
bool parseDecimal(QByteArrayView text, Decimal& out);
// The decimal of a double with the 15 significant digits a double holds reliably.
Decimal decimalOfDouble(double value);
Decimal decimalOfInteger(std::int64_t value);

enum class NumberFit { Ok, TooManyDecimals, TooWide };
// Writes the number right-aligned into `width` characters with exactly `decimals` decimals.
// Refuses (leaving `out` alone) when non-zero digits would be cut or the text is too wide.
NumberFit formatNumber(const Decimal& number, int width, int decimals, char* out);

} // namespace dbase::detail
