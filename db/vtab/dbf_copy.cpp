/*
 * Fills the columns of a table copy from the raw records of a dBase file. A build or a later
 * addition of columns sets each column's storage and makes its rows, then reads the records in
 * chunks, decoding one column after another over each chunk. Quick parsers handle the usual byte
 * layouts and hand anything else to the table library's decoder. A numeric column starts in the
 * narrowest storage its field allows and widens in place, Int32 to Int64 to Real or Fixed32 to
 * Real, when a value does not fit, so code that holds a pointer or a storage kind must check again
 * after such a decode. Partial columns come last in a chunk, because they are picked by the key
 * column's freshly decoded values.
 */
#include "db/vtab/dbf_copy.h"

#include "db/vtab/number_field.h"
#include "db/vtab/value_text.h"
#include "dbase/code_pages.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace db::dbf {

namespace {

// Indexed by the exponent. The table ends at 1e22 because that is the last power of ten a double
// holds exactly, which the single division in decodeFastNumber relies on.
constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16,
    1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Blank stands for NULL. The mantissa and decimals of parseFixed are set only with Ok; after Other
// the caller must turn to a slower reading.
enum class Fast { Blank, Ok, Other };

// The common form of N and F fields: blanks, an optional sign, digits, an optional point
// and digits, blanks. Anything else is left to the table library.
// Inlined: it runs for every number of every record read.
[[gnu::always_inline]] inline Fast parseFixed(const char* p, const char* end, std::int64_t& mantissa, int& decimals)
{
    while (p < end && *p == ' ')
        ++p;
    // Trailing NUL bytes count as padding too, so a field of nothing but NULs is Blank as well. In
    // front, only spaces are skipped.
    while (end > p && (end[-1] == ' ' || end[-1] == '\0'))
        --end;
    if (p == end)
        return Fast::Blank;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    std::int64_t m = 0;
    int digits = 0;
    int fraction = 0;
    bool point = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            // Eighteen digits always fit int64, so the multiplication below cannot overflow.
            // Leading zeros count towards the limit.
            if (++digits > 18)
                return Fast::Other;
            m = m * 10 + (c - '0');
            if (point)
                ++fraction;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return Fast::Other;
        }
    }
    // A lone sign or point gets here without a digit and is not taken for zero.
    if (digits == 0)
        return Fast::Other;
    // The value is mantissa / 10^decimals: "-12.50" gives -1250 and 2, while "7." gives 7 and 0.
    mantissa = negative ? -m : m;
    decimals = fraction;
    return Fast::Ok;
}

// INT32_MIN is left out because it is kNull32: stored as a value, it would read back as NULL.
bool fitsInt32(std::int64_t v)
{
    return v > Column::kNull32 && v <= std::numeric_limits<std::int32_t>::max();
}

template <typename T> void put(LargeArray<T>& v, std::uint32_t row, T value)
{
    // Seldom taken, since makeRows or ensureRows usually sizes the array first; it covers records
    // that lie beyond the end of the copy.
    if (row >= v.size()) [[unlikely]]
        v.resize(std::size_t(row) + 1);
    v[row] = value;
}

// Converts the whole array, rows not decoded yet included, as those are overwritten later. The
// NULL sentinel has to be translated: copied as it is, it would turn into the ordinary number
// -2147483648.
void widenToInt64(Column& c)
{
    c.i64.resize(c.i32.size());
    for (std::size_t i = 0; i < c.i32.size(); ++i)
        c.i64[i] = c.i32[i] == Column::kNull32 ? Column::kNull64 : c.i32[i];
    c.i32 = {};
    c.storage = Column::Storage::Int64;
}

// Meant for the numeric storages only. Fixed32 goes straight to Real, its units divided by the
// power of ten: 1250 with two decimals becomes 12.5. Int32 passes through Int64 first, so that one
// loop serves both whole-number forms. NULL becomes NaN.
void widenToReal(Column& c)
{
    if (c.storage == Column::Storage::Fixed32) {
        c.real.resize(c.i32.size());
        for (std::size_t i = 0; i < c.i32.size(); ++i)
            c.real[i] = c.i32[i] == Column::kNull32 ? std::numeric_limits<double>::quiet_NaN()
                                                    : Column::fixedValue(c.i32[i], c.decimals);
        c.i32 = {};
        c.storage = Column::Storage::Real;
        return;
    }
    if (c.storage == Column::Storage::Int32)
        widenToInt64(c);
    c.real.resize(c.i64.size());
    for (std::size_t i = 0; i < c.i64.size(); ++i)
        c.real[i] = c.i64[i] == Column::kNull64 ? std::numeric_limits<double>::quiet_NaN() : double(c.i64[i]);
    c.i64 = {};
    c.storage = Column::Storage::Real;
}

// Stores into whatever the column is by now. The first value beyond int32, such as 3000000000,
// widens the column, and later values, small ones too, then go to i64. Fixed32 is not handled
// here, so such a column must be widened to Real before the call.
void putInteger(Column& c, std::uint32_t row, std::optional<std::int64_t> v)
{
    if (c.storage == Column::Storage::Real) {
        put(c.real, row, v ? double(*v) : std::numeric_limits<double>::quiet_NaN());
        return;
    }
    if (c.storage == Column::Storage::Int32) {
        if (!v) {
            put(c.i32, row, Column::kNull32);
            return;
        }
        if (fitsInt32(*v)) {
            put(c.i32, row, std::int32_t(*v));
            return;
        }
        widenToInt64(c);
    }
    put(c.i64, row, v ? *v : Column::kNull64);
}

// A single value that needs a double turns the whole column into Real, and nothing here narrows it
// again short of a fresh load.
void putReal(Column& c, std::uint32_t row, std::optional<double> v)
{
    if (c.storage != Column::Storage::Real)
        widenToReal(c);
    put(c.real, row, v ? *v : std::numeric_limits<double>::quiet_NaN());
}

void putText(Column& c, std::uint32_t row, const char* data, std::size_t size, bool null)
{
    // The length alone marks NULL; the offset of 0 is a filler. An empty text that is not NULL has
    // length 0 instead.
    if (null) {
        put(c.offset, row, std::uint64_t(0));
        put(c.length, row, Column::kNullLength);
        return;
    }
    // The offset is the arena's size before the bytes are appended, so it must be taken first.
    // Writing a row a second time appends again and leaves the earlier bytes in the arena.
    put(c.offset, row, std::uint64_t(c.arena.size()));
    put(c.length, row, std::uint32_t(size));
    c.arena.insert(c.arena.end(), data, data + size);
}

// Takes what the table library decoded: byte arrays go in unchanged, date-times in a fixed form
// that sorts in time order, and the rest as UTF-8 of their string form.
void putVariantText(Column& c, std::uint32_t row, const QVariant& v)
{
    if (v.isNull()) {
        putText(c, row, nullptr, 0, true);
        return;
    }
    QByteArray bytes;
    if (v.typeId() == QMetaType::QByteArray)
        bytes = v.toByteArray();
    else if (v.typeId() == QMetaType::QDateTime)
        bytes = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    else
        bytes = v.toString().toUtf8();
    putText(c, row, bytes.constData(), std::size_t(bytes.size()), false);
}

// Every row at once: growing by doubling would leave up to half of the room unused, and
// growing by one row at a time costs a call per value.
void makeRows(Column& c, std::uint32_t rows)
{
    switch (c.storage) {
    case Column::Storage::Int32:
    case Column::Storage::Date:
    case Column::Storage::Fixed32:
        c.i32.resize(rows);
        break;
    case Column::Storage::Int64:
        c.i64.resize(rows);
        break;
    case Column::Storage::Real:
        c.real.resize(rows);
        break;
    case Column::Storage::Logical:
        c.logical.resize(rows);
        break;
    case Column::Storage::Text:
        c.offset.resize(rows);
        c.length.resize(rows);
        break;
    }
}

// Room for `rows` values at least; those beyond the old end are unset.
void ensureRows(Column& c, std::uint32_t rows)
{
    // Measures the array that the current storage uses. For Text the length array speaks for the
    // offsets too, as makeRows sizes both together.
    const std::size_t have = c.storage == Column::Storage::Int64 ? c.i64.size()
        : c.storage == Column::Storage::Real                     ? c.real.size()
        : c.storage == Column::Storage::Logical                  ? c.logical.size()
        : c.storage == Column::Storage::Text                     ? c.length.size()
                                                                 : c.i32.size();
    if (have < rows)
        makeRows(c, rows);
}

} // namespace

// Keeps the table of one code page, built on first use. Asking for another page replaces it, so a
// returned reference holds only until then.
const CopyLoader::Utf8Table& CopyLoader::utf8Table(int codePage) const
{
    if (!m_utf8 || m_utf8->codePage != codePage) {
        auto table = std::make_unique<Utf8Table>();
        table->codePage = codePage;
        const dbase::detail::CodePage& cp = dbase::detail::CodePage::get(codePage);
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QByteArray text = cp.decode(&byte, 1).toUtf8();
            Utf8Table::Sequence& seq = table->bytes[std::size_t(b)];
            // Three bytes are enough for any character of the Basic Multilingual Plane in UTF-8;
            // the limit keeps the copy within Sequence::data.
            seq.size = std::uint8_t(std::min<qsizetype>(text.size(), 3));
            std::memcpy(seq.data, text.constData(), seq.size);
        }
        m_utf8 = std::move(table);
    }
    return *m_utf8;
}

// The error-code overloads are used so that a missing or unreadable file gives nullopt rather than
// an exception.
std::optional<FileStamp> stampOf(const QString& path)
{
    const std::filesystem::path p(path.toStdU16String());
    std::error_code error;
    FileStamp stamp;
    stamp.size = std::filesystem::file_size(p, error);
    if (error)
        return std::nullopt;
    stamp.modified = std::filesystem::last_write_time(p, error);
    if (error)
        return std::nullopt;
    return stamp;
}

// The margin lies above the coarsest tick named below: a file written 2.4 seconds ago is still
// recent, one written 3 seconds ago is not. A modification time in the future counts as recent
// too.
bool isRecent(const FileStamp& stamp)
{
    // Modification times move in ticks (a few milliseconds on Linux, two seconds on FAT).
    constexpr auto kTick = std::chrono::milliseconds(2500);
    return stamp.modified + kTick > std::filesystem::file_time_type::clock::now();
}

bool Column::isNull(std::uint32_t row) const
{
    switch (storage) {
    case Storage::Int32:
    case Storage::Date:
    case Storage::Fixed32:
        return i32[row] == kNull32;
    case Storage::Int64:
        return i64[row] == kNull64;
    case Storage::Real:
        return std::isnan(real[row]);
    case Storage::Logical:
        return logical[row] < 0;
    case Storage::Text:
        return length[row] == kNullLength;
    }
    return true;
}

// False means more than NULL: Real, Fixed32, Logical and Text columns give false for every row.
// Dates come out as their yyyymmdd number.
bool Column::integerAt(std::uint32_t row, std::int64_t& out) const
{
    switch (storage) {
    case Storage::Int32:
    case Storage::Date:
        if (i32[row] == kNull32)
            return false;
        out = i32[row];
        return true;
    case Storage::Int64:
        if (i64[row] == kNull64)
            return false;
        out = i64[row];
        return true;
    default:
        return false;
    }
}

// Drops the values and resets `loaded`, but keeps the storage kind and the decimals. A caller that
// fills the column again must set `loaded` itself.
void Column::clear()
{
    const Storage kept = storage;
    const int keptDecimals = decimals;
    *this = Column();
    storage = kept;
    decimals = keptDecimals;
}
// Keeps a reference to `values`, so the vector must outlive the set, and it must be sorted, as its
// front and back are taken for the lowest and highest value.
ValueSet::ValueSet(const std::vector<std::int64_t>& values)
    : m_values(values)
    , m_lowest(values.empty() ? 0 : values.front())
{
    const std::uint64_t span = values.empty() ? 0 : std::uint64_t(values.back() - m_lowest);
    // Between 256 and 65536 flags. For 1000 and 1005 the span is 5 and there are 256 flags: 1005
    // is found at place 5, while 1300 falls at 300, past the flags, and is refused without a
    // search. For 0 and 100000 the flags end at 65535, so m_beyondFlags turns on the binary search
    // for the rest.
    m_flags.assign(std::size_t(std::clamp<std::uint64_t>(span + 1, 256, 1u << 16)), 0);
    m_beyondFlags = span >= m_flags.size();
    for (const std::int64_t v : values)
        if (std::uint64_t(v - m_lowest) < m_flags.size())
            m_flags[std::size_t(v - m_lowest)] = 1;
}

CopyLoader::CopyLoader(const std::vector<dbase::Field>& fields)
    : m_fields(fields)
{
}

// Gives the storage a column starts with; decoding may widen it later. Code that loads a column
// afresh sets this kind again before making its rows.
Column::Storage CopyLoader::storageOf(const dbase::Field& field)
{
    if (isIntegerField(field))
        return Column::Storage::Int32;
    switch (field.type) {
    case 'N':
    case 'F':
        // Column::fixedValue has powers of ten up to 1e9, hence the limit of nine decimals. An N
        // or F field that is not an integer field and has no decimals is kept as Real.
        return field.decimals > 0 && field.decimals <= 9 ? Column::Storage::Fixed32 : Column::Storage::Real;
    case 'O':
        return Column::Storage::Real;
    case 'B':
        return field.length == 8 ? Column::Storage::Real : Column::Storage::Text;
    case 'D':
        return Column::Storage::Date;
    case 'L':
        return Column::Storage::Logical;
    default:
        return Column::Storage::Text;
    }
}

namespace {

// The common forms of a Fixed32 value; false when the column must widen to Real for it.
bool decodeFixed32(const dbase::Field& f, Column& c, const char* p, const char* end, std::uint32_t row)
{
    std::int64_t mantissa = 0;
    int decimals = 0;
    const Fast fast = f.type == 'N' || f.type == 'F' ? parseFixed(p, end, mantissa, decimals) : Fast::Other;
    if (fast == Fast::Blank) {
        put(c.i32, row, Column::kNull32);
        return true;
    }
    // The int32 test comes before the scaling, so the product stays below about 2.2e18 and cannot
    // overflow int64. With more decimals than the column's, the value has no exact count of units
    // and is refused.
    if (fast == Fast::Ok && decimals <= c.decimals && fitsInt32(mantissa) && fitsInt32(-mantissa)) {
        // Brings the value to the column's decimals: "3.5" in a column of two decimals is 35 with
        // one decimal, so 35 * 10 = 350 units.
        const std::int64_t units = mantissa * std::int64_t(kPow10[c.decimals - decimals]);
        if (fitsInt32(units)) {
            put(c.i32, row, std::int32_t(units));
            return true;
        }
    }
    return false;
}

// Picks the NULL of the current storage without widening: a NULL must not turn a whole-number
// column into Real, as putReal would.
void putNumber(Column& c, std::uint32_t row, std::nullopt_t)
{
    if (c.storage == Column::Storage::Real)
        putReal(c, row, std::nullopt);
    else
        putInteger(c, row, std::nullopt);
}

// The common forms of N and F fields without the table library; false when it must decode them.
bool decodeFastNumber(Column& c, const char* p, const char* end, std::uint32_t row)
{
    std::int64_t mantissa = 0;
    int decimals = 0;
    const Fast fast = parseFixed(p, end, mantissa, decimals);
    if (fast == Fast::Blank) {
        putNumber(c, row, std::nullopt);
        return true;
    }
    if (fast != Fast::Ok)
        return false;
    if (c.storage != Column::Storage::Real && decimals == 0) {
        putInteger(c, row, mantissa); // the common case, without a division
        return true;
    }
    if (c.storage != Column::Storage::Real) {
        const std::int64_t scale = std::int64_t(kPow10[decimals]);
        // A whole number written with decimals stays whole: "12.00" is 1200 with scale 100 and
        // gives 12. "12.50" leaves a remainder of 50, so the library decodes it and the column may
        // widen to Real.
        if (mantissa % scale == 0) {
            putInteger(c, row, mantissa / scale);
            return true;
        }
    } else if (decimals <= 22 && (mantissa < (std::int64_t(1) << 53) && mantissa > -(std::int64_t(1) << 53))) {
        // Both exact in a double, so one division rounds correctly, as strtod would.
        putReal(c, row, double(mantissa) / kPow10[decimals]);
        return true;
    }
    return false;
}

// `raw` is the start of the record, which the table library needs, while `p` and `end` bound the
// field's own bytes. Types other than N and F go to the library at once.
void decodeNumber(const dbase::Table& table, const dbase::Field& f, Column& c, int field, const char* raw,
    const char* p, const char* end, std::uint32_t row)
{
    if ((f.type == 'N' || f.type == 'F') && decodeFastNumber(c, p, end, row))
        return;
    const QVariant v = table.decode(field, raw);
    if (v.isNull()) {
        putNumber(c, row, std::nullopt);
    } else if (v.typeId() == QMetaType::LongLong && c.storage != Column::Storage::Real) {
        putInteger(c, row, v.toLongLong());
    } else {
        // Reached by values that are not whole numbers and by every value of a Real column. A
        // value that does not convert to a number is stored as NULL.
        bool ok = false;
        const double d = v.toDouble(&ok);
        putReal(c, row, ok ? std::optional<double>(d) : std::nullopt);
    }
}

void decodeDate(const dbase::Table& table, Column& c, int field, const char* raw, const char* p, const char* end,
    std::uint32_t row)
{
    bool digits = true;
    bool blank = true;
    for (const char* q = p; q < p + 8 && q < end; ++q) {
        digits = digits && *q >= '0' && *q <= '9';
        // Zeros count as blank, so "00000000" is a NULL date and not an error.
        blank = blank && (*q == ' ' || *q == '\0' || *q == '0');
    }
    if (blank) {
        put(c.i32, row, Column::kNull32);
        return;
    }
    if (digits && end - p >= 8) {
        auto num = [&](int from, int count) {
            int v = 0;
            for (int i = from; i < from + count; ++i)
                v = v * 10 + (p[i] - '0');
            return v;
        };
        const int y = num(0, 4), m = num(4, 2), d = num(6, 2);
        // The calendar is checked too: "20240229" is stored as 20240229, while "20230229" goes on
        // to the table library.
        if (QDate::isValid(y, m, d)) {
            put(c.i32, row, y * 10000 + m * 100 + d);
            return;
        }
    }
    const QVariant v = table.decode(field, raw); // a damaged date raises the library's error
    const QDate date = v.toDate();
    put(c.i32, row, date.isValid() ? date.year() * 10000 + date.month() * 100 + date.day() : Column::kNull32);
}

// Decides by the field's first byte alone and stores 1, 0 or -1 for NULL. A blank or a question
// mark means not known, hence NULL and not false.
void decodeLogical(const dbase::Table& table, Column& c, int field, const char* raw, const char* p, std::uint32_t row)
{
    switch (*p) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        put(c.logical, row, std::int8_t(1));
        return;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        put(c.logical, row, std::int8_t(0));
        return;
    case ' ':
    case '?':
    case '\0':
        put(c.logical, row, std::int8_t(-1));
        return;
    default: {
        const QVariant v = table.decode(field, raw);
        put(c.logical, row, std::int8_t(v.isNull() ? -1 : v.toBool() ? 1 : 0));
        return;
    }
    }
}

// A character field of ASCII, or of a code page through its UTF-8 table (fetched only when a byte
// needs it); false when the value is too long for the buffer and is left to the table library.
template <typename Utf8Of>
bool decodeCharacters(Column& c, const char* p, const char* end, std::uint32_t row, Utf8Of&& utf8Of)
{
    // Only the end is trimmed; leading blanks belong to the value. A field of blanks alone becomes
    // NULL, not an empty text.
    while (end > p && (end[-1] == ' ' || end[-1] == '\0'))
        --end;
    if (end == p) {
        putText(c, row, nullptr, 0, true);
        return true;
    }
    bool ascii = true;
    for (const char* q = p; q < end && ascii; ++q)
        ascii = static_cast<unsigned char>(*q) < 0x80;
    if (ascii) {
        putText(c, row, p, std::size_t(end - p), false);
        return true;
    }
    const CopyLoader::Utf8Table& utf8 = utf8Of();
    char buffer[1024];
    // Each byte may become three, so the buffer is enough for 341 bytes (1023); from 342 on the
    // table library decodes the value. Checking here keeps the copy loop free of bounds tests.
    if (std::size_t(end - p) * 3 > sizeof buffer)
        return false;
    std::size_t n = 0;
    for (const char* q = p; q < end; ++q) {
        const CopyLoader::Utf8Table::Sequence& seq = utf8.bytes[static_cast<unsigned char>(*q)];
        std::memcpy(buffer + n, seq.data, seq.size);
        n += seq.size;
    }
    putText(c, row, buffer, n, false);
    return true;
}

} // namespace

// Reads one field of one record in whatever storage the column has now. It is the general way that
// the chunk loops fall back on, and it may change c.storage and empty c.i32.
void CopyLoader::decodeInto(const dbase::Table& table, Column& c, int field, const char* raw, std::uint32_t row) const
{
    const dbase::Field& f = m_fields[std::size_t(field)];
    const char* p = raw + f.offset;
    const char* end = p + f.length;
    switch (c.storage) {
    case Column::Storage::Fixed32:
        if (decodeFixed32(f, c, p, end, row))
            return;
        // Must come before decodeNumber, whose helpers know only Int32, Int64 and Real. The rows
        // already read are converted along with it.
        widenToReal(c); // and read as a Real column from now on
        [[fallthrough]];
    case Column::Storage::Int32:
    case Column::Storage::Int64:
    case Column::Storage::Real:
        decodeNumber(table, f, c, field, raw, p, end, row);
        return;
    case Column::Storage::Date:
        decodeDate(table, c, field, raw, p, end, row);
        return;
    case Column::Storage::Logical:
        decodeLogical(table, c, field, raw, p, row);
        return;
    case Column::Storage::Text:
        if (f.type == 'C' && decodeCharacters(c, p, end, row, [&]() -> const Utf8Table& {
                return utf8Table(table.codePage());
            }))
            return;
        // Serves the non-character fields kept as Text, and character values too long for the
        // buffer of decodeCharacters.
        putVariantText(c, row, table.decode(field, raw));
        return;
    }
}


// Has a tight loop for N and F columns held as int32 and leaves the other columns to decodeInto.
// `k` is shared by both loops, so the second one takes over at the record where the first stopped.
void CopyLoader::decodeColumn(const dbase::Table& table, Column& c, int field, const char* buffer,
    std::uint32_t first, std::uint32_t count) const
{
    const dbase::Field& f = m_fields[std::size_t(field)];
    const std::size_t recordLength = table.header().recordLength;
    const bool numeric = f.type == 'N' || f.type == 'F';
    std::uint32_t k = 0;
    if (numeric && (c.storage == Column::Storage::Int32 || c.storage == Column::Storage::Fixed32)) {
        // Sized for the whole chunk beforehand, since the loop writes through `out` without a
        // bounds check.
        if (c.i32.size() < std::size_t(first) + count)
            c.i32.resize(std::size_t(first) + count);
        std::int32_t* out = c.i32.data() + first;
        const bool whole = c.storage == Column::Storage::Int32;
        const int decimals = whole ? 0 : c.decimals;
        // The table of repeated values pays where values repeat; where the first records of the
        // chunk show they seldom do (amounts, an odometer), the rest is read without it.
        constexpr std::uint32_t kProbe = 256;
        bool repeats = RepeatedNumbers::fits(f.length);
        std::uint32_t misses = 0;
        RepeatedNumbers repeated;
        repeated.reset(Column::kNull32);
        for (; k < count; ++k) {
            const char* p = buffer + std::size_t(k) * recordLength + f.offset;
            RepeatedNumbers::Slot* slot = nullptr;
            std::uint64_t head = 0, tail = 0;
            if (repeats) {
                slot = &repeated.slotOf(p, f.length, head, tail);
                if (slot->head == head && slot->tail == tail) {
                    out[k] = slot->value;
                    continue;
                }
                ++misses;
                // Misses are counted from the start of the chunk and on past the probe: from
                // record 256 on, the first miss that finds the count at 129 or more ends the
                // lookups. A chunk of few distinct values never gets there.
                if (k >= kProbe && misses * 2 > kProbe) {
                    repeats = false;
                    slot = nullptr;
                }
            }
            std::int64_t v = 0;
            const Parsed parsed = parseAlignedUnits(p, f.length, f.decimals, decimals, f.offset, v)
                ? Parsed::Value
                : parseUnits(p, p + f.length, decimals, v);
            if (parsed == Parsed::Blank || (parsed == Parsed::Value && fitsInt32(v))) {
                out[k] = parsed == Parsed::Blank ? Column::kNull32 : std::int32_t(v);
                // Only values that fitted are remembered, so a hit can be copied into the int32
                // array without another range test.
                if (slot)
                    *slot = {head, tail, out[k]};
            } else {
                // The general reading, which may widen the column: the rest of the chunk follows it.
                decodeInto(table, c, field, buffer + std::size_t(k) * recordLength, first + k);
                // After widening, the int32 array is empty and `out` points nowhere. This record
                // is already stored, so `k` moves past it before the general loop goes on.
                if (c.storage != (whole ? Column::Storage::Int32 : Column::Storage::Fixed32)) {
                    ++k;
                    break;
                }
                out = c.i32.data() + first; // the array itself is unchanged, read again all the same
            }
        }
    }
    for (; k < count; ++k)
        decodeInto(table, c, field, buffer + std::size_t(k) * recordLength, first + k);
}

void CopyLoader::readRecords(const dbase::Table& table, TableCopy& copy, std::uint32_t first, std::uint32_t count) const
{
    const std::size_t recordLength = table.header().recordLength;
    // 64 KiB of records at a time, not zeroed: the chunk stays in the processor's cache while each
    // column is read from it.
    const std::uint32_t chunk = std::uint32_t(((1u << 16) + recordLength - 1) / std::max<std::size_t>(recordLength, 1));
    LargeArray<char> buffer(std::size_t(std::min(chunk, std::max(count, 1u))) * recordLength);
    std::vector<int> wanted;
    for (std::size_t i = 0; i < copy.columns.size(); ++i)
        if (copy.columns[i].loaded)
            wanted.push_back(int(i));
    for (std::uint32_t at = first; at < first + count;) {
        const std::uint32_t n = std::min(chunk, first + count - at);
        table.readRaw(at, n, buffer.data());
        for (std::uint32_t k = 0; k < n; ++k) {
            // The first byte of a dBase record is its deletion mark, an asterisk when deleted.
            // While no record is deleted there are no flags to reset, so live records are skipped
            // without a call.
            const bool isDeleted = buffer[std::size_t(k) * recordLength] == '*';
            if (isDeleted || copy.deletedCount != 0)
                copy.setDeleted(at + k, isDeleted);
        }
        // Field by field over the chunk: each column's loop keeps to one kind of value.
        for (const int field : wanted)
            decodeColumn(table, copy.columns[std::size_t(field)], field, buffer.data(), at, n);
        // Has to follow the loop above, which decodes the key column that chooses the records.
        if (copy.partialColumns != 0)
            decodePartial(table, copy, buffer.data(), at, n);
        at += n;
    }
    copy.rowCount = std::max(copy.rowCount, first + count);
}

void CopyLoader::decodePartial(
    const dbase::Table& table, TableCopy& copy, const char* buffer, std::uint32_t first, std::uint32_t count) const
{
    const Column& key = copy.columns[std::size_t(copy.partialKey)];
    if (!key.loaded)
        return; // a pass that adds other columns: the partial ones are read already
    if (key.storage != Column::Storage::Int32) {
        copy.partialColumns = 0; // the key no longer tells the records apart: read whole when used
        return;
    }
    const ValueSet wanted(copy.partialValues);
    // Without a branch per record: which records are wanted is as good as random.
    std::vector<std::uint32_t> selected(count);
    std::size_t n = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        // Every number is written, but `n` moves on only for a wanted record, so the next one
        // overwrites an unwanted one. As n never exceeds k, the write stays within the vector.
        selected[n] = k;
        n += wanted.contains(key.i32[first + k]) ? 1 : 0;
    }
    selected.resize(n);
    const std::size_t recordLength = table.header().recordLength;
    for (std::size_t i = 0; i < copy.columns.size(); ++i) {
        if (!columnIncluded(copy.partialColumns, i))
            continue;
        Column& c = copy.columns[i];
        // Appended records may lie beyond the column's end, and the quick path below writes to i32
        // directly. Rows that are not selected keep no usable value.
        ensureRows(c, first + count);
        const dbase::Field& f = m_fields[i];
        for (const std::uint32_t k : selected) {
            const char* raw = buffer + std::size_t(k) * recordLength;
            // The usual layout read at once, as a whole chunk's is; anything else in general.
            const bool units = (f.type == 'N' || f.type == 'F')
                && (c.storage == Column::Storage::Int32 || c.storage == Column::Storage::Fixed32);
            std::int64_t v = 0;
            if (units
                && parseAlignedUnits(raw + f.offset, f.length, f.decimals,
                    c.storage == Column::Storage::Int32 ? 0 : c.decimals, f.offset, v)
                && fitsInt32(v))
                c.i32[first + k] = std::int32_t(v);
            else
                decodeInto(table, c, int(i), raw, first + k);
        }
    }
}

std::shared_ptr<TableCopy> CopyLoader::build(
    const QString& path, std::uint64_t columns, const PartialRead* partial) const
{
    auto copy = std::make_shared<TableCopy>();
    // Taken before the file is opened: if another program writes during the read, the copy carries
    // the older stamp and no longer matches the file.
    const std::optional<FileStamp> before = stampOf(path);
    const std::unique_ptr<dbase::Table> table = dbase::Table::open(path, dbase::OpenMode::Shared);
    const std::uint32_t count = table->recordCount();
    copy->columns.resize(m_fields.size());
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        Column& c = copy->columns[i];
        c.storage = storageOf(m_fields[i]);
        c.decimals = m_fields[i].decimals;
        c.loaded = columnIncluded(columns, i);
    }
    // Partial reading needs a large table, a valid key field that starts as Int32 and at least one
    // value. Otherwise the request is ignored and every asked column is read whole.
    if (partial && count >= kPartialRecords && partial->key >= 0 && std::size_t(partial->key) < m_fields.size()
        && copy->columns[std::size_t(partial->key)].storage == Column::Storage::Int32 && !partial->values.empty()) {
        // The key is loaded even if the statement did not ask for it, since decodePartial compares
        // its values.
        copy->columns[std::size_t(partial->key)].loaded = true;
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            Column& c = copy->columns[i];
            // Numbers with decimals (amounts, volumes, readings): what statements add up; whole
            // numbers are what other statements look records up by, read whole.
            const bool fractional = c.storage == Column::Storage::Fixed32 || c.storage == Column::Storage::Real;
            if (c.loaded && fractional && columnIncluded(partial->columns, i)) {
                c.loaded = false;
                copy->partialColumns |= std::uint64_t(1) << std::min<std::size_t>(i, 63);
            }
        }
        copy->partialKey = partial->key;
        copy->partialValues = partial->values;
    }
    // Partial columns get full length as well, so that a row number means the same in every
    // column.
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (copy->columns[i].loaded || columnIncluded(copy->partialColumns, i))
            makeRows(copy->columns[i], count);
    copy->rowCount = count; // the deletion flags, when a record is, are made for every record
    readRecords(*table, *copy, 0, count);
    copy->rowCount = count;
    if (before) {
        copy->stamp = *before;
        copy->racy = isRecent(*before);
    } else {
        copy->racy = true;
    }
    return copy;
}

bool CopyLoader::addColumns(const QString& path, TableCopy& copy, std::uint64_t columns) const
{
    std::vector<int> added;
    for (std::size_t i = 0; i < copy.columns.size(); ++i)
        if (columnIncluded(columns, i) && !copy.columns[i].loaded)
            added.push_back(int(i));
    if (added.empty())
        return true;
    const std::unique_ptr<dbase::Table> table = dbase::Table::open(path, dbase::OpenMode::Shared);
    // Compared after opening. A file whose stamp cannot be read gives nullopt, which is unequal
    // too, so the copy is then reported as out of date.
    if (table->recordCount() != copy.rowCount || stampOf(path) != std::optional<FileStamp>(copy.stamp))
        return false;
    // Read only the new columns: mark the others as not loaded for the pass.
    std::vector<bool> wasLoaded(copy.columns.size());
    for (std::size_t i = 0; i < copy.columns.size(); ++i) {
        wasLoaded[i] = copy.columns[i].loaded;
        // With the key column switched off as well, decodePartial returns at once and the partial
        // columns that remain keep their values.
        copy.columns[i].loaded = false;
    }
    for (const int i : added) {
        Column& c = copy.columns[std::size_t(i)];
        c.clear(); // a partial column's values are read again with the others
        copy.partialColumns &= ~(std::uint64_t(1) << std::min(i, 63));
        c.loaded = true;
        // Back to the starting kind, since an earlier partial read may have widened the column.
        c.storage = storageOf(m_fields[std::size_t(i)]);
        c.decimals = m_fields[std::size_t(i)].decimals;
        makeRows(c, copy.rowCount);
    }
    try {
        readRecords(*table, copy, 0, copy.rowCount);
    } catch (...) {
        // Restores the flags before passing the error on, so the copy stays usable with the
        // columns it had. The added ones are emptied and count as not loaded.
        for (std::size_t i = 0; i < copy.columns.size(); ++i)
            copy.columns[i].loaded = wasLoaded[i];
        for (const int i : added)
            copy.columns[std::size_t(i)].clear();
        throw;
    }
    for (std::size_t i = 0; i < copy.columns.size(); ++i)
        copy.columns[i].loaded = copy.columns[i].loaded || wasLoaded[i];
    return true;
}

} // namespace db::dbf
