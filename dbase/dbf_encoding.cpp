// Values to field bytes: one encoder per field type, each refusing what its field cannot hold.
#include "dbase/dbf_bytes.h"
#include "dbase/dbf_table_impl.h"
#include "dbase/dbf_values.h"
#include "system/error.h"

#include <QDateTime>
#include <QTimeZone>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace dbase {

using namespace detail;

namespace {

// Gives the text of a value for error messages only; dates come out in ISO form whatever the
// field's own format.
QString valueText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(Qt::ISODate);
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(Qt::ISODate);
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return value.toString();
}

// Covers both a QVariant without a type and a typed one holding a null, so the encoders treat them
// alike.
bool isNull(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

void blank(const Field& f, char* p)
{
    std::memset(p, ' ', static_cast<std::size_t>(f.length));
}

void encodeText(const Field& f, const QVariant& value, char* p, const Coding& c)
{
    if (isNull(value))
        return blank(f, p);
    // Numbers are accepted and written as their text; dates and booleans are refused.
    if (!isTextType(value) && !isIntegerType(value) && !isFloatType(value))
        c.refuse(f, value, QStringLiteral("это не текст"));
    QString text = textOfVariant(value);
    qsizetype size = text.size();
    // Trailing spaces are dropped before the length is checked, since the field is padded with
    // spaces anyway and decodeText cuts them off. "AB   " therefore fits a field of width 2.
    while (size > 0 && text[size - 1] == QLatin1Char(' '))
        --size;
    QByteArray bytes;
    // A result of zero or more is the index of the character the code page lacks, used below to
    // quote it; a negative one means that the whole text was encoded.
    const qsizetype bad = c.codePage.encode(QStringView(text).left(size), bytes);
    if (bad >= 0)
        c.refuse(f, value,
            QStringLiteral("знак «%1» нельзя записать в кодовой странице %2").arg(text[bad]).arg(c.codePage.number()));
    // The length is measured after encoding, because the field's width counts bytes. A text that
    // is too long is refused, not cut.
    if (bytes.size() > f.length)
        c.refuse(
            f, value, QStringLiteral("текст из %1 знаков длиннее поля (%2 знаков)").arg(bytes.size()).arg(f.length));
    std::memcpy(p, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::memset(p + bytes.size(), ' ', static_cast<std::size_t>(f.length - bytes.size()));
}

// The exact decimal of a value for an N or F field; false for a blank text.
bool decimalOfValue(const Field& f, const QVariant& value, Decimal& number, const Coding& c)
{
    // The two unsigned types that can exceed a signed 64-bit integer are kept out here and go
    // through their decimal text below, so 18446744073709551615 does not turn negative.
    if (isIntegerType(value) && value.typeId() != QMetaType::ULongLong && value.typeId() != QMetaType::ULong) {
        number = decimalOfInteger(value.toLongLong());
    } else if (isFloatType(value)) {
        const double d = value.toDouble();
        // Infinity and NaN have no decimal digits to write, so they are stopped before the
        // conversion.
        if (!std::isfinite(d))
            c.refuse(f, value, QStringLiteral("это не число"));
        number = decimalOfDouble(d);
    } else if (isTextType(value) || isIntegerType(value)) {
        const QByteArray text = textOfVariant(value).trimmed().toUtf8();
        if (text.isEmpty())
            return false;
        if (!parseDecimal(text, number))
            c.refuse(f, value, QStringLiteral("это не число"));
    } else {
        c.refuse(f, value, QStringLiteral("это не число"));
    }
    return true;
}

void encodeNumeric(const Field& f, const QVariant& value, char* p, const Coding& c)
{
    Decimal number;
    // The null test comes first and shields decimalOfValue from null values. A text of spaces
    // returns false there and also leaves the field blank.
    if (isNull(value) || !decimalOfValue(f, value, number, c))
        return blank(f, p);
    // The digits go straight into the record at p. Both kinds of misfit end in an exception, so
    // buildRecord does not return a record holding such a number.
    switch (formatNumber(number, f.length, f.decimals, p)) {
    case NumberFit::Ok:
        return;
    case NumberFit::TooManyDecimals:
        c.refuse(f, value,
            f.decimals == 0 ? QStringLiteral("поле хранит только целые числа")
                            : QStringLiteral("поле хранит не больше %1 знаков после запятой").arg(f.decimals));
    case NumberFit::TooWide:
        c.refuse(f, value,
            QStringLiteral("в поле шириной %1 (с %2 знаками после запятой) столько цифр не помещается")
                .arg(f.length)
                .arg(f.decimals));
    }
}

// The date of a value for a D field; an invalid date for a blank one.
QDate dateOfValue(const Field& f, const QVariant& value, const Coding& c)
{
    if (isNull(value))
        return {};
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    // The time of day is dropped, and the date is the one the value shows in its own time zone.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    if (!isTextType(value))
        c.refuse(f, value, QStringLiteral("это не дата"));
    const QString text = textOfVariant(value).trimmed();
    if (text.isEmpty())
        return {};
    // The three forms differ in their separators, so a text can match only one: 20240305,
    // 2024-03-05 and 05.03.2024 are the same day.
    for (const char* format : {"yyyyMMdd", "yyyy-MM-dd", "dd.MM.yyyy"}) {
        const QDate date = QDate::fromString(text, QLatin1String(format));
        if (date.isValid())
            return date;
    }
    c.refuse(f, value, QStringLiteral("это не дата"));
}

void encodeDate(const Field& f, const QVariant& value, char* p, const Coding& c)
{
    const QDate date = dateOfValue(f, value, c);
    // dateOfValue refuses unreadable texts itself, so an invalid date here means blank.
    if (!date.isValid()) {
        std::memset(p, ' ', 8);
        return;
    }
    // The year has exactly four places. Year 10000 would make nine characters and push the last
    // digit of the day out of the 8-byte field.
    if (date.year() < 1 || date.year() > 9999)
        c.refuse(f, value, QStringLiteral("год вне 1–9999"));
    // Zero padding keeps each part at its fixed place: 5 March 987 becomes 09870305.
    const QByteArray text = QStringLiteral("%1%2%3")
                                .arg(date.year(), 4, 10, QLatin1Char('0'))
                                .arg(date.month(), 2, 10, QLatin1Char('0'))
                                .arg(date.day(), 2, 10, QLatin1Char('0'))
                                .toLatin1();
    std::memcpy(p, text.constData(), 8);
}

// 'T', 'F' or ' ' for a text value; 0 for a text that is no logical value.
char logicalOfText(const QString& text)
{
    // The text must arrive trimmed and in lower case, as encodeLogical passes it, because the
    // comparisons are exact.
    if (text.isEmpty() || text == QLatin1String("?"))
        return ' ';
    for (const char* yes : {"t", "true", "y", "yes", "1"})
        if (text == QLatin1String(yes))
            return 'T';
    for (const char* no : {"f", "false", "n", "no", "0"})
        if (text == QLatin1String(no))
            return 'F';
    return 0;
}

void encodeLogical(const Field& f, const QVariant& value, char* p, const Coding& c)
{
    // Zero means "not recognised" and differs from the space that marks a blank. Types without a
    // branch, such as doubles, keep the zero and are refused at the end, as is the integer 2.
    char flag = 0;
    if (isNull(value)) {
        flag = ' ';
    } else if (value.typeId() == QMetaType::Bool) {
        flag = value.toBool() ? 'T' : 'F';
    } else if (isIntegerType(value)) {
        const qlonglong n = value.toLongLong();
        flag = n == 1 ? 'T' : n == 0 ? 'F' : 0;
    } else if (isTextType(value)) {
        flag = logicalOfText(textOfVariant(value).trimmed().toLower());
    }
    if (flag == 0)
        c.refuse(f, value, QStringLiteral("это не логическое значение"));
    *p = flag;
}

void encodeInteger4(const Field& f, const QVariant& value, char* p, const Coding& c)
{
    // Four zero bytes mean blank only in dBase 7. In other tables they would read back as the
    // number 0, so a null is refused there and not stored as a zero.
    if (isNull(value)) {
        std::memset(p, 0, 4);
        if (!c.dBase7)
            c.refuse(f, value, QStringLiteral("поле этого типа не бывает пустым"));
        return;
    }
    bool ok = false;
    qlonglong n = 0;
    if (isIntegerType(value) || isTextType(value)) {
        n = value.toLongLong(&ok);
    } else if (isFloatType(value)) {
        const double d = value.toDouble();
        // Only whole values pass, so 2.5 is refused. The bound of 1e10 keeps the cast to a 64-bit
        // integer defined, yet lets 3e9 through to the range check below, which has the more exact
        // message.
        ok = std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e10;
        n = ok ? static_cast<qlonglong>(d) : 0;
    }
    if (!ok)
        c.refuse(f, value, QStringLiteral("это не целое число"));
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
        c.refuse(f, value, QStringLiteral("число не помещается в 4 байта"));
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(n));
    // The mirror of decodeInteger4. Flipping the sign bit makes the big-endian bytes sort in
    // numeric order: -1 is written as 7F FF FF FF and 5 as 80 00 00 05.
    if (c.dBase7)
        putBe32(p, bits ^ 0x80000000u);
    else
        putLe32(p, bits);
}

// B (little-endian double) and O (dBase 7's sortable big-endian double).
void encodeDouble(const Field& f, const QVariant& value, char* p, const Coding& c)
{
    if (isNull(value)) {
        // Any 8 bytes of a B field are read as a number, so there is no pattern left for a null.
        // An O field has one: eight zero bytes.
        if (f.type == 'B')
            c.refuse(f, value, QStringLiteral("поле этого типа не бывает пустым"));
        std::memset(p, 0, 8);
        return;
    }
    bool ok = false;
    const double d = isTextType(value) || isIntegerType(value) || isFloatType(value) ? value.toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(d))
        c.refuse(f, value, QStringLiteral("это не число"));
    std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    if (f.type == 'B') {
        putLe64(p, bits);
    } else {
        // The reverse of decodeSortableDouble. Negatives have all bits inverted, so a larger
        // magnitude sorts lower, and positives get the top bit set, which puts them after the
        // negatives: -1.0 starts with 40 and 1.0 with BF.
        bits = (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
        putBe64(p, bits);
    }
}

void encodeTimestamp(const Field& f, const QVariant& value, char* p, const Coding& c)
{
    // Zero bytes are what decodeTimestamp takes for blank.
    if (isNull(value)) {
        std::memset(p, 0, 8);
        return;
    }
    QDateTime moment;
    // A plain date becomes midnight and a text must be in ISO form. A value of another type leaves
    // the moment invalid, and it is refused together with unreadable text.
    if (value.typeId() == QMetaType::QDateTime)
        moment = value.toDateTime();
    else if (value.typeId() == QMetaType::QDate)
        moment = QDateTime(value.toDate(), QTime(0, 0), QTimeZone::utc());
    else if (isTextType(value))
        moment = QDateTime::fromString(textOfVariant(value).trimmed(), Qt::ISODateWithMs);
    if (!moment.isValid())
        c.refuse(f, value, QStringLiteral("это не дата и время"));
    // Date and clock time are taken as the moment shows them in its own zone, without conversion.
    // The Julian day comes first and the milliseconds since midnight after it, the order in which
    // decodeTimestamp reads them.
    putLe32(p, static_cast<std::uint32_t>(moment.date().toJulianDay()));
    putLe32(p + 4, static_cast<std::uint32_t>(moment.time().msecsSinceStartOfDay()));
}

} // namespace

namespace detail {

// Bool is not in the list, so the text, number and date encoders refuse it; encodeLogical tests
// for it separately.
bool isIntegerType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatType(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

bool isTextType(const QVariant& v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

// Byte arrays are read as UTF-8, whatever the code page of the table.
QString textOfVariant(const QVariant& v)
{
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}

// Always ends in an exception, and the encoders rely on that: the code after a refusal assumes a
// usable value.
void Coding::refuse(const Field& f, const QVariant& value, const QString& reason) const
{
    throwConversion(path, f.name, valueText(value), reason);
}

// Here p is the start of the field inside the record, with room for its full width. Memo fields do
// not come this way; buildRecord handles them itself.
void encodePlainField(const Field& f, const QVariant& value, char* p, const Coding& coding)
{
    switch (f.type) {
    case 'C':
        return encodeText(f, value, p, coding);
    case 'N':
    case 'F':
        return encodeNumeric(f, value, p, coding);
    case 'D':
        return encodeDate(f, value, p, coding);
    case 'L':
        return encodeLogical(f, value, p, coding);
    case 'I':
    case '+':
        return encodeInteger4(f, value, p, coding);
    case 'B':
    case 'O':
        return encodeDouble(f, value, p, coding);
    case 'T':
        return encodeTimestamp(f, value, p, coding);
    default:
        coding.refuse(f, value, QStringLiteral("поле типа %1 не записывается").arg(typeText(f.type)));
    }
}

} // namespace detail

// Builds the record in memory and writes nothing to disk, so a refused value leaves the stored
// record as it was. Changed memo texts are only collected in memos with their field index; their
// reference bytes in the returned record are still spaces, to be filled once the blocks are known.
QByteArray Table::Impl::buildRecord(
    const std::vector<QVariant>& values, const char* old, std::vector<PendingMemo>& memos) const
{
    const auto& fields = layout.fields;
    // Values are matched to fields by position, so there must be exactly one for each field, nulls
    // included.
    if (values.size() != fields.size())
        throw rulmo::ConversionError(QStringLiteral("В запись файла %1 передано значений: %2, а полей в нём %3.")
                                         .arg(displayPath(path))
                                         .arg(values.size())
                                         .arg(fields.size()));
    QByteArray record(layout.header.recordLength, ' ');
    // The deletion flag is carried over from the old record, so changing a deleted record does not
    // restore it. A new record starts with a space, which means not deleted.
    record[0] = old ? old[0] : ' ';
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        if (!isMemoField(f)) {
            encodePlainField(f, values[i], record.data() + f.offset, coding());
            continue;
        }
        const QByteArray bytes = memoBytes(f, values[i]);
        // An empty memo takes no block: its reference is written as block 0.
        if (bytes.isEmpty()) {
            writeMemoReference(f, 0, record.data());
            continue;
        }
        std::uint32_t oldBlock = 0;
        // The order of the tests matters. A new record has no old bytes to look into, memoBlockOf
        // fills in the number, and the memo file is read only when that number is not 0.
        if (old && memoBlockOf(f, old, oldBlock) && oldBlock != 0 && readMemo(oldBlock, f) == bytes) {
            std::memcpy(record.data() + f.offset, old + f.offset, static_cast<std::size_t>(f.length));
            continue; // unchanged text keeps its blocks
        }
        memos.push_back({static_cast<int>(i), bytes});
    }
    return record;
}

} // namespace dbase
