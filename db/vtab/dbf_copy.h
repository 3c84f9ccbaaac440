#pragma once
// The in-memory columnar copy of a dBase table that the virtual tables read, and the sorted
// indexes over its whole-number columns.

#include "db/vtab/large_array.h"
#include "dbase/dbf_table.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace db::dbf {

// Size and modification time: a change of either means another program wrote the file.
struct FileStamp
{
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified {};
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> stampOf(const QString& path);
// Whether a file with this stamp may still change without its stamp changing.
bool isRecent(const FileStamp& stamp);

// One column of the copy. Whole numbers are kept as int32 while every value fits, numbers with
// decimals as int32 counts of the field's last decimal (Fixed32) while every value fits, dates as
// the integer yyyymmdd; the sentinels below stand for NULL.
struct Column
{
    enum class Storage { Int32, Int64, Real, Date, Logical, Text, Fixed32 };
    static constexpr std::int32_t kNull32 = INT32_MIN;
    static constexpr std::int64_t kNull64 = INT64_MIN;
    static constexpr std::uint32_t kNullLength = UINT32_MAX;

    Storage storage = Storage::Text;
    int decimals = 0; // Fixed32
    bool loaded = false;
    LargeArray<std::int32_t> i32; // Int32, Date, Fixed32
    LargeArray<std::int64_t> i64; // Int64
    LargeArray<double> real; // Real; NaN is NULL
    LargeArray<std::int8_t> logical; // -1 NULL
    LargeArray<char> arena; // Text: UTF-8 bytes
    LargeArray<std::uint64_t> offset;
    LargeArray<std::uint32_t> length; // kNullLength is NULL

    bool isNull(std::uint32_t row) const;
    // Whole-number and date columns: the value as int64 (false for NULL).
    bool integerAt(std::uint32_t row, std::int64_t& out) const;
    // A Fixed32 value as the number it stands for: the same double as the field's text gives,
    // both being exact integers divided by an exact power of ten.
    static double fixedValue(std::int32_t units, int decimals)
    {
        static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        return double(units) / kPow10[decimals];
    }
    void clear();
};

// Row numbers sorted by (value of column a, value of column b, row), NULL lowest. A key packs
// both int32 values, each with its sign bit flipped, so that unsigned order is numeric order:
// the high half A, the low half B (0 for one column). The low half is kept with each entry; the
// high half once per value where A takes few values (a vehicle, a job: a third less memory for
// a million entries), else with each entry too.
struct Index
{
    int a = -1;
    int b = -1; // -1: one column
    LargeArray<std::uint32_t> low;
    LargeArray<std::uint32_t> rows;
    // Records from this number on are newer than the index: none of them has an entry.
    std::uint32_t newRows = 0;

    std::size_t size() const { return rows.size(); }
    std::uint64_t key(std::size_t p) const { return std::uint64_t(highAt(p)) << 32 | low[p]; }
    // The first entry whose key is not less than `key`, and the first whose key is greater.
    std::size_t lowerBound(std::uint64_t key) const { return bound(key, false); }
    std::size_t upperBound(std::uint64_t key) const { return bound(key, true); }
    // Adds an entry at the end, whatever its key: moveEntry then puts it in its place.
    void append(std::uint64_t key, std::uint32_t row);
    // Moves the entry at `from` to `to` with its new key, shifting the entries between.
    void moveEntry(std::size_t from, std::size_t to, std::uint64_t key, std::uint32_t row);
    // The end of the run of entries that share the high half of entry `p`.
    std::size_t endOfRun(std::size_t p) const;

    // The high halves by value of A: the entries [start(k), start(k + 1)) have NULL for k = 0 and
    // highBase + k - 1 for k >= 1. Empty: the high half of each entry is in `high`.
    std::vector<std::uint32_t> starts;
    std::uint32_t highBase = 0;
    LargeArray<std::uint32_t> high;

private:
    std::size_t start(std::size_t k) const { return k < starts.size() ? starts[k] : size(); }
    std::size_t bucketOf(std::size_t p) const
    {
        return std::size_t(std::upper_bound(starts.begin(), starts.end(), std::uint32_t(p)) - starts.begin()) - 1;
    }
    // The bucket of a high half; SIZE_MAX beyond the buckets, which begin with 0 and highBase.
    std::size_t bucketOfHigh(std::uint32_t h) const
    {
        if (h == 0)
            return 0;
        return h >= highBase && std::size_t(h - highBase) + 1 < starts.size() ? std::size_t(h - highBase) + 1
                                                                              : SIZE_MAX;
    }
    std::uint32_t highAt(std::size_t p) const
    {
        if (starts.empty())
            return high[p];
        const std::size_t k = bucketOf(p);
        return k == 0 ? 0 : highBase + std::uint32_t(k - 1);
    }
    std::size_t bound(std::uint64_t key, bool upper) const;
    void keepHighWithEachEntry();
};

// Whether bit `field` of a column set is on; fields beyond 63 share the last bit.
inline bool columnIncluded(std::uint64_t columns, std::size_t field)
{
    return (columns >> std::min<std::size_t>(field, 63)) & 1u;
}

inline std::uint32_t biased(std::int32_t v)
{
    return std::uint32_t(v) ^ 0x80000000u;
}

// From this many records on, a table is worth reading in part, and indexing in part.
inline constexpr std::uint32_t kPartialRecords = 65536;

// Columns that a copy may read only for the records whose value of column `key` (whole numbers)
// is one of `values` (sorted, each once): what a statement over those values reads of them.
struct PartialRead
{
    int key = -1;
    std::vector<std::int64_t> values;
    std::uint64_t columns = 0; // bit i: field i
};

// A few whole-number values (sorted, each once: a vehicle or two) that a column's values are
// tested against, record after record: a table of flags from the lowest on, wide enough that the
// other values of a key of a few hundred fall within it, so that the test seldom branches.
class ValueSet
{
public:
    explicit ValueSet(const std::vector<std::int64_t>& values);
    bool contains(std::int32_t v) const
    {
        const std::uint64_t at = std::uint64_t(std::int64_t(v) - m_lowest);
        if (at < m_flags.size())
            return m_flags[std::size_t(at)] != 0;
        return m_beyondFlags && std::binary_search(m_values.begin(), m_values.end(), std::int64_t(v));
    }

private:
    const std::vector<std::int64_t>& m_values;
    std::int64_t m_lowest;
    std::vector<std::uint8_t> m_flags;
    bool m_beyondFlags; // values too far apart for the table
};

struct TableCopy
{
    FileStamp stamp;
    // The file was written so shortly before the copy was read that a further write within the
    // same tick of the file system's clock would leave the stamp as it is: such a copy is read
    // again by the next statement.
    bool racy = false;
    std::uint32_t rowCount = 0; // records of the file, deleted ones included
    // A flag per record, from the first deleted record on: empty while none is.
    LargeArray<std::uint8_t> deleted;
    std::size_t deletedCount = 0;
    std::vector<Column> columns; // one per field
    std::map<std::pair<int, int>, std::shared_ptr<Index>> indexes;
    // Indexes of the records with some values of A alone, for statements over those values (a
    // vehicle or two of many): none of them is kept in step with writes, which drop them all.
    struct PartialIndex
    {
        std::vector<std::int64_t> values;
        std::shared_ptr<Index> index;
    };
    std::vector<PartialIndex> partialIndexes;

    // Columns read only for the records whose value of `partialKey` is one of `partialValues`:
    // not loaded for every other reading, which loads them whole. Every write into the copy reads
    // them for the records it touches that have one of the values.
    std::uint64_t partialColumns = 0;
    int partialKey = -1;
    std::vector<std::int64_t> partialValues;
    // Whether the rows with `request.key` among `request.values` have every partial column read.
    bool partialCovers(const PartialRead& request) const
    {
        return partialColumns != 0 && request.key == partialKey
            && std::includes(partialValues.begin(), partialValues.end(), request.values.begin(), request.values.end());
    }

    bool isDeleted(std::uint32_t row) const { return deletedCount != 0 && row < deleted.size() && deleted[row] != 0; }
    void setDeleted(std::uint32_t row, bool value)
    {
        if (row >= deleted.size()) {
            if (!value)
                return;
            deleted.resize(std::max<std::size_t>(rowCount, std::size_t(row) + 1), 0);
        }
        if (deleted[row] != std::uint8_t(value)) {
            deletedCount += value ? 1 : std::size_t(-1);
            deleted[row] = value;
        }
    }
    // Whether a column of `wanted` (bit i: field i) is not loaded.
    bool missing(std::uint64_t wanted) const
    {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (!columns[i].loaded && columnIncluded(wanted, i))
                return true;
        return false;
    }
    // The index over (a, b), built on first use; null when a column is not int32. With `anyB`
    // (b must be -1) an index over a and some other column serves as well. An index over (a, b)
    // replaces the one over a alone.
    std::shared_ptr<const Index> index(int a, int b, bool anyB = false);
    // The same for a statement that asks only for the records with A among `values` (sorted,
    // each once): where those are few, an index of them alone.
    std::shared_ptr<const Index> index(int a, int b, bool anyB, const std::vector<std::int64_t>& values);
    // After the records `rows` (ascending, each once) were written into the copy or added to
    // it: their entries leave the indexes and their present values enter in order, without
    // sorting the whole table again. Only indexes over a column of `changedColumns` (bit i:
    // field i) are touched, every index when `added` says some rows are new. An index over a
    // column that no longer fits int32 is dropped. Indexes in use keep their old state; an index
    // that no statement reads and a few rows are moved within it in place.
    void updateIndexes(const std::vector<std::uint32_t>& rows, std::uint64_t changedColumns, bool added);
};

// Reads columns of a table file into a copy.
class CopyLoader
{
public:
    explicit CopyLoader(const std::vector<dbase::Field>& fields);

    // A copy of the file with the columns of `columns` loaded (bit i: field i); with `partial`,
    // those of its columns that may be are read only for its records (a large table's numbers).
    std::shared_ptr<TableCopy> build(
        const QString& path, std::uint64_t columns, const PartialRead* partial = nullptr) const;
    // Loads the further columns of `columns` into `copy` from the file, which must still have
    // copy.rowCount records. False when the file no longer matches the copy.
    bool addColumns(const QString& path, TableCopy& copy, std::uint64_t columns) const;
    // Reads the records [first, first + count) of an open table into the loaded columns of the
    // copy (growing it when they lie beyond its end).
    void readRecords(const dbase::Table& table, TableCopy& copy, std::uint32_t first, std::uint32_t count) const;

    static Column::Storage storageOf(const dbase::Field& field);

    // UTF-8 of each byte of a code page.
    struct Utf8Table
    {
        int codePage = 0;
        struct Sequence
        {
            char data[3];
            std::uint8_t size;
        };
        Sequence bytes[256];
    };

private:
    const Utf8Table& utf8Table(int codePage) const;
    mutable std::unique_ptr<Utf8Table> m_utf8;
    void decodeInto(const dbase::Table& table, Column& column, int field, const char* raw, std::uint32_t row) const;
    // One field of `count` consecutive records read into `buffer`, the first being record `first`.
    void decodeColumn(const dbase::Table& table, Column& column, int field, const char* buffer, std::uint32_t first,
        std::uint32_t count) const;
    // The partial columns of `count` records read into `buffer`, for those with one of the values.
    void decodePartial(const dbase::Table& table, TableCopy& copy, const char* buffer, std::uint32_t first,
        std::uint32_t count) const;
    std::vector<dbase::Field> m_fields;
};

} // namespace db::dbf
