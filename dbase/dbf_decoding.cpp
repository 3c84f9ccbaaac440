// Field bytes to values: one decoder per field type, and the typed readers for loaders.
#include "dbase/dbf_bytes.h"
#include "dbase/dbf_table_impl.h"
#include "dbase/dbf_values.h"
#include "system/error.h"

#include <QDateTime>
#include <QTimeZone>

#include <bit>

namespace dbase {

using namespace detail;

namespace {

// Padding is cut from the right only, both spaces and zero bytes; leading spaces belong to the
// text. A field of nothing but padding becomes a null value, so an empty text and a missing one
// read the same.
QVariant decodeText(const Field& f, const char* p, const Coding& c)
{
    const char* end = p + f.length;
    while (end > p && (end[-1] == ' ' || end[-1] == '\0'))
        --end;
    if (end == p)
        return {};
    return c.codePage.decode(p, end - p);
}

QVariant decodeNumeric(const Field& f, const char* p, const Coding& c)
{
    const char* end = p + f.length;
    // Whole numbers of an N field without decimals come back as 64-bit integers, which keeps
    // digits a double would round. F fields and N fields with decimals go straight to the double.
    if (f.type == 'N' && f.decimals == 0) {
        std::int64_t integer = 0;
        switch (parseInteger(p, end, integer)) {
        case Parsed::Blank:
            return {};
        case Parsed::Ok:
            return QVariant::fromValue<qlonglong>(integer);
        case Parsed::Bad:
            break; // a fraction or a huge number: read it as a double below
        }
    }
    double number = 0;
    switch (parseNumber(p, end, number)) {
    case Parsed::Blank:
        return {};
    case Parsed::Ok:
        return number;
    case Parsed::Bad:
        c.badValue(f, p, QStringLiteral("не число"));
    }
    return {};
}

QVariant decodeDate(const Field& f, const char* p, const Coding& c)
{
    QDate date;
    switch (parseDate(p, date)) {
    case Parsed::Blank:
        return {};
    case Parsed::Ok:
        return date;
    case Parsed::Bad:
        c.badValue(f, p, QStringLiteral("не дата"));
    }
    return {};
}

// Only the first byte of the field is looked at.
QVariant decodeLogical(const Field& f, const char* p, const Coding& c)
{
    bool value = false;
    switch (parseLogical(*p, value)) {
    case Parsed::Blank:
        return {};
    case Parsed::Ok:
        return value;
    case Parsed::Bad:
        c.badValue(f, p, QStringLiteral("не логическое значение"));
    }
    return {};
}

// I and +: little-endian, or in dBase 7 big-endian with the sign bit flipped and 0 for blank.
QVariant decodeInteger4(const char* p, const Coding& c)
{
    // In dBase 7 the bytes 80 00 00 05 are 5 and 7F FF FF FF are -1. The other form has no blank:
    // four zero bytes there are the number 0.
    if (c.dBase7) {
        const std::uint32_t bits = be32(p);
        if (bits == 0)
            return {};
        return QVariant::fromValue<qlonglong>(static_cast<std::int32_t>(bits ^ 0x80000000u));
    }
    return QVariant::fromValue<qlonglong>(static_cast<std::int32_t>(le32(p)));
}

// Each bit pattern counts as a value here, so eight zero bytes read as 0.0 and never as null.
QVariant decodeBinaryDouble(const char* p)
{
    return std::bit_cast<double>(le64(p));
}

QVariant decodeSortableDouble(const char* p)
{
    std::uint64_t bits = be64(p);
    // Zero bits can stand for blank because 0.0 itself is stored as 80 followed by zeros. In the
    // same way 1.0 is stored as BF F0 and zeros, and -1.0 as 40 0F followed by FF bytes; a clear
    // top bit marks a negative.
    if (bits == 0)
        return {};
    // dBase 7 keeps doubles sortable as bytes: the sign bit flipped for positives, all bits
    // inverted for negatives.
    bits = (bits & 0x8000000000000000ull) ? (bits ^ 0x8000000000000000ull) : ~bits;
    return std::bit_cast<double>(bits);
}

QVariant decodeTimestamp(const Field& f, const char* p, const Coding& c)
{
    const std::uint32_t day = le32(p);
    const std::uint32_t msecs = le32(p + 4);
    // The day count is blank when it is zero or four spaces (0x20202020); the time half is not
    // examined then.
    if (day == 0 || day == 0x20202020u)
        return {};
    const QDate date = QDate::fromJulianDay(day);
    // A day has 86400000 milliseconds, so the largest valid time is 86399999. The test also keeps
    // the cast to int below within range.
    if (!date.isValid() || msecs >= 86400000u)
        c.badValue(f, p, QStringLiteral("не дата и время"));
    // The field names no time zone. UTC has no clock changes, so each stored date and time exists
    // and comes back with the same digits.
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)), QTimeZone::utc());
}

} // namespace

namespace detail {

// Expects p at the start of the field, not of the record, and quotes the stored bytes in the
// table's own code page. It ends in an exception, so the returns after its calls are not reached.
void Coding::badValue(const Field& f, const char* p, const QString& what) const
{
    const QString text = codePage.decode(p, f.length).trimmed();
    throwDamaged(path, QStringLiteral("в поле %1 записано «%2», это %3").arg(f.name, text, what));
}

// Memo fields have to be sorted out before this call, as Impl::decodeField does. A type without a
// decoder gives a null value, not an error.
QVariant decodePlainField(const Field& f, const char* p, const Coding& coding)
{
    switch (f.type) {
    case 'C':
        return decodeText(f, p, coding);
    case 'N':
    case 'F':
        return decodeNumeric(f, p, coding);
    case 'D':
        return decodeDate(f, p, coding);
    case 'L':
        return decodeLogical(f, p, coding);
    case 'I':
    case '+':
        return decodeInteger4(p, coding);
    case 'B':
        return decodeBinaryDouble(p);
    case 'O':
        return decodeSortableDouble(p);
    case 'T':
        return decodeTimestamp(f, p, coding);
    default:
        return {};
    }
}

} // namespace detail

// Here raw is the whole record. The memo decoder receives it as it is, while the plain decoders
// get a pointer already moved to the field.
QVariant Table::Impl::decodeField(const Field& f, const char* raw) const
{
    if (isMemoField(f))
        return decodeMemo(f, raw);
    return decodePlainField(f, raw + f.offset, coding());
}

QVariant Table::decode(int field, const char* rawRecord) const
{
    return d->decodeField(d->field(field), rawRecord);
}

// A blank field gives nullopt, unreadable bytes a damage error and a field of another type a
// conversion error. N and F are parsed straight to a double without a QVariant in between.
std::optional<double> Table::decodeNumber(int field, const char* rawRecord) const
{
    const Field& f = d->field(field);
    const char* p = rawRecord + f.offset;
    switch (f.type) {
    case 'N':
    case 'F': {
        double value = 0;
        switch (parseNumber(p, p + f.length, value)) {
        case Parsed::Blank:
            return std::nullopt;
        case Parsed::Ok:
            return value;
        case Parsed::Bad:
            d->coding().badValue(f, p, QStringLiteral("не число"));
        }
        return std::nullopt;
    }
    case 'I':
    case '+':
    case 'O':
    case 'B': {
        // Only a B field of 8 bytes is a binary double; with another width it is reported as not
        // numeric.
        if (f.type == 'B' && f.length != 8)
            break;
        const QVariant value = d->decodeField(f, rawRecord);
        if (value.isNull())
            return std::nullopt;
        return value.toDouble();
    }
    default:
        break;
    }
    throw rulmo::ConversionError(
        QStringLiteral("Поле %1 файла %2 не числовое (тип %3).").arg(f.name, displayPath(d->path), typeText(f.type)));
}

// Stricter than decode: where an N field without decimals holds "1.5", decode falls back to a
// double, but this reader raises an error.
std::optional<std::int64_t> Table::decodeInteger(int field, const char* rawRecord) const
{
    const Field& f = d->field(field);
    const char* p = rawRecord + f.offset;
    // The declared decimals decide, not the stored value: an N field with 2 decimals is refused
    // even when it holds 7.00.
    if (f.type == 'N' && f.decimals == 0) {
        std::int64_t value = 0;
        switch (parseInteger(p, p + f.length, value)) {
        case Parsed::Blank:
            return std::nullopt;
        case Parsed::Ok:
            return value;
        case Parsed::Bad:
            d->coding().badValue(f, p, QStringLiteral("не целое число"));
        }
    }
    if (f.type == 'I' || f.type == '+') {
        const QVariant value = d->decodeField(f, rawRecord);
        if (value.isNull())
            return std::nullopt;
        return value.toLongLong();
    }
    throw rulmo::ConversionError(QStringLiteral("Поле %1 файла %2 не целочисленное (тип %3, знаков после запятой %4).")
                                     .arg(f.name, displayPath(d->path), typeText(f.type))
                                     .arg(f.decimals));
}

} // namespace dbase
