/*
 * Stores a result's rows column by column: for each column a vector of values chosen by its kind,
 * beside a vector of emptiness flags. Integers start in 32 bits and the whole column moves to 64
 * bits at the first value that does not fit; dates are held as day numbers and texts as ids into a
 * shared pool. Rows come in bulk through load(), or through the push functions, one push for each
 * column and then endRow(). The vectors in use must stay equally long, so an empty cell still
 * holds a zero.
 */
#include "db/query/row_buffer.h"

#include <QDateTime>
#include <QLocale>

#include <cassert>
#include <limits>

namespace db {

namespace {

// The capacity counts bits here, so it is rounded up to whole bytes: 1025 bits give (1025 + 7) / 8
// = 129.
template <typename V> std::size_t bitBytes(const V& bits)
{
    return (bits.capacity() + 7) / 8;
}

// Goes by capacity, not size, because reserved room takes memory too.
template <typename V> std::size_t vectorBytes(const V& values)
{
    return values.capacity() * sizeof(typename V::value_type);
}

// Gives back the room a vector reserved for growth when it is worth the copy: more than an eighth
// of what is used.
template <typename V> void shrink(V& values)
{
    // For 1000 values the limit is 125 spare places: a capacity of 1100 is left alone, one of 1200
    // is cut back.
    if (values.capacity() - values.size() > values.size() / 8)
        values.shrink_to_fit();
}

bool fitsInt32(std::int64_t value)
{
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// `row` may equal the size, which appends; otherwise the values from `row` on move up by one.
template <typename V, typename T> void insertAt(V& values, int row, const T& value)
{
    values.insert(values.begin() + row, value);
}

template <typename V> void eraseAt(V& values, int row)
{
    values.erase(values.begin() + row);
}

// The default locale is tried first and the C locale only when that fails; `result` means
// something only when true is returned.
bool textToInteger(const QString& text, qlonglong& result)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    result = QLocale().toLongLong(trimmed, &ok);
    if (!ok)
        result = QLocale::c().toLongLong(trimmed, &ok);
    return ok;
}

// Under a German locale "1234,56" is read at the first try, while "1234.56" fails there and is
// read by the C locale. The order decides for a text both accept: "1.234" is 1234 there and does
// not reach the second try.
bool textToNumber(const QString& text, double& result)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    result = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        result = QLocale::c().toDouble(trimmed, &ok);
    return ok;
}

// The first form that gives a valid date wins, so "03/04/2008" follows the day and month order of
// the default locale when its short format accepts it. The result is invalid when no form fits.
QDate textToDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    QDate date = QLocale().toDate(trimmed, QLocale::ShortFormat);
    if (!date.isValid())
        date = QDate::fromString(trimmed, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        date = QDate::fromString(trimmed, Qt::ISODate);
    return date;
}

// A date as the data source hands it over, an ISO text ("2008-03-15"), read digit by digit from
// its bytes and turned into its day number directly: the general date parser would cost more than
// stepping to the row. Invalid for any other form, and for years before 1.
QDate isoDate(std::string_view text)
{
    const auto digit = [&text](std::size_t i) { return text[i] - '0'; };
    const auto isDigit = [&text](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    // The length comes first because the other tests index up to text[9]. Behind the ten
    // characters only a space or a T may follow: "2008-03-15 10:30" gives its date and the rest is
    // not looked at.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !isDigit(0) || !isDigit(1) || !isDigit(2) || !isDigit(3)
        || !isDigit(5) || !isDigit(6) || !isDigit(8) || !isDigit(9)
        || (text.size() > 10 && text[10] != ' ' && text[10] != 'T'))
        return {};
    const int year = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
    const int month = digit(5) * 10 + digit(6);
    const int day = digit(8) * 10 + digit(9);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // The month is checked before it indexes the table of month lengths; 29 February passes only
    // in a leap year.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return {};
    // Days since 1 March of year 0 of the proleptic Gregorian calendar, then the day number.
    const int y = month <= 2 ? year - 1 : year;
    // An era is 400 years, after which the calendar repeats, and has 146097 days.
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    // With the year starting in March the leap day falls at its end and does not disturb the month
    // offsets. The term (153 * m + 2) / 5 gives the days before month m: 0 for March, 31 for
    // April, 61 for May.
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 2008-03-15 the era is 5, the year in it 8 and the day of the year 14. That makes
    // dayOfEra 8 * 365 + 2 - 0 + 14 = 2936, and the day number 730485 + 2936 + 1721120 = 2454541.
    return QDate::fromJulianDay(std::int64_t(era) * 146097 + dayOfEra + 1721120);
}

} // namespace

RowBuffer::RowBuffer(std::vector<ValueKind> kinds)
{
    m_columns.resize(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i)
        m_columns[i].kind = kinds[i];
}

RowBuffer::~RowBuffer() = default;

// Makes room without changing any size, so the push functions still append at the right place.
void RowBuffer::reserve(int rows)
{
    const auto n = static_cast<std::size_t>(rows);
    for (Column& c : m_columns) {
        c.nulls.reserve(n);
        switch (c.kind) {
        case ValueKind::Integer:
            if (c.wide)
                c.wideValues.reserve(n);
            else
                c.narrow.reserve(n);
            break;
        case ValueKind::Date:
        case ValueKind::Text:
            c.narrow.reserve(n);
            break;
        case ValueKind::Number:
            c.numbers.reserve(n);
            break;
        case ValueKind::Logical:
            c.logicals.reserve(n);
            break;
        }
    }
}

// Vectors that a column's kind does not use are empty, so all five can be handled without asking
// for the kind.
void RowBuffer::squeeze()
{
    for (Column& c : m_columns) {
        shrink(c.nulls);
        shrink(c.narrow);
        shrink(c.wideValues);
        shrink(c.numbers);
        shrink(c.logicals);
    }
    m_pool.squeeze();
}

void TextPool::squeeze()
{
    m_chars.shrink_to_fit();
    m_start.shrink_to_fit();
    clearUtf8();
}

// The value vector gets a zero as well; without it, later values would stand one row too low. For
// a text, 0 is the id of the empty text.
void RowBuffer::pushNull(int index)
{
    Column& c = column(index);
    c.nulls.push_back(true);
    switch (c.kind) {
    case ValueKind::Integer:
        if (c.wide)
            c.wideValues.push_back(0);
        else
            c.narrow.push_back(0);
        break;
    case ValueKind::Date:
    case ValueKind::Text:
        c.narrow.push_back(0);
        break;
    case ValueKind::Number:
        c.numbers.push_back(0);
        break;
    case ValueKind::Logical:
        c.logicals.push_back(false);
        break;
    }
}

void RowBuffer::pushInteger(int index, std::int64_t value)
{
    Column& c = column(index);
    assert(c.kind == ValueKind::Integer);
    // Once a column is wide, small values go to `wideValues` too, because widen() has emptied
    // `narrow`.
    if (!c.wide && fitsInt32(value)) {
        c.nulls.push_back(false);
        c.narrow.push_back(static_cast<std::int32_t>(value));
        return;
    }
    pushWide(c, value);
}

void RowBuffer::pushWide(Column& c, std::int64_t value)
{
    c.nulls.push_back(false);
    // Widening comes before the push, so the earlier values are copied first and the new one lands
    // behind them.
    if (!c.wide)
        widen(c);
    c.wideValues.push_back(value);
}

void RowBuffer::pushNumber(int index, double value)
{
    Column& c = column(index);
    assert(c.kind == ValueKind::Number);
    c.nulls.push_back(false);
    c.numbers.push_back(value);
}

// An invalid date is not refused: it becomes an empty cell.
void RowBuffer::pushDate(int index, const QDate& date)
{
    Column& c = column(index);
    assert(c.kind == ValueKind::Date);
    c.nulls.push_back(!date.isValid());
    c.narrow.push_back(date.isValid() ? static_cast<std::int32_t>(date.toJulianDay()) : 0);
}

// An empty text and no text are one and the same here, so value() gives a null QVariant for both.
void RowBuffer::pushText(int index, QStringView text)
{
    Column& c = column(index);
    assert(c.kind == ValueKind::Text);
    c.nulls.push_back(text.isEmpty());
    c.narrow.push_back(static_cast<std::int32_t>(m_pool.intern(text)));
}

void RowBuffer::pushTextUtf8(int index, std::string_view utf8)
{
    Column& c = column(index);
    assert(c.kind == ValueKind::Text);
    c.nulls.push_back(utf8.empty());
    c.narrow.push_back(static_cast<std::int32_t>(m_pool.internUtf8(utf8)));
}

void RowBuffer::pushLogical(int index, bool value)
{
    Column& c = column(index);
    assert(c.kind == ValueKind::Logical);
    c.nulls.push_back(false);
    c.logicals.push_back(value);
}

// To be called after exactly one push for each column. Debug builds check this by the length of
// the flags.
void RowBuffer::endRow()
{
    ++m_rowCount;
#ifndef NDEBUG
    for (const Column& c : m_columns)
        assert(c.nulls.size() == static_cast<std::size_t>(m_rowCount));
#endif
}

// Appends behind the rows already held. The row count goes up only when a row has all its cells,
// and the columns are longer than the count while the loop runs.
void RowBuffer::load(ResultSet& result)
{
    // Values held as their column's kind expects are taken raw; anything else goes through the
    // result's converting reads. Every column is sized for a block of rows at a time, and a cell
    // is written in place: its emptiness bit only when it is empty.
    using Storage = ResultSet::Storage;
    const int columns = columnCount();
    auto rows = static_cast<std::size_t>(m_rowCount);
    std::size_t room = rows;
    while (result.next()) {
        if (rows == room) {
            // An empty buffer grows to 1024 rows, then 2048, 4096 and so on, so the cost of
            // resizing stays small for each row.
            room = std::max<std::size_t>(1024, room * 2);
            sizeColumns(room);
        }
        for (int c = 0; c < columns; ++c) {
            Column& col = column(c);
            const ResultSet::RawValue value = result.raw(c);
            if (value.storage == Storage::Null) {
                setEmpty(col, rows);
                continue;
            }
            switch (col.kind) {
            case ValueKind::Integer: {
                const std::int64_t v = value.storage == Storage::Integer ? value.integer : result.integer(c);
                if (!col.wide && fitsInt32(v)) {
                    col.narrow[rows] = static_cast<std::int32_t>(v);
                } else {
                    // The column is already sized beyond the rows read, so widen(), which copies
                    // its full length, is not the one to use here.
                    if (!col.wide)
                        widenSized(col, rows);
                    col.wideValues[rows] = v;
                }
                break;
            }
            case ValueKind::Number:
                col.numbers[rows] = value.storage == Storage::Real ? value.real
                    : value.storage == Storage::Integer          ? static_cast<double>(value.integer)
                                                                 : result.number(c);
                break;
            case ValueKind::Date: {
                QDate date;
                // The quick reading is tried on texts only. Whatever it cannot read gets a second
                // chance through the result's own conversion before the cell counts as empty.
                if (value.storage == Storage::Text)
                    date = isoDate(value.text);
                if (!date.isValid())
                    date = result.date(c);
                if (date.isValid())
                    col.narrow[rows] = static_cast<std::int32_t>(date.toJulianDay());
                else
                    setEmpty(col, rows);
                break;
            }
            case ValueKind::Text: {
                const std::uint32_t id = value.storage == Storage::Text ? m_pool.internUtf8(value.text)
                                                                        : m_pool.intern(result.text(c));
                col.narrow[rows] = static_cast<std::int32_t>(id);
                if (id == 0)
                    col.nulls[rows] = true; // the empty text
                break;
            }
            case ValueKind::Logical:
                col.logicals[rows] = result.logical(c);
                break;
            }
        }
        m_rowCount = static_cast<int>(++rows);
    }
    // Cuts the columns back to the rows really read; the capacity stays until squeeze().
    sizeColumns(rows);
}

// New places are filled with zeros and cleared flags. load() relies on that, as it touches a flag
// only for an empty cell. A smaller size drops the places at the end.
void RowBuffer::sizeColumns(std::size_t size)
{
    for (Column& c : m_columns) {
        c.nulls.resize(size, false);
        switch (c.kind) {
        case ValueKind::Integer:
            if (c.wide)
                c.wideValues.resize(size);
            else
                c.narrow.resize(size);
            break;
        case ValueKind::Date:
        case ValueKind::Text:
            c.narrow.resize(size);
            break;
        case ValueKind::Number:
            c.numbers.resize(size);
            break;
        case ValueKind::Logical:
            c.logicals.resize(size, false);
            break;
        }
    }
}

// Writes over a place that exists already, where pushNull() appends one; `row` must lie within the
// sized columns.
void RowBuffer::setEmpty(Column& c, std::size_t row)
{
    c.nulls[row] = true;
    switch (c.kind) {
    case ValueKind::Integer:
        if (c.wide)
            c.wideValues[row] = 0;
        else
            c.narrow[row] = 0;
        break;
    case ValueKind::Date:
    case ValueKind::Text:
        c.narrow[row] = 0;
        break;
    case ValueKind::Number:
        c.numbers[row] = 0;
        break;
    case ValueKind::Logical:
        c.logicals[row] = false;
        break;
    }
}

// Copies only the first `rows` values and then restores the full length, so load() can go on
// writing in place. With 1000 rows read in columns sized for 1024, 1000 values are copied and 24
// zeros follow.
void RowBuffer::widenSized(Column& c, std::size_t rows)
{
    const std::size_t size = c.narrow.size();
    c.wideValues.assign(c.narrow.begin(), c.narrow.begin() + static_cast<std::ptrdiff_t>(rows));
    c.wideValues.resize(size);
    c.narrow.clear();
    c.narrow.shrink_to_fit();
    c.wide = true;
}

// For columns that hold no spare places, as when pushing or setting values. Each value keeps its
// row, and nothing here makes a wide column narrow again.
void RowBuffer::widen(Column& c)
{
    c.wideValues.assign(c.narrow.begin(), c.narrow.end());
    c.narrow.clear();
    // clear() alone would keep the memory of the old vector.
    c.narrow.shrink_to_fit();
    c.wide = true;
}

// An empty cell reads as 0, so isNull() has to tell it from a stored 0. The kind is not checked: a
// date column would give its day number and a text column its pool id.
std::int64_t RowBuffer::integer(int row, int index) const
{
    const Column& c = column(index);
    const auto r = static_cast<std::size_t>(row);
    return c.wide ? c.wideValues[r] : c.narrow[r];
}

// The column must be of the Number kind, since others have nothing in `numbers` to index.
double RowBuffer::number(int row, int index) const
{
    return column(index).numbers[static_cast<std::size_t>(row)];
}

std::int64_t RowBuffer::julianDay(int row, int index) const
{
    return column(index).narrow[static_cast<std::size_t>(row)];
}

// The result is a view, not a copy; a caller that keeps the text longer has to copy it, as value()
// does with toString().
QStringView RowBuffer::text(int row, int index) const
{
    return m_pool.text(static_cast<std::uint32_t>(column(index).narrow[static_cast<std::size_t>(row)]));
}

bool RowBuffer::logical(int row, int index) const
{
    return column(index).logicals[static_cast<std::size_t>(row)];
}

QVariant RowBuffer::value(int row, int index) const
{
    // Asked first because the value vectors hold a zero for an empty cell, which would come out as
    // 0, false or a date.
    if (isNull(row, index))
        return {};
    switch (kind(index)) {
    case ValueKind::Integer:
        return QVariant(static_cast<qlonglong>(integer(row, index)));
    case ValueKind::Number:
        return QVariant(number(row, index));
    case ValueKind::Date:
        return QVariant(QDate::fromJulianDay(julianDay(row, index)));
    case ValueKind::Text:
        return QVariant(text(row, index).toString());
    case ValueKind::Logical:
        return QVariant(logical(row, index));
    }
    return {};
}

std::vector<QVariant> RowBuffer::rowValues(int row) const
{
    std::vector<QVariant> values;
    values.reserve(m_columns.size());
    for (int i = 0; i < columnCount(); ++i)
        values.push_back(value(row, i));
    return values;
}

// Expects a value that already suits the column: a text that is no number would be stored as 0,
// not refused. toKind() is the conversion that reports failure.
void RowBuffer::setValue(int row, int index, const QVariant& value)
{
    Column& c = column(index);
    const auto r = static_cast<std::size_t>(row);
    bool null = value.isNull();
    switch (c.kind) {
    case ValueKind::Integer: {
        const std::int64_t v = null ? 0 : value.toLongLong();
        // One value beyond 32 bits, such as 3000000000, widens the column for all its rows before
        // it is stored.
        if (!c.wide && !fitsInt32(v))
            widen(c);
        if (c.wide)
            c.wideValues[r] = v;
        else
            c.narrow[r] = static_cast<std::int32_t>(v);
        break;
    }
    case ValueKind::Number:
        c.numbers[r] = null ? 0.0 : value.toDouble();
        break;
    case ValueKind::Date: {
        const QDate date = null ? QDate() : value.toDate();
        null = !date.isValid();
        c.narrow[r] = null ? 0 : static_cast<std::int32_t>(date.toJulianDay());
        break;
    }
    case ValueKind::Text: {
        const QString text = null ? QString() : value.toString();
        null = text.isEmpty();
        c.narrow[r] = static_cast<std::int32_t>(m_pool.intern(text));
        break;
    }
    case ValueKind::Logical:
        c.logicals[r] = !null && value.toBool();
        break;
    }
    // Written last because an invalid date or an empty text makes the cell empty even when the
    // QVariant itself was not null.
    c.nulls[r] = null;
}

// Takes one value for each column, in column order.
void RowBuffer::setRowValues(int row, const std::vector<QVariant>& values)
{
    assert(values.size() == m_columns.size());
    for (int i = 0; i < columnCount(); ++i)
        setValue(row, i, values[static_cast<std::size_t>(i)]);
}

// The new row is empty in every column, and `row` may equal the row count to append. Each call
// moves all later rows in every column, so filling in bulk is better left to load().
void RowBuffer::insertRow(int row)
{
    assert(row >= 0 && row <= m_rowCount);
    for (Column& c : m_columns) {
        insertAt(c.nulls, row, true);
        switch (c.kind) {
        case ValueKind::Integer:
            if (c.wide)
                insertAt(c.wideValues, row, std::int64_t(0));
            else
                insertAt(c.narrow, row, std::int32_t(0));
            break;
        case ValueKind::Date:
        case ValueKind::Text:
            insertAt(c.narrow, row, std::int32_t(0));
            break;
        case ValueKind::Number:
            insertAt(c.numbers, row, 0.0);
            break;
        case ValueKind::Logical:
            insertAt(c.logicals, row, false);
            break;
        }
    }
    ++m_rowCount;
}

// Only the ids of the row's texts go; the texts themselves stay in the pool.
void RowBuffer::removeRow(int row)
{
    assert(row >= 0 && row < m_rowCount);
    for (Column& c : m_columns) {
        eraseAt(c.nulls, row);
        switch (c.kind) {
        case ValueKind::Integer:
            if (c.wide)
                eraseAt(c.wideValues, row);
            else
                eraseAt(c.narrow, row);
            break;
        case ValueKind::Date:
        case ValueKind::Text:
            eraseAt(c.narrow, row);
            break;
        case ValueKind::Number:
            eraseAt(c.numbers, row);
            break;
        case ValueKind::Logical:
            eraseAt(c.logicals, row);
            break;
        }
    }
    --m_rowCount;
}

// Unused vectors add nothing or only their spare capacity, so the kind need not be asked.
std::size_t RowBuffer::memoryUsage() const
{
    std::size_t bytes = m_pool.memoryUsage();
    for (const Column& c : m_columns)
        bytes += bitBytes(c.nulls) + vectorBytes(c.narrow) + vectorBytes(c.wideValues) + vectorBytes(c.numbers)
            + bitBytes(c.logicals);
    return bytes;
}

namespace {

// The conversions of toKind for a value that is neither null nor blank text.
bool toInteger(const QVariant& value, int type, bool isText, QVariant& result)
{
    if (isText) {
        qlonglong v = 0;
        if (!textToInteger(value.toString(), v))
            return false;
        result = QVariant(v);
        return true;
    }
    // 2.0 gives 2, while 2.5 fails because its cast comes back as 2.0. NaN fails the range test,
    // which must come before the cast: casting a double outside the range of the integer type is
    // undefined.
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double d = value.toDouble();
        // Only whole values inside the int64 range convert; a fraction is not silently dropped.
        if (!(d >= -9.2e18 && d <= 9.2e18) || d != static_cast<double>(static_cast<qlonglong>(d)))
            return false;
        result = QVariant(static_cast<qlonglong>(d));
        return true;
    }
    // A larger unsigned value has no signed counterpart and would turn negative in the conversion
    // below.
    if (type == QMetaType::ULongLong
        && value.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qlonglong>::max()))
        return false;
    bool ok = false;
    const qlonglong v = value.toLongLong(&ok);
    if (!ok)
        return false;
    result = QVariant(v);
    return true;
}

bool toNumber(const QVariant& value, bool isText, QVariant& result)
{
    double d = 0;
    if (isText) {
        if (!textToNumber(value.toString(), d))
            return false;
    } else {
        bool ok = false;
        d = value.toDouble(&ok);
        if (!ok)
            return false;
    }
    result = QVariant(d);
    return true;
}

// A date with a time loses the time. Numbers are refused, since no branch takes them and the date
// stays invalid.
bool toDate(const QVariant& value, int type, bool isText, QVariant& result)
{
    QDate date;
    if (type == QMetaType::QDate)
        date = value.toDate();
    else if (type == QMetaType::QDateTime)
        date = value.toDateTime().date();
    else if (isText)
        date = textToDate(value.toString());
    if (!date.isValid())
        return false;
    result = QVariant(date);
    return true;
}

// Texts may be "true" or "false" in any letter case, or "1" or "0"; among integers only 1 and 0
// pass, so 2 is refused and not taken as true.
bool toLogical(const QVariant& value, int type, bool isText, QVariant& result)
{
    if (type == QMetaType::Bool) {
        result = QVariant(value.toBool());
        return true;
    }
    if (isText) {
        const QString text = value.toString().trimmed();
        if (text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1")
            result = QVariant(true);
        else if (text.compare(u"false", Qt::CaseInsensitive) == 0 || text == u"0")
            result = QVariant(false);
        else
            return false;
        return true;
    }
    bool ok = false;
    const qlonglong v = value.toLongLong(&ok);
    if (!ok || (v != 0 && v != 1))
        return false;
    result = QVariant(v == 1);
    return true;
}

} // namespace

// True with a null `result` means an empty value, which suits every kind. False means that the
// value cannot be turned into this kind, and `result` is null then too, so the return value has to
// be looked at.
bool RowBuffer::toKind(const QVariant& value, ValueKind kind, QVariant& result)
{
    result = QVariant();
    if (value.isNull())
        return true;
    const int type = value.metaType().id();
    const bool isText = type == QMetaType::QString || type == QMetaType::QByteArray || type == QMetaType::QChar;
    // Blank text counts as empty even for the Text kind: "  " gives null, not two spaces. The
    // helpers can therefore take it that a text has something in it.
    if (isText && value.toString().trimmed().isEmpty())
        return true;
    switch (kind) {
    case ValueKind::Integer:
        return toInteger(value, type, isText, result);
    case ValueKind::Number:
        return toNumber(value, isText, result);
    case ValueKind::Date:
        return toDate(value, type, isText, result);
    case ValueKind::Text:
        if (!value.canConvert<QString>())
            return false;
        result = QVariant(value.toString());
        return true;
    case ValueKind::Logical:
        return toLogical(value, type, isText, result);
    }
    return false;
}

} // namespace db
