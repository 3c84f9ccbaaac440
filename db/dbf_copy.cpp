/*
 * Keeps dBase tables in memory column by column and builds sorted indexes over them. Records are
 * read in blocks of raw bytes, and each wanted field is decoded into the typed array of its
 * column; a column whose values outgrow its storage is widened as a whole while loading goes on.
 * Indexes pack one or two Int32 columns into 64-bit keys, are made on demand from the rows not
 * deleted, and are patched or dropped when rows change. The file's size and modification time tie
 * a copy to the file, so columns can be added later only while both still match.
 */
#include "db/dbf_copy.h"

#include "db/value_text.h"
#include "dbase/code_pages.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace db::dbf {

namespace {

// Powers of ten up to 1e22 are exact in a double, which the single division in decodeInto relies
// on. parseFixed reports at most 18 decimals, so its results stay inside the table.
constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16,
    1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Blank stands for NULL, Ok for a parsed number, Other for text that the caller must hand to the
// table library.
enum class Fast { Blank, Ok, Other };

// The common form of N and F fields: blanks, an optional sign, digits, an optional point
// and digits, blanks. Anything else is left to the table library.
Fast parseFixed(const char* p, const char* end, std::int64_t& mantissa, int& decimals)
{
    while (p < end && *p == ' ')
        ++p;
    // NUL bytes are dropped at the end but not at the front, so a field of nothing but blanks and
    // NULs counts as blank only if it does not leave a NUL before a digit. For example " -12.50 "
    // gives mantissa -1250 with 2 decimals.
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
            // Eighteen digits stay below 10^18, so neither the accumulation nor the negation can
            // overflow 64 bits. Leading zeros count towards the limit too.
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
    // A lone sign or a lone point reaches this place without a digit and must not be taken for
    // zero.
    if (digits == 0)
        return Fast::Other;
    mantissa = negative ? -m : m;
    decimals = fraction;
    return Fast::Ok;
}

// The NULL marker itself is refused, since a real value equal to it would read back as NULL; such
// a value makes the column widen instead.
bool fitsInt32(std::int64_t v)
{
    return v > Column::kNull32 && v <= std::numeric_limits<std::int32_t>::max();
}

// Stores a value at a row, lengthening the array when the row lies past its end. That lets the
// same code fill arrays sized beforehand by makeRows and append records that came later.
template <typename T> void put(LargeArray<T>& v, std::uint32_t row, T value)
{
    if (row >= v.size()) [[unlikely]]
        v.resize(std::size_t(row) + 1);
    v[row] = value;
}

// The NULL marker differs between the two widths, so it has to be translated; a plain conversion
// would turn NULL into an ordinary large negative number.
void widenToInt64(Column& c)
{
    c.i64.resize(c.i32.size());
    for (std::size_t i = 0; i < c.i32.size(); ++i)
        c.i64[i] = c.i32[i] == Column::kNull32 ? Column::kNull64 : c.i32[i];
    c.i32 = {};
    c.storage = Column::Storage::Int64;
}

// Turns a Fixed32, Int32 or Int64 column into doubles, with NaN for NULL. Fixed32 units are scaled
// back by the column's decimals, while Int32 takes the detour over Int64 so that one loop serves
// both integer forms. Integers beyond 2^53 may be rounded here.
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

// Expects an Int32, Int64 or Real column and stores in the form it has at that moment. A value
// such as 3000000000 does not fit Int32, so the rows already stored are widened first and the
// value then goes into the Int64 array.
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

// The first real value converts the entire column, after which later rows find it Real already.
// There is no way back to integers, and index() refuses such a column.
void putReal(Column& c, std::uint32_t row, std::optional<double> v)
{
    if (c.storage != Column::Storage::Real)
        widenToReal(c);
    put(c.real, row, v ? *v : std::numeric_limits<double>::quiet_NaN());
}

// NULL is told from an empty text by its length marker, not by the offset. Text is appended to the
// arena, so writing a row again leaves its former bytes there unused and does not disturb the
// offsets of other rows.
void putText(Column& c, std::uint32_t row, const char* data, std::size_t size, bool null)
{
    if (null) {
        put(c.offset, row, std::uint64_t(0));
        put(c.length, row, Column::kNullLength);
        return;
    }
    put(c.offset, row, std::uint64_t(c.arena.size()));
    put(c.length, row, std::uint32_t(size));
    c.arena.insert(c.arena.end(), data, data + size);
}

void putVariantText(Column& c, std::uint32_t row, const QVariant& v)
{
    if (v.isNull()) {
        putText(c, row, nullptr, 0, true);
        return;
    }
    // Byte arrays are kept byte for byte, whereas date-times get one fixed year-first form, so
    // that comparing the texts compares the times.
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
    // The total size of the texts is not known beforehand, so room is made for the offsets and
    // lengths while the arena grows as rows are stored.
    case Column::Storage::Text:
        c.offset.resize(rows);
        c.length.resize(rows);
        break;
    }
}

// Bit i of the mask stands for column i, and column 63 and those after it share bit 63. Asking for
// column 70 therefore selects column 63 as well. The cap also keeps the shift below 64, beyond
// which it would be undefined.
bool included(std::uint64_t columns, std::size_t field)
{
    return (columns >> std::min<std::size_t>(field, 63)) & 1u;
}

// Sorts keys (and their rows alongside) with a stable LSD radix sort of 16-bit digits,
// skipping the digits that all keys share.
void radixSort(LargeArray<std::uint64_t>& keys, LargeArray<std::uint32_t>& rows)
{
    const std::size_t n = keys.size();
    // An empty array counts as sorted and leaves here, so keys[0] can be read further down.
    if (std::is_sorted(keys.begin(), keys.end()))
        return;
    // A log grows in date order: when the low halves are already in order, a stable sort by
    // the high halves alone is enough.
    bool lowSorted = true;
    for (std::size_t i = 1; i < n && lowSorted; ++i)
        lowSorted = std::uint32_t(keys[i - 1]) <= std::uint32_t(keys[i]);
    // Digits 0 and 1 make up the low 32 bits and digits 2 and 3 the high 32 bits, so starting at 2
    // skips the low half.
    const int firstDigit = lowSorted ? 2 : 0;
    // One pass counts all four digits. The counts do not depend on the order of the keys, so they
    // remain right after earlier passes have moved them.
    std::vector<std::uint32_t> counts(4 * 65536, 0);
    for (const std::uint64_t k : keys)
        for (int d = 0; d < 4; ++d)
            ++counts[std::size_t(d) * 65536 + ((k >> (16 * d)) & 0xFFFF)];
    LargeArray<std::uint64_t> keys2(n);
    LargeArray<std::uint32_t> rows2(n);
    for (int d = firstDigit; d < 4; ++d) {
        std::uint32_t* count = counts.data() + std::size_t(d) * 65536;
        // If the digit of the first key occurs n times, no other value of that digit exists and
        // the pass would move nothing.
        if (count[(keys[0] >> (16 * d)) & 0xFFFF] == n)
            continue; // every key has this digit
        // Turns counts into starting places: counts 2, 0, 3 become 0, 2, 2.
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < 65536; ++i) {
            const std::uint32_t c = count[i];
            count[i] = sum;
            sum += c;
        }
        // Going forward and advancing the place after each key keeps equal digits in their
        // previous order. Without that stability the order made by the lower digits would be lost.
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t at = count[(keys[i] >> (16 * d)) & 0xFFFF]++;
            keys2[at] = keys[i];
            rows2[at] = rows[i];
        }
        // Swapping after each pass leaves the result in the caller's arrays, however many passes
        // were skipped.
        keys.swap(keys2);
        rows.swap(rows2);
    }
}

} // namespace

// On Linux, blocks of 1 MiB and more are mapped directly, rounded up to 4096-byte pages and
// started on a 2 MiB boundary so that large pages can back them. Smaller blocks come from operator
// new. Either way failure raises bad_alloc, and the block must go back through freeLarge with the
// same byte count.
void* allocateLarge(std::size_t bytes)
{
#if defined(__linux__)
    constexpr std::size_t kLarge = std::size_t(1) << 20;
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    if (bytes >= kLarge) {
        const std::size_t length = (bytes + 4095) & ~std::size_t(4095);
        // Mapped with room to move the start to a large-page boundary; the rest is given back.
        void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
        // Rounds up to the next multiple of 2 MiB. A mapping that begins 1 MiB past such a
        // boundary gives back 1 MiB in front and 1 MiB behind; one that is aligned already gives
        // back 2 MiB behind.
        const std::uintptr_t aligned = (begin + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
        if (aligned > begin)
            ::munmap(mapped, aligned - begin);
        const std::uintptr_t end = begin + length + kHugePage;
        if (end > aligned + length)
            ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
        ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
        return reinterpret_cast<void*>(aligned);
    }
#endif
    return ::operator new(bytes);
}

// The size decides how the block was obtained and how long its mapping is, so it must be the size
// passed to allocateLarge. A different one could hand mapped memory to operator delete, or unmap
// the wrong length.
void freeLarge(void* p, std::size_t bytes) noexcept
{
#if defined(__linux__)
    if (bytes >= (std::size_t(1) << 20)) {
        ::munmap(p, (bytes + 4095) & ~std::size_t(4095));
        return;
    }
#endif
    ::operator delete(p);
}

// Builds the UTF-8 form of all 256 byte values on first use and keeps it for one code page at a
// time. Asking for another code page replaces the table, so a reference from an earlier call must
// not be used after that.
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
            // Three bytes hold any character of the Basic Multilingual Plane in UTF-8. decodeInto
            // counts on this bound when it checks its buffer.
            seq.size = std::uint8_t(std::min<qsizetype>(text.size(), 3));
            std::memcpy(seq.data, text.constData(), seq.size);
        }
        m_utf8 = std::move(table);
    }
    return *m_utf8;
}

// Returns nothing when either the size or the time cannot be read. The overloads taking an error
// code are used so that a missing file does not raise an exception here.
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

// A file written this recently could be written again within the same tick and, at equal size,
// keep the same stamp. An unchanged stamp then proves nothing, which build() records as racy. A
// modification time in the future counts as recent too.
bool isRecent(const FileStamp& stamp)
{
    // Modification times move in ticks (a few milliseconds on Linux, two seconds on FAT).
    constexpr auto kTick = std::chrono::milliseconds(2500);
    return stamp.modified + kTick > std::filesystem::file_time_type::clock::now();
}

// Every storage marks NULL inside its value array: a reserved integer, NaN, a negative logical or
// a reserved text length. The row must exist, as no range check is made.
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

// Dates come out as yyyymmdd numbers. Fixed32 is refused along with the non-integer forms, because
// its array holds scaled units: 12.34 with two decimals is stored as 1234.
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

// Empties the column but keeps its storage and decimals, so that it still describes how its field
// is held. The other members, the loaded flag among them, return to their defaults.
void Column::clear()
{
    const Storage kept = storage;
    const int keptDecimals = decimals;
    *this = Column();
    storage = kept;
    decimals = keptDecimals;
}

namespace {

// Room for an index of `entries` and the records a person adds afterwards, so that adding one
// does not copy the index.
std::size_t spareRoom(std::size_t entries)
{
    // For 6400 entries this gives 6400 + 100 + 16 = 6516 places.
    return entries + entries / 64 + 16;
}

// Fills an index of the live rows by a counting sort on the values of A, written straight into
// its arrays; rows of equal A stay in record order. False, with the index untouched, when A's
// values span too wide a range for a table of this size.
bool countingSort(const TableCopy& copy, const Column& ca, const Column* cb, Index& index)
{
    // Bucket 0 holds NULL, the lowest key; the values lo..hi follow it.
    std::int32_t lo = std::numeric_limits<std::int32_t>::max(), hi = Column::kNull32;
    std::size_t live = 0;
    for (std::uint32_t row = 0; row < copy.rowCount; ++row) {
        if (copy.isDeleted(row))
            continue;
        ++live;
        const std::int32_t v = ca.i32[row];
        if (v == Column::kNull32)
            continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // An empty index is a complete result, so the caller does not go on to the general sort.
    if (live == 0)
        return true;
    // If hi was never raised, every live value is NULL and no value buckets are needed. The
    // subtraction is done in 64 bits because lo and hi may lie at opposite ends of the 32-bit
    // range. Values from 20080101 to 20081231 give a range of 1131.
    const std::size_t range = hi == Column::kNull32 ? 0 : std::size_t(std::int64_t(hi) - lo) + 1;
    // The buckets may number about as many as the live rows, or 65536 for small tables; beyond
    // that, clearing and summing them would outweigh the gain.
    if (range > std::max<std::size_t>(live, 1u << 16))
        return false;
    auto bucket = [&](std::int32_t v) { return v == Column::kNull32 ? 0 : std::size_t(std::int64_t(v) - lo) + 1; };
    // Counts go one bucket higher than their own, so after summing next[b] is the first place of
    // bucket b. For the values 5, 7, 5 and NULL the buckets are 1, 3, 1 and 0, and the sums 0, 1,
    // 3, 3, 4 put NULL at place 0, the fives at 1 and 2, and the seven at 3.
    std::vector<std::uint32_t> next(range + 2, 0);
    for (std::uint32_t row = 0; row < copy.rowCount; ++row)
        if (!copy.isDeleted(row))
            ++next[bucket(ca.i32[row]) + 1];
    for (std::size_t i = 1; i < next.size(); ++i)
        next[i] += next[i - 1];
    // Reserving more than the following resize uses leaves the spare places for records inserted
    // later by updateInPlace.
    index.keys.reserve(spareRoom(live));
    index.rows.reserve(spareRoom(live));
    index.keys.resize(live);
    index.rows.resize(live);
    std::uint64_t* keys = index.keys.data();
    std::uint32_t* rows = index.rows.data();
    for (std::uint32_t row = 0; row < copy.rowCount; ++row) {
        if (copy.isDeleted(row))
            continue;
        const std::int32_t v = ca.i32[row];
        const std::uint32_t at = next[bucket(v)]++;
        // A fills the high half and B the low half, so one unsigned comparison orders by A and
        // then by B. Without B the low half is zero and rows of equal A have equal keys.
        keys[at] = std::uint64_t(biased(v)) << 32 | (cb ? biased(cb->i32[row]) : 0u);
        rows[at] = row;
    }
    if (!cb)
        return true;
    // Within each value of A, B in record order is mostly sorted already (a log grows in date
    // order): sort only the runs of equal A that are not.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> run;
    for (std::size_t begin = 0; begin < live;) {
        std::size_t end = begin + 1;
        bool sorted = true;
        while (end < live && keys[end] >> 32 == keys[begin] >> 32) {
            sorted = sorted && keys[end - 1] <= keys[end];
            ++end;
        }
        if (!sorted) {
            run.clear();
            for (std::size_t i = begin; i < end; ++i)
                run.emplace_back(keys[i], rows[i]);
            // Pairs compare by key and then by record number, so equal keys stay in record order
            // even though std::sort is not stable.
            std::sort(run.begin(), run.end());
            for (std::size_t i = begin; i < end; ++i) {
                keys[i] = run[i - begin].first;
                rows[i] = run[i - begin].second;
            }
        }
        begin = end;
    }
    return true;
}

} // namespace

// Gives the index on column a, or on a and then b, building it if there is none yet; b is -1 for a
// alone. The result is null when a column is not loaded or is not held as Int32, which includes
// columns widened while loading. A returned index is shared, so it stays valid after the table
// drops or replaces its own reference.
std::shared_ptr<const Index> TableCopy::index(int a, int b, bool anyB)
{
    const auto key = std::make_pair(a, b);
    const auto found = indexes.find(key);
    if (found != indexes.end())
        return found->second;
    // The caller needs the order by a and accepts any second column, so an existing index that
    // begins with a spares building another.
    if (anyB) {
        // Ordered by (a, -1) first, then by a with each other column.
        const auto over = indexes.lower_bound(key);
        if (over != indexes.end() && over->first.first == a)
            return over->second;
    }
    const Column& ca = columns[std::size_t(a)];
    if (!ca.loaded || ca.storage != Column::Storage::Int32)
        return nullptr;
    const Column* cb = nullptr;
    if (b >= 0) {
        cb = &columns[std::size_t(b)];
        if (!cb->loaded || cb->storage != Column::Storage::Int32)
            return nullptr;
    }
    // Replaced by the new one: given back before it is built, unless a cursor still reads it.
    if (b >= 0)
        indexes.erase(std::make_pair(a, -1));
    auto index = std::make_shared<Index>();
    index->a = a;
    index->b = b;
    // Records from this number on are not in the index; updateInPlace uses it to recognise new
    // records without searching.
    index->newRows = rowCount;
    if (!countingSort(*this, ca, cb, *index)) {
        // The values of a are spread too widely for counting. Rows are listed in record order and
        // the radix sort is stable, so equal keys end up in the same order as countingSort would
        // leave them.
        const std::size_t n = rowCount - deletedCount;
        index->keys.reserve(spareRoom(n));
        index->rows.reserve(spareRoom(n));
        for (std::uint32_t row = 0; row < rowCount; ++row) {
            if (isDeleted(row))
                continue;
            const std::uint64_t high = biased(ca.i32[row]);
            const std::uint64_t low = cb ? biased(cb->i32[row]) : 0;
            index->keys.push_back(high << 32 | low);
            index->rows.push_back(row);
        }
        radixSort(index->keys, index->rows);
    }
    indexes.emplace(key, index);
    return index;
}

namespace {

// The few `rows` (ascending) take their present keys in an index that nothing else reads: each
// entry moves from its old place to its new one, shifting only the entries between the two, and
// a row that has none (a new record) is inserted. No more than the entries between the old and
// the new place move, so saving one record costs little more than finding it.
void updateInPlace(const TableCopy& copy, Index& index, const std::vector<std::uint32_t>& rows)
{
    // The columns must already hold the new values, while the index still holds the old keys. A
    // row's old key is therefore unknown here, and its place has to be found by record number.
    const Column& ca = copy.columns[std::size_t(index.a)];
    const Column* cb = index.b >= 0 ? &copy.columns[std::size_t(index.b)] : nullptr;
    auto keyOf = [&](std::uint32_t row) {
        return std::uint64_t(biased(ca.i32[row])) << 32 | (cb ? biased(cb->i32[row]) : 0u);
    };
    std::vector<std::size_t> at(rows.size(), SIZE_MAX); // each row's place, SIZE_MAX: none
    const std::size_t n = index.rows.size();
    // The rows ascend, so if the first one is new the others are too. The list must not be empty,
    // which updateIndexes ensures.
    if (rows.front() >= index.newRows) {
        // Only new records: nothing to look for.
    } else if (rows.size() == 1) {
        const auto found = std::find(index.rows.begin(), index.rows.end(), rows[0]);
        if (found != index.rows.end())
            at[0] = std::size_t(found - index.rows.begin());
    } else {
        // With several rows, one pass over the index looks each entry up in the short sorted list,
        // instead of one pass per row.
        for (std::size_t p = 0; p < n; ++p) {
            const auto r = std::lower_bound(rows.begin(), rows.end(), index.rows[p]);
            if (r != rows.end() && *r == index.rows[p])
                at[std::size_t(r - rows.begin())] = p;
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::uint32_t row = rows[i];
        const std::uint64_t key = keyOf(row);
        std::size_t from = at[i];
        if (from == SIZE_MAX) {
            // A deleted row without a place stays out. One that already has a place keeps it and
            // is treated like the others, so an index can hold deleted rows.
            if (copy.isDeleted(row))
                continue;
            // A new record is first put at the end and then moved like a changed one, so a single
            // piece of code handles both.
            index.keys.push_back(key);
            index.rows.push_back(row);
            from = index.rows.size() - 1;
        } else if (index.keys[from] == key) {
            continue;
        }
        // The place among the others, ordered by key and then by record number.
        auto before
            = [&](std::size_t p) { return index.keys[p] < key || (index.keys[p] == key && index.rows[p] < row); };
        // Rows still waiting for their turn keep their old keys in the index, so apart from this
        // row the array is in order and can be searched by halving. If neither neighbour is out of
        // order, the row stays where it is.
        std::size_t to = from;
        if (from > 0 && !before(from - 1)) {
            std::size_t lo = 0, hi = from; // the first place not before the row
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                if (before(mid))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            to = lo;
        } else if (from + 1 < index.rows.size() && before(from + 1)) {
            std::size_t lo = from + 1, hi = index.rows.size(); // the last place before the row
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                if (before(mid))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            // The search finds the first place not before the row, and taking the row out shifts
            // that place down by one. With keys 10, 20, 30, 40, changing the 20 to 35 gives lo = 3
            // and to = 2, hence 10, 30, 35, 40.
            to = lo - 1;
        }
        auto keys = index.keys.begin();
        auto places = index.rows.begin();
        // The ranges overlap by all but one entry, so shifting up must start from the back and
        // shifting down from the front; otherwise entries would be overwritten before they are
        // moved.
        if (to < from) {
            std::move_backward(keys + std::ptrdiff_t(to), keys + std::ptrdiff_t(from), keys + std::ptrdiff_t(from) + 1);
            std::move_backward(
                places + std::ptrdiff_t(to), places + std::ptrdiff_t(from), places + std::ptrdiff_t(from) + 1);
        } else if (to > from) {
            std::move(keys + std::ptrdiff_t(from) + 1, keys + std::ptrdiff_t(to) + 1, keys + std::ptrdiff_t(from));
            std::move(
                places + std::ptrdiff_t(from) + 1, places + std::ptrdiff_t(to) + 1, places + std::ptrdiff_t(from));
        }
        index.keys[to] = key;
        index.rows[to] = row;
        // Places found before this move have shifted with it.
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            if (at[j] == SIZE_MAX)
                continue;
            // Moving an entry from place 1 to 2 pulls the one at 2 down to 1, so a later row
            // remembered at 2 must now be looked for at 1. Moves towards the front push the places
            // between up by one.
            if (to < from && at[j] >= to && at[j] < from)
                ++at[j];
            else if (to > from && at[j] > from && at[j] <= to)
                --at[j];
        }
    }
    // Without this, the records just added would be taken for new ones next time and entered
    // twice.
    index.newRows = std::max(index.newRows, copy.rowCount);
}

} // namespace

// Brings the indexes in line with changed or added rows. The rows must ascend, since they are
// searched by halving, and the columns must already hold their new values. Depending on the number
// of rows and on who else holds the index, it is patched in place, merged into a new one, or
// dropped.
void TableCopy::updateIndexes(const std::vector<std::uint32_t>& rows, std::uint64_t changedColumns, bool added)
{
    if (rows.empty())
        return;
    for (auto it = indexes.begin(); it != indexes.end();) {
        const Index& old = *it->second;
        // An index whose columns did not change is still right, unless records were added: those
        // belong in every index.
        if (!added && !included(changedColumns, std::size_t(old.a))
            && (old.b < 0 || !included(changedColumns, std::size_t(old.b)))) {
            ++it;
            continue;
        }
        const Column& ca = columns[std::size_t(old.a)];
        const Column* cb = old.b >= 0 ? &columns[std::size_t(old.b)] : nullptr;
        // Many rows: sorting afresh on next use costs no more than merging.
        if (ca.storage != Column::Storage::Int32 || (cb && cb->storage != Column::Storage::Int32)
            || rows.size() > old.rows.size() / 16 + 16) {
            // With 1600 entries the limit is 116 rows. A dropped index is built again when index()
            // is next asked for it; if a column has been widened, index() returns null instead.
            it = indexes.erase(it);
            continue;
        }
        constexpr std::size_t kInPlace = 64;
        // A use count of one means that the table alone holds the index, so it may change under
        // nobody's feet. Otherwise a reader may be in the middle of it, and the merge below leaves
        // the old arrays untouched.
        if (it->second.use_count() == 1 && rows.size() <= kInPlace) {
            updateInPlace(*this, *it->second, rows);
            ++it;
            continue;
        }
        std::vector<std::pair<std::uint64_t, std::uint32_t>> entries; // the rows' present keys
        entries.reserve(rows.size());
        for (const std::uint32_t row : rows) {
            if (isDeleted(row))
                continue;
            const std::uint64_t high = biased(ca.i32[row]);
            const std::uint64_t low = cb ? biased(cb->i32[row]) : 0;
            entries.emplace_back(high << 32 | low, row);
        }
        std::sort(entries.begin(), entries.end());
        // Entries stay ordered by key, then by record number.
        auto index = std::make_shared<Index>();
        index->a = old.a;
        index->b = old.b;
        index->newRows = rowCount;
        index->keys.reserve(old.keys.size() + entries.size());
        index->rows.reserve(old.keys.size() + entries.size());
        auto next = entries.begin();
        // Merges two sorted sequences: old entries of the changed rows are left out, and their
        // present keys are woven in where they belong. Deleted rows are missing from both and so
        // disappear.
        for (std::size_t i = 0; i < old.keys.size(); ++i) {
            if (std::binary_search(rows.begin(), rows.end(), old.rows[i]))
                continue;
            for (; next != entries.end() && *next < std::make_pair(old.keys[i], old.rows[i]); ++next) {
                index->keys.push_back(next->first);
                index->rows.push_back(next->second);
            }
            index->keys.push_back(old.keys[i]);
            index->rows.push_back(old.rows[i]);
        }
        for (; next != entries.end(); ++next) {
            index->keys.push_back(next->first);
            index->rows.push_back(next->second);
        }
        // Whoever holds the old index goes on reading it unchanged; the table gives out the new
        // one from here on. The reference named old must not be used after this line.
        it->second = std::move(index);
        ++it;
    }
}

CopyLoader::CopyLoader(const std::vector<dbase::Field>& fields)
    : m_fields(fields)
{
}

// Chooses the storage a column starts with; loading may widen it later, so code that reads a
// column must look at its own storage and not at this result.
Column::Storage CopyLoader::storageOf(const dbase::Field& field)
{
    if (isIntegerField(field))
        return Column::Storage::Int32;
    switch (field.type) {
    case 'N':
    case 'F':
        // Numbers with one to nine decimals start as 32-bit counts of their smallest unit, since
        // 10^9 still fits 32 bits. With two decimals that covers values up to about 21 million; a
        // larger one turns the column into Real.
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

// Decodes one field of a raw record into its column. Common forms are read straight from the bytes
// and the rest goes through table.decode, which is slower and may raise an error. The switch
// follows the column's present storage, not the field type, because an earlier row may have
// widened it.
void CopyLoader::decodeInto(const dbase::Table& table, Column& c, int field, const char* raw, std::uint32_t row) const
{
    const dbase::Field& f = m_fields[std::size_t(field)];
    const char* p = raw + f.offset;
    const char* end = p + f.length;
    switch (c.storage) {
    case Column::Storage::Fixed32: {
        std::int64_t mantissa = 0;
        int decimals = 0;
        const Fast fast = f.type == 'N' || f.type == 'F' ? parseFixed(p, end, mantissa, decimals) : Fast::Other;
        if (fast == Fast::Blank) {
            put(c.i32, row, Column::kNull32);
            return;
        }
        // Bounding the mantissa before multiplying keeps the product within 64 bits, as 2^31 times
        // 10^9 is about 2.1 * 10^18. With three decimals "1.5" has mantissa 15 and one decimal,
        // giving 15 * 100 = 1500 units.
        if (fast == Fast::Ok && decimals <= c.decimals && fitsInt32(mantissa) && fitsInt32(-mantissa)) {
            const std::int64_t units = mantissa * std::int64_t(kPow10[c.decimals - decimals]);
            if (fitsInt32(units)) {
                put(c.i32, row, std::int32_t(units));
                return;
            }
        }
        widenToReal(c); // and read as a Real column from now on
        [[fallthrough]];
    }
    case Column::Storage::Int32:
    case Column::Storage::Int64:
    case Column::Storage::Real: {
        if (f.type == 'N' || f.type == 'F') {
            std::int64_t mantissa = 0;
            int decimals = 0;
            const Fast fast = parseFixed(p, end, mantissa, decimals);
            if (fast == Fast::Blank) {
                if (c.storage == Column::Storage::Real)
                    putReal(c, row, std::nullopt);
                else
                    putInteger(c, row, std::nullopt);
                return;
            }
            if (fast == Fast::Ok) {
                if (c.storage != Column::Storage::Real) {
                    const std::int64_t scale = std::int64_t(kPow10[decimals]);
                    // "12.00" is 1200 with scale 100 and is stored as the integer 12. "12.50"
                    // leaves a remainder and goes on to the library.
                    if (mantissa % scale == 0) {
                        putInteger(c, row, mantissa / scale);
                        return;
                    }
                } else if (decimals <= 22
                    && (mantissa < (std::int64_t(1) << 53) && mantissa > -(std::int64_t(1) << 53))) {
                    // Both exact in a double, so one division rounds correctly, as strtod would.
                    putReal(c, row, double(mantissa) / kPow10[decimals]);
                    return;
                }
            }
        }
        const QVariant v = table.decode(field, raw);
        if (v.isNull()) {
            if (c.storage == Column::Storage::Real)
                putReal(c, row, std::nullopt);
            else
                putInteger(c, row, std::nullopt);
        } else if (v.typeId() == QMetaType::LongLong && c.storage != Column::Storage::Real) {
            putInteger(c, row, v.toLongLong());
        } else {
            // A value that cannot be read as a number is stored as NULL.
            bool ok = false;
            const double d = v.toDouble(&ok);
            putReal(c, row, ok ? std::optional<double>(d) : std::nullopt);
        }
        return;
    }
    case Column::Storage::Date: {
        bool digits = true;
        bool blank = true;
        for (const char* q = p; q < p + 8 && q < end; ++q) {
            digits = digits && *q >= '0' && *q <= '9';
            // Zeros count as blank too, so "00000000" is NULL and not a damaged date.
            blank = blank && (*q == ' ' || *q == '\0' || *q == '0');
        }
        if (blank) {
            put(c.i32, row, Column::kNull32);
            return;
        }
        // The length check keeps num from reading into the next field, as the loop above stops
        // early in a field shorter than eight bytes.
        if (digits && f.length >= 8) {
            auto num = [&](int from, int count) {
                int v = 0;
                for (int i = from; i < from + count; ++i)
                    v = v * 10 + (p[i] - '0');
                return v;
            };
            const int y = num(0, 4), m = num(4, 2), d = num(6, 2);
            if (QDate::isValid(y, m, d)) {
                // 1 January 2008 becomes 20080101, so comparing the integers compares the dates.
                put(c.i32, row, y * 10000 + m * 100 + d);
                return;
            }
        }
        const QVariant v = table.decode(field, raw); // a damaged date raises the library's error
        const QDate date = v.toDate();
        put(c.i32, row, date.isValid() ? date.year() * 10000 + date.month() * 100 + date.day() : Column::kNull32);
        return;
    }
    case Column::Storage::Logical: {
        // Stored as 1 for true, 0 for false and -1 for not set, which isNull recognises by its
        // sign.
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
    case Column::Storage::Text: {
        if (f.type == 'C') {
            while (end > p && (end[-1] == ' ' || end[-1] == '\0'))
                --end;
            // A character field without content becomes NULL, so an empty text is not stored for
            // such a field.
            if (end == p) {
                putText(c, row, nullptr, 0, true);
                return;
            }
            bool ascii = true;
            for (const char* q = p; q < end && ascii; ++q)
                ascii = static_cast<unsigned char>(*q) < 0x80;
            if (ascii) {
                putText(c, row, p, std::size_t(end - p), false);
                return;
            }
            const Utf8Table& utf8 = utf8Table(table.codePage());
            char buffer[1024];
            // Each byte may grow to three, so fields of up to 341 bytes after trimming fit the
            // buffer; longer ones are decoded by the library.
            if (std::size_t(end - p) * 3 <= sizeof buffer) {
                std::size_t n = 0;
                for (const char* q = p; q < end; ++q) {
                    const Utf8Table::Sequence& seq = utf8.bytes[static_cast<unsigned char>(*q)];
                    std::memcpy(buffer + n, seq.data, seq.size);
                    n += seq.size;
                }
                putText(c, row, buffer, n, false);
                return;
            }
        }
        putVariantText(c, row, table.decode(field, raw));
        return;
    }
    }
}

// Reads a run of records into the loaded columns and updates the deletion marks. It serves the
// first load as well as a later reading of some records, so it must cope with rows that are
// already present.
void CopyLoader::readRecords(const dbase::Table& table, TableCopy& copy, std::uint32_t first, std::uint32_t count) const
{
    const std::size_t recordLength = table.header().recordLength;
    // About 1 MiB of records per read, but at least one: with 200 bytes per record that is 5242
    // records.
    const std::uint32_t chunk
        = std::max<std::uint32_t>(1, std::uint32_t((1u << 20) / std::max<std::size_t>(recordLength, 1)));
    std::vector<char> buffer(std::size_t(std::min(chunk, std::max(count, 1u))) * recordLength);
    std::vector<int> wanted;
    for (std::size_t i = 0; i < copy.columns.size(); ++i)
        if (copy.columns[i].loaded)
            wanted.push_back(int(i));
    for (std::uint32_t at = first; at < first + count;) {
        const std::uint32_t n = std::min(chunk, first + count - at);
        table.readRaw(at, n, buffer.data());
        for (std::uint32_t k = 0; k < n; ++k) {
            const char* raw = buffer.data() + std::size_t(k) * recordLength;
            const std::uint32_t row = at + k;
            const bool isDeleted = raw[0] == '*';
            if (row >= copy.deleted.size())
                copy.deleted.resize(std::size_t(row) + 1, 0);
            if (copy.deleted[row] != std::uint8_t(isDeleted)) {
                // Adding size_t(-1) wraps round and so subtracts one. Counting only changes of the
                // mark keeps the total right when a record is read again.
                copy.deletedCount += isDeleted ? 1 : std::size_t(-1);
                copy.deleted[row] = isDeleted;
            }
            // Deleted records are decoded as well, so that a record number is always the position
            // in the arrays.
            for (const int field : wanted)
                decodeInto(table, copy.columns[std::size_t(field)], field, raw, row);
        }
        at += n;
    }
    // Reading earlier records again must not shorten the copy.
    copy.rowCount = std::max(copy.rowCount, first + count);
}

std::shared_ptr<TableCopy> CopyLoader::build(const QString& path, std::uint64_t columns) const
{
    auto copy = std::make_shared<TableCopy>();
    // Taken before the file is opened and read: if someone writes meanwhile, the copy carries the
    // older stamp and a later comparison shows the difference. A stamp taken afterwards would hide
    // the change.
    const std::optional<FileStamp> before = stampOf(path);
    const std::unique_ptr<dbase::Table> table = dbase::Table::open(path, dbase::OpenMode::Shared);
    const std::uint32_t count = table->recordCount();
    copy->columns.resize(m_fields.size());
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        Column& c = copy->columns[i];
        c.storage = storageOf(m_fields[i]);
        c.decimals = m_fields[i].decimals;
        c.loaded = included(columns, i);
        if (c.loaded)
            makeRows(c, count);
    }
    copy->deleted.assign(count, 0);
    readRecords(*table, *copy, 0, count);
    copy->rowCount = count;
    if (before) {
        copy->stamp = *before;
        copy->racy = isRecent(*before);
    } else {
        // Without a stamp there is nothing to compare with, so the copy is marked the same way as
        // one of a file just written.
        copy->racy = true;
    }
    return copy;
}

// Loads further columns into an existing copy. It returns false, with the copy untouched, when the
// file no longer matches it, as the new columns would then come from other contents than the old
// ones.
bool CopyLoader::addColumns(const QString& path, TableCopy& copy, std::uint64_t columns) const
{
    std::vector<int> added;
    for (std::size_t i = 0; i < copy.columns.size(); ++i)
        if (included(columns, i) && !copy.columns[i].loaded)
            added.push_back(int(i));
    if (added.empty())
        return true;
    const std::unique_ptr<dbase::Table> table = dbase::Table::open(path, dbase::OpenMode::Shared);
    // A stamp that cannot be read compares unequal to the stored one and so counts as a mismatch.
    if (table->recordCount() != copy.rowCount || stampOf(path) != std::optional<FileStamp>(copy.stamp))
        return false;
    // Read only the new columns: mark the others as not loaded for the pass.
    std::vector<bool> wasLoaded(copy.columns.size());
    for (std::size_t i = 0; i < copy.columns.size(); ++i) {
        wasLoaded[i] = copy.columns[i].loaded;
        copy.columns[i].loaded = false;
    }
    for (const int i : added) {
        Column& c = copy.columns[std::size_t(i)];
        c.loaded = true;
        c.storage = storageOf(m_fields[std::size_t(i)]);
        c.decimals = m_fields[std::size_t(i)].decimals;
        makeRows(c, copy.rowCount);
    }
    try {
        readRecords(*table, copy, 0, copy.rowCount);
    } catch (...) {
        // Restores the flags and empties the half-filled columns, so that a failed read does not
        // pass for loaded data; the error then goes on to the caller.
        for (std::size_t i = 0; i < copy.columns.size(); ++i)
            copy.columns[i].loaded = wasLoaded[i];
        for (const int i : added)
            copy.columns[std::size_t(i)].clear();
        throw;
    }
    // Joins the columns just read with those that were loaded before the pass.
    for (std::size_t i = 0; i < copy.columns.size(); ++i)
        copy.columns[i].loaded = copy.columns[i].loaded || wasLoaded[i];
    return true;
}

} // namespace db::dbf
