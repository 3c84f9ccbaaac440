#pragma once
// Field texts of dBase records: numbers, dates and logicals parsed from and written to the bytes
// of a record, exactly and without silent rounding.

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>

namespace dbase::detail {

enum class Parsed { Blank, Ok, Bad };

inline constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
    1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Narrows a field's bytes to the text between its padding (blanks and NULs).
inline void trimPadding(const char*& begin, const char*& end)
{
    while (begin < end && (*begin == ' ' || *begin == '\0'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\0'))
        --end;
}

// The general case of parseNumber: exponents, many digits, ',' as the decimal point.
Parsed parseNumberSlow(const char* begin, const char* end, double& out);

// A number as N and F fields hold it: blanks around, an optional sign, digits with one '.' (or
// ','), an exponent in F fields. Correctly rounded, like strtod. Inline: loaders call it for
// every record.
inline Parsed parseNumber(const char* begin, const char* end, double& out)
{
    trimPadding(begin, end);
    if (begin == end)
        return Parsed::Blank;
    const char* p = begin;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t mantissa = 0;
    int significant = 0;
    int fraction = 0;
    bool point = false;
    bool digits = false;
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned>(*p - '0');
        if (d < 10) {
            digits = true;
            if (mantissa == 0 && d == 0) {
                if (point)
                    ++fraction;
                continue;
            }
            if (significant == 15)
                return parseNumberSlow(begin, end, out);
            mantissa = mantissa * 10 + d;
            ++significant;
            if (point)
                ++fraction;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return parseNumberSlow(begin, end, out);
        }
    }
    if (!digits)
        return Parsed::Bad;
    if (fraction > 22)
        return parseNumberSlow(begin, end, out);
    // Both operands are exact doubles (mantissa < 2^53, 10^k for k <= 22), so one division
    // rounds correctly.
    double value = static_cast<double>(mantissa);
    if (fraction)
        value /= kPowersOfTen[fraction];
    out = negative ? -value : value;
    return Parsed::Ok;
}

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
