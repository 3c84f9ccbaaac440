/*
 * Converts between the text in a field's bytes and numbers, dates and logical values. The parse
 * functions that return Parsed tell a malformed value (Bad) from a good one, and most of them also
 * tell an empty field (Blank). Numbers to be stored take the way through Decimal: decimalOfDouble
 * and decimalOfInteger print the value and hand the text to parseDecimal, and formatNumber lays
 * the resulting digits into the field. Nothing is rounded to make it fit; formatNumber reports the
 * misfit. Output parameters are written on success alone, so a caller's variable or field bytes
 * survive a refusal.
 */
#include "dbase/dbf_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace dbase::detail {

// The general case: exponents, many digits, ',' as the decimal point.
Parsed parseNumberSlow(const char* begin, const char* end, double& out)
{
    char buffer[128] = {};
    const std::size_t size = static_cast<std::size_t>(end - begin);
    // Text of 128 characters or more is refused, not cut, since a cut number would read as a
    // different one.
    if (size >= sizeof buffer)
        return Parsed::Bad;
    std::size_t n = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p == '+' && p == begin)
            continue; // from_chars takes no plus sign
        buffer[n++] = *p == ',' ? '.' : *p;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(buffer, buffer + n, value, std::chars_format::general);
    // The whole text must be used up: "12x" or "1,2,3" stops early and is Bad, as is an exponent
    // too large for a double. "1,5e3" gives 1500.
    if (ec != std::errc() || ptr != buffer + n || n == 0)
        return Parsed::Bad;
    out = value;
    return Parsed::Ok;
}

// Accepts a fraction made of zeros alone: "12.00" gives 12, while "12.50" is Bad and never
// rounded.
Parsed parseInteger(const char* begin, const char* end, std::int64_t& out)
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
    std::uint64_t value = 0;
    bool digits = false;
    // The negative side reaches one further, to 9223372036854775808.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (; p < end; ++p) {
        // A character below '0' wraps to a huge unsigned value, so one comparison rejects both
        // sides of the digit range.
        const unsigned d = static_cast<unsigned>(*p - '0');
        if (d >= 10)
            break;
        digits = true;
        // Tests before multiplying, so `value` cannot overflow. After 922337203685477580 a 7 still
        // passes for a positive number; an 8 makes the right side 922337203685477579 and is
        // refused.
        if (value > (limit - d) / 10)
            return Parsed::Bad;
        value = value * 10 + d;
    }
    if (p < end && *p == '.') {
        for (++p; p < end && *p == '0'; ++p)
            digits = true;
    }
    if (!digits || p != end)
        return Parsed::Bad;
    // Negated while unsigned, because the magnitude of the smallest int64 has no positive signed
    // counterpart.
    out = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
    return Parsed::Ok;
}

// Reads exactly eight bytes, YYYYMMDD, with no end to check against, so the caller must supply
// that many.
Parsed parseDate(const char* begin, QDate& out)
{
    bool blank = true;
    int parts[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    const char* p = begin;
    bool digitsOnly = true;
    for (int part = 0; part < 3; ++part) {
        for (int i = 0; i < widths[part]; ++i, ++p) {
            const char c = *p;
            if (c != ' ' && c != '0' && c != '\0')
                blank = false;
            const unsigned d = static_cast<unsigned>(c - '0');
            if (d >= 10)
                digitsOnly = false;
            else
                parts[part] = parts[part] * 10 + static_cast<int>(d);
        }
    }
    // Comes before the digit test, since a field of spaces is not digits yet counts as empty.
    // "00000000" is Blank too.
    if (blank)
        return Parsed::Blank;
    if (!digitsOnly)
        return Parsed::Bad;
    const QDate date(parts[0], parts[1], parts[2]);
    // Catches dates made of digits that no calendar has: "20230229" is Bad, "20240229" is not.
    if (!date.isValid() || parts[0] < 1)
        return Parsed::Bad;
    out = date;
    return Parsed::Ok;
}

Parsed parseLogical(char c, bool& out)
{
    switch (c) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        out = true;
        return Parsed::Ok;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        out = false;
        return Parsed::Ok;
    case ' ':
    case '?':
    case '\0':
        // Unset is reported apart from false, and `out` keeps its value.
        return Parsed::Blank;
    default:
        return Parsed::Bad;
    }
}

// Splits decimal text into digits before and after the point without going through binary. The
// result has no leading zeros in the whole part and no trailing ones in the fraction, which lets
// formatNumber judge the fit by digit counts. "-12.50e1" gives the digits 1250 with the point
// after 2, moved to 3: whole part 125, fraction empty, negative.
bool parseDecimal(QByteArrayView text, Decimal& out)
{
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    qsizetype i = 0;
    Decimal result;
    if (text[0] == '-' || text[0] == '+') {
        result.negative = text[0] == '-';
        ++i;
    }
    QByteArray digits; // all mantissa digits
    qsizetype pointAt = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits.append(c);
        } else if ((c == '.' || c == ',') && pointAt < 0) {
            // Holds the number of digits before the point. A second point ends the loop and fails
            // the check for leftover text.
            pointAt = digits.size();
        } else {
            break;
        }
    }
    if (digits.isEmpty())
        return false;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            expNegative = text[i] == '-';
            ++i;
        }
        const qsizetype expStart = i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            exponent = exponent * 10 + (text[i] - '0');
            // Checked at each digit, which keeps `exponent` from overflowing and bounds the zeros
            // added below; a double's own exponents stay well within 400.
            if (exponent > 400)
                return false;
        }
        if (i == expStart)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != text.size())
        return false;
    // Where the point falls once the exponent is applied, padded with zeros if outside the digits:
    // "5e-3" gives -2, hence "005" after the point; "5e3" gives 4, hence 5000.
    long long integerCount = (pointAt < 0 ? digits.size() : pointAt) + exponent;
    if (integerCount < 0) {
        digits.prepend(QByteArray(static_cast<qsizetype>(-integerCount), '0'));
        integerCount = 0;
    } else if (integerCount > digits.size()) {
        digits.append(QByteArray(static_cast<qsizetype>(integerCount - digits.size()), '0'));
    }
    result.integerDigits = digits.left(static_cast<qsizetype>(integerCount));
    result.fractionDigits = digits.mid(static_cast<qsizetype>(integerCount));
    qsizetype lead = 0;
    while (lead < result.integerDigits.size() && result.integerDigits[lead] == '0')
        ++lead;
    result.integerDigits.remove(0, lead);
    while (!result.fractionDigits.isEmpty() && result.fractionDigits.back() == '0')
        result.fractionDigits.chop(1);
    if (result.integerDigits.isEmpty() && result.fractionDigits.isEmpty())
        result.negative = false; // -0 is 0
    out = result;
    return true;
}

// Fifteen significant digits drop binary noise: 0.1 + 0.2 prints as 0.3, where seventeen would
// bring digits that formatNumber refuses as too many decimals.
Decimal decimalOfDouble(double value)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.15g", value);
    Decimal result;
    parseDecimal(QByteArrayView(buffer, n), result);
    return result;
}

// Goes through text and not through double, which would lose digits of integers beyond 2^53.
Decimal decimalOfInteger(std::int64_t value)
{
    char buffer[32];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    Decimal result;
    parseDecimal(QByteArrayView(buffer, ptr - buffer), result);
    return result;
}

// For width 5 and 2 decimals, 12.5 becomes "12.50" and 1.5 becomes " 1.50"; -12.5 needs 6
// characters and is TooWide, and 1.234 has TooManyDecimals.
NumberFit formatNumber(const Decimal& number, int width, int decimals, char* out)
{
    // A number whose whole part alone overflows the field is too wide, whatever its decimals.
    const qsizetype wholeWidth = (number.negative ? 1 : 0) + std::max<qsizetype>(number.integerDigits.size(), 1)
                                 + (decimals > 0 ? decimals + 1 : 0);
    if (wholeWidth > width)
        return NumberFit::TooWide;
    if (number.fractionDigits.size() > decimals)
        return NumberFit::TooManyDecimals; // the digits beyond are not zero (they were trimmed)
    QByteArray text;
    if (number.negative)
        text.append('-');
    // A number below one has no whole digits left after trimming, so the zero before the point is
    // put back.
    text.append(number.integerDigits.isEmpty() ? QByteArray("0") : number.integerDigits);
    if (decimals > 0) {
        text.append('.');
        text.append(number.fractionDigits);
        text.append(QByteArray(decimals - number.fractionDigits.size(), '0'));
    }
    if (text.size() > width)
        return NumberFit::TooWide;
    // Right-justified with blanks. Exactly `width` bytes are written and no terminator, so the
    // next field's bytes stay intact.
    std::memset(out, ' ', static_cast<std::size_t>(width - text.size()));
    std::memcpy(out + (width - text.size()), text.constData(), static_cast<std::size_t>(text.size()));
    return NumberFit::Ok;
}

} // namespace dbase::detail
