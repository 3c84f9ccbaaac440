#include "db/vtab/dbf_cursor.h"

#include "db/vtab/dbf_vtab_table.h"
#include "db/vtab/vtab_guard.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

namespace db::dbf {

namespace {

// The whole numbers a column may hold in the rows asked for.
struct Range
{
    std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    bool constrained = false;
    bool empty = false;
};

// Applies a comparison with a value of the statement to a range of whole numbers, as SQLite
// compares a whole-number column: the range holds exactly the numbers the comparison is true for.
// IS NULL leaves the range as it is: the NULLs lie outside every range of numbers.
void narrow(Range& r, ConstraintOp op, sqlite3_value* original)
{
    if (op == ConstraintOp::Is) {
        if (sqlite3_value_type(original) == SQLITE_NULL)
            return;
        op = ConstraintOp::Equal;
    }
    sqlite3_value* v = sqlite3_value_dup(original);
    if (!v)
        throw std::bad_alloc();
    const int type = sqlite3_value_numeric_type(v); // the column's numeric affinity, as SQLite compares
    const std::int64_t i = sqlite3_value_int64(v);
    const double d = sqlite3_value_double(v);
    sqlite3_value_free(v);
    // Doubles at or beyond 2^63 lie past every whole number a column holds.
    constexpr double kTwo63 = 9223372036854775808.0;
    r.constrained = true;
    std::int64_t lo = r.lo, hi = r.hi;
    switch (type) {
    case SQLITE_NULL:
        r.empty = true; // nothing compares true with NULL
        return;
    case SQLITE_INTEGER:
        if (op == ConstraintOp::Equal) {
            lo = hi = i;
        } else if (op == ConstraintOp::Greater) {
            if (i == std::numeric_limits<std::int64_t>::max()) {
                r.empty = true;
                return;
            }
            lo = i + 1;
        } else if (op == ConstraintOp::GreaterOrEqual) {
            lo = i;
        } else if (op == ConstraintOp::Less) {
            if (i == std::numeric_limits<std::int64_t>::min()) {
                r.empty = true;
                return;
            }
            hi = i - 1;
        } else if (op == ConstraintOp::LessOrEqual) {
            hi = i;
        }
        break;
    case SQLITE_FLOAT: {
        const bool above = d >= kTwo63; // greater than every whole number held
        const bool below = d < -kTwo63; // less than every one
        const bool lowest = d == -kTwo63; // the least one itself
        bool none = std::isnan(d);
        if (op == ConstraintOp::Equal) {
            none = none || above || below || d != std::floor(d);
            if (!none)
                lo = hi = std::int64_t(d);
        } else if (op == ConstraintOp::Greater || op == ConstraintOp::GreaterOrEqual) {
            none = none || above;
            if (!none && !below && !lowest)
                lo = op == ConstraintOp::Greater ? std::int64_t(std::floor(d)) + 1 : std::int64_t(std::ceil(d));
            else if (!none && lowest && op == ConstraintOp::Greater)
                lo = std::numeric_limits<std::int64_t>::min() + 1;
        } else if (op == ConstraintOp::Less || op == ConstraintOp::LessOrEqual) {
            none = none || below || (lowest && op == ConstraintOp::Less);
            if (!none && !above)
                hi = op == ConstraintOp::Less ? std::int64_t(std::ceil(d)) - 1 : std::int64_t(std::floor(d));
        }
        if (none) {
            r.empty = true;
            return;
        }
        break;
    }
    default:
        // Text and blobs sort after every number: = > >= match nothing, < <= everything.
        if (op == ConstraintOp::Less || op == ConstraintOp::LessOrEqual)
            return;
        r.empty = true;
        return;
    }
    r.lo = std::max(r.lo, lo);
    r.hi = std::min(r.hi, hi);
    if (r.lo > r.hi)
        r.empty = true;
}

// A constraint the index does not answer, tested on a whole-number column: a row passes when its
// value lies in the range and is not the excluded one; NULL passes none (SQL's comparisons with
// NULL are never true). SQLite tests the rows that pass again.
struct RowFilter
{
    int column = 0;
    Range range;
    bool excludes = false;
    std::int64_t excluded = 0;
};

// The filter of `op` with a value of the statement; false when no row can pass. IS NULL filters
// nothing (it keeps the NULLs), nor does a column held as anything but whole numbers.
bool makeRowFilter(const Column& column, int index, ConstraintOp op, sqlite3_value* value, std::vector<RowFilter>& out)
{
    if (!column.loaded || (column.storage != Column::Storage::Int32 && column.storage != Column::Storage::Int64))
        return true;
    if (op == ConstraintOp::Is && sqlite3_value_type(value) == SQLITE_NULL)
        return true;
    RowFilter f;
    f.column = index;
    if (op == ConstraintOp::NotEqual) {
        if (sqlite3_value_type(value) == SQLITE_NULL)
            return false;
        // As SQLite compares it with a whole-number column: a number equal to a whole number
        // excludes that one; texts and blobs differ from every number.
        Range one;
        narrow(one, ConstraintOp::Equal, value);
        if (!one.empty) {
            f.excludes = true;
            f.excluded = one.lo;
        }
    } else {
        narrow(f.range, op, value);
        if (f.range.empty)
            return false;
    }
    out.push_back(f);
    return true;
}

// SQLite's base struct comes first, as every module's cursor must start with it.
struct Cursor : sqlite3_vtab_cursor
{
    enum class Mode { Empty, Scan, Segments, Merge, List };
    Mode mode = Mode::Empty;
    std::shared_ptr<TableCopy> copy;
    std::shared_ptr<const Index> index;
    std::uint32_t row = 0;
    bool eof = true;
    // The rows come from the index over the copy's partial key, for values it has read the
    // partial columns of: those columns are read for every row given.
    bool partiallyRead = false;

    std::uint32_t scanEnd = 0;
    std::vector<std::pair<std::size_t, std::size_t>> segments; // [begin, end) in index order
    std::size_t segment = 0;
    std::size_t position = 0;
    bool descending = false;
    std::vector<std::uint32_t> list;
    std::vector<RowFilter> filters;

    // The plan text of the statement stays put while the statement lives, so a lookup that
    // runs once per row of an outer table decodes it once.
    const char* planText = nullptr;
    Plan plan;

    // The file, open while the statement reads single text values from it.
    std::unique_ptr<dbase::Table> sparse;
    std::vector<char> record;

    // Text values read one record at a time by this statement, per column.
    std::vector<std::uint32_t> sparseReads;

    // A text value of the current row read from the file; false once the column is worth
    // loading whole: when this statement has read a 16th of the table's rows singly (at least
    // 256). A screen that shows the rows of one period reads fewer, and need not hold the column
    // of every row; a statement over every row loads it after a small share, which reading
    // singly costs no more than loading.
    bool readSparse(int column, sqlite3_context* ctx)
    {
        const std::uint32_t limit = std::max<std::uint32_t>(256, copy->rowCount / 16);
        if (sparseReads.size() < copy->columns.size())
            sparseReads.resize(copy->columns.size(), 0);
        if (sparseReads[std::size_t(column)]++ >= limit)
            return false;
        const QVariant v = readSingly(column);
        if (v.isNull())
            return true;
        const QByteArray bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray()
            : v.typeId() == QMetaType::QDateTime
            ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8()
            : v.toString().toUtf8();
        sqlite3_result_text(ctx, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return true;
    }

    // The value of a column of the current row, read from the file.
    QVariant readSingly(int column)
    {
        if (!sparse) {
            sparse = dbase::Table::open(table()->path, dbase::OpenMode::Shared);
            record.resize(sparse->header().recordLength);
        }
        sparse->readRaw(row, 1, record.data());
        return sparse->decode(column, record.data());
    }

    // A few records looked up by key: the columns the copy holds for some records only are read
    // from the file for these, as the copy would give them (numbers with decimals, as doubles).
    bool readsPartialSingly = false;
    void readPartialNumber(int column, sqlite3_context* ctx)
    {
        const QVariant v = readSingly(column);
        if (!v.isNull())
            sqlite3_result_double(ctx, v.toDouble());
    }

    DbfTable* table() const { return static_cast<DbfTable*>(pVtab); }

    void reset()
    {
        mode = Mode::Empty;
        partiallyRead = false;
        readsPartialSingly = false;
        index.reset();
        segments.clear();
        list.clear();
        filters.clear();
        eof = true;
    }

    // A row the statement sees: not deleted, and not left out by a filter.
    bool visible(std::uint32_t r) const
    {
        if (copy->isDeleted(r))
            return false;
        for (const RowFilter& f : filters) {
            const Column& c = copy->columns[std::size_t(f.column)];
            std::int64_t v = 0;
            if (!c.integerAt(r, v) || v < f.range.lo || v > f.range.hi || (f.excludes && v == f.excluded))
                return false;
        }
        return true;
    }

    // Moves to the next visible row from the current position (inclusive when `first`).
    void advance(bool first);
    void filter(int idxNum, const char* idxStr, int argc, sqlite3_value** argv);

private:
    void advanceScan(bool first);
    void advanceList(bool first);
    void advanceSegments(bool first);
    void advanceMerge(bool first);

    // The statement's values of the plan's arguments: the values of A (= or IN) and the ranges.
    struct Bounds
    {
        std::vector<std::int64_t> values; // sorted, each once
        bool nullValue = false; // A IS NULL: the rows without a value of A
        Range a;
        Range b;
    };
    Bounds readArguments(int argc, sqlite3_value** argv) const;
    // The stretches of the index that hold the rows within the bounds; false when none can.
    bool findSegments(const Bounds& bounds);
    // Walks the segments in the order the plan asks for, or collects their rows in record order.
    void startWalk();
    void fallback(const Bounds& bounds);
};

void Cursor::advance(bool first)
{
    switch (mode) {
    case Mode::Empty:
        eof = true;
        return;
    case Mode::Scan:
        advanceScan(first);
        return;
    case Mode::List:
        advanceList(first);
        return;
    case Mode::Segments:
        advanceSegments(first);
        return;
    case Mode::Merge:
        advanceMerge(first);
        return;
    }
}

void Cursor::advanceScan(bool first)
{
    std::uint32_t r = first ? 0 : row + 1;
    while (r < scanEnd && !visible(r))
        ++r;
    row = r;
    eof = r >= scanEnd;
}

void Cursor::advanceList(bool first)
{
    std::size_t p = first ? 0 : position + 1;
    while (p < list.size() && !visible(list[p]))
        ++p;
    position = p;
    eof = p >= list.size();
    if (!eof)
        row = list[p];
}

// Walked front to back, or back to front (each segment backwards) when descending; `position` is
// the next entry, or one past it when descending.
void Cursor::advanceSegments(bool first)
{
    auto seg = [&](std::size_t k) { return descending ? segments[segments.size() - 1 - k] : segments[k]; };
    if (first) {
        segment = 0;
        if (!segments.empty())
            position = descending ? seg(0).second : seg(0).first;
    } else if (descending) {
        --position;
    } else {
        ++position;
    }
    while (segment < segments.size()) {
        const auto s = seg(segment);
        if (descending ? position > s.first : position < s.second) {
            const std::uint32_t r = index->rows[descending ? position - 1 : position];
            if (visible(r)) {
                row = r;
                eof = false;
                return;
            }
            if (descending)
                --position;
            else
                ++position;
            continue;
        }
        if (++segment < segments.size())
            position = descending ? seg(segment).second : seg(segment).first;
    }
    eof = true;
}

// segments[i].first is the head of segment i (ascending) or one past it (descending).
void Cursor::advanceMerge(bool first)
{
    for (;;) {
        if (!first) {
            std::size_t& head = segments[segment].first;
            if (descending)
                --head;
            else
                ++head;
        }
        first = false;
        std::size_t pick = segments.size();
        std::uint64_t pickKey = 0;
        std::uint32_t pickRow = 0;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const auto& s = segments[i];
            if (descending ? s.first <= s.second : s.first >= s.second)
                continue;
            const std::size_t at = descending ? s.first - 1 : s.first;
            const std::uint64_t key = index->low[at];
            const std::uint32_t r = index->rows[at];
            const bool better = pick == segments.size()
                || (descending ? (key > pickKey || (key == pickKey && r > pickRow))
                               : (key < pickKey || (key == pickKey && r < pickRow)));
            if (better) {
                pick = i;
                pickKey = key;
                pickRow = r;
            }
        }
        if (pick == segments.size()) {
            eof = true;
            return;
        }
        segment = pick;
        if (!visible(pickRow))
            continue;
        row = pickRow;
        eof = false;
        return;
    }
}

std::int32_t clamp32(std::int64_t v)
{
    return std::int32_t(
        std::clamp<std::int64_t>(v, std::int64_t(Column::kNull32) + 1, std::numeric_limits<std::int32_t>::max()));
}

void Cursor::filter(int idxNum, const char* idxStr, int argc, sqlite3_value** argv)
{
    reset();
    DbfTable* t = table();
    if (idxNum == 0) {
        const std::uint64_t columns = idxStr ? std::strtoull(idxStr, nullptr, 16) : ~std::uint64_t(0);
        copy = t->current(columns & ~t->textColumns);
        mode = Mode::Scan;
        scanEnd = copy->rowCount;
        advance(true);
        return;
    }
    if (idxStr != planText) {
        plan = Plan::decode(idxStr);
        planText = idxStr;
    }
    const Bounds bounds = readArguments(argc, argv);
    // Rows of given values of A: the other columns need be read only for those rows.
    PartialRead partial;
    const bool byValues = plan.aEquals && !bounds.nullValue && !bounds.values.empty();
    if (byValues) {
        partial.key = plan.a;
        partial.values = bounds.values;
        partial.columns = ~(t->keyColumns | t->textColumns | columnBit(plan.a) | (plan.b >= 0 ? columnBit(plan.b) : 0));
    }
    // A few records looked up by key (a screen's edit): a copy read in part serves them as it is.
    const bool byKey = t->planColumns[std::size_t(plan.a)].key;
    const bool fewByKey = byValues && byKey && bounds.values.size() <= 16;
    copy = t->current(plan.columns & ~t->textColumns, byValues && !byKey ? &partial : nullptr, fewByKey);
    partiallyRead = byValues && copy->partialCovers(partial);
    readsPartialSingly = fewByKey && !partiallyRead && (copy->partialColumns & plan.columns) != 0;
    if (bounds.a.empty || bounds.b.empty || (plan.aEquals && bounds.values.empty() && !bounds.nullValue))
        return; // left empty by reset()
    for (int i = 0; i < argc && i < int(plan.arguments.size()); ++i) {
        const Argument& arg = plan.arguments[std::size_t(i)];
        if (arg.filter && !makeRowFilter(copy->columns[std::size_t(arg.column)], arg.column, arg.op, argv[i], filters))
            return;
    }
    // Rows in no particular order can come from an index that also sorts by another column.
    const bool anyB = plan.b < 0 && plan.order == OrderMode::None;
    // Records looked up by their key are looked up again and again (each edit of a screen): the
    // whole index, kept in step with the writes, serves those; an index of a few values' records
    // serves a statement over some vehicles or jobs.
    index = byValues && !byKey ? copy->index(plan.a, plan.b, anyB, bounds.values) : copy->index(plan.a, plan.b, anyB);
    if (!index) {
        fallback(bounds);
        return;
    }
    if (findSegments(bounds))
        startWalk();
}

Cursor::Bounds Cursor::readArguments(int argc, sqlite3_value** argv) const
{
    Bounds bounds;
    auto addValue = [&](sqlite3_value* v) {
        Range one;
        narrow(one, ConstraintOp::Equal, v);
        if (!one.empty)
            bounds.values.push_back(one.lo);
    };
    for (int i = 0; i < argc && i < int(plan.arguments.size()); ++i) {
        const Argument& arg = plan.arguments[std::size_t(i)];
        if (arg.filter)
            continue;
        if (arg.column == plan.a && plan.aEquals && i == 0
            && (arg.op == ConstraintOp::Equal || arg.op == ConstraintOp::Is)) {
            if (arg.op == ConstraintOp::Is && sqlite3_value_type(argv[i]) == SQLITE_NULL) {
                bounds.nullValue = true;
                continue;
            }
            if (arg.in) {
                sqlite3_value* v = nullptr;
                for (int rc = sqlite3_vtab_in_first(argv[i], &v); rc == SQLITE_OK && v;
                     rc = sqlite3_vtab_in_next(argv[i], &v))
                    addValue(v);
            } else {
                addValue(argv[i]);
            }
            continue;
        }
        narrow(arg.column == plan.a ? bounds.a : bounds.b, arg.op, argv[i]);
    }
    std::sort(bounds.values.begin(), bounds.values.end());
    bounds.values.erase(std::unique(bounds.values.begin(), bounds.values.end()), bounds.values.end());
    return bounds;
}

bool Cursor::findSegments(const Bounds& bounds)
{
    // Key bounds of B (or of the empty low half of a one-column index).
    std::uint32_t lowB = 0, highB = index->b >= 0 ? 0xFFFFFFFFu : 0;
    if (plan.b >= 0 && bounds.b.constrained) {
        if (bounds.b.lo > std::numeric_limits<std::int32_t>::max() || bounds.b.hi <= Column::kNull32)
            return false;
        lowB = biased(clamp32(bounds.b.lo));
        highB = biased(clamp32(bounds.b.hi));
    }
    auto addSegment = [&](std::uint64_t lo, std::uint64_t hi) {
        const std::size_t begin = index->lowerBound(lo);
        const std::size_t end = std::max(begin, index->upperBound(hi));
        if (begin != end)
            segments.emplace_back(begin, end);
    };
    const Range& rangeA = bounds.a;
    if (plan.aEquals) {
        if (bounds.nullValue) { // NULL sorts first in the index
            const std::uint64_t high = std::uint64_t(biased(Column::kNull32)) << 32;
            addSegment(high | lowB, high | highB);
        }
        for (const std::int64_t v : bounds.values) {
            if (v <= Column::kNull32 || v > std::numeric_limits<std::int32_t>::max())
                continue;
            if (v < rangeA.lo || v > rangeA.hi)
                continue;
            const std::uint64_t high = std::uint64_t(biased(std::int32_t(v))) << 32;
            addSegment(high | lowB, high | highB);
        }
    } else if (rangeA.constrained) {
        if (rangeA.lo > std::numeric_limits<std::int32_t>::max() || rangeA.hi <= Column::kNull32)
            return false;
        addSegment(std::uint64_t(biased(clamp32(rangeA.lo))) << 32,
            std::uint64_t(biased(clamp32(rangeA.hi))) << 32 | 0xFFFFFFFFu);
    } else {
        addSegment(0, ~std::uint64_t(0)); // ORDER BY alone: every row, NULL first
    }
    return true;
}

void Cursor::startWalk()
{
    descending = plan.descending;
    if (plan.order == OrderMode::ByB && segments.size() > 1) {
        mode = Mode::Merge;
        if (descending)
            for (auto& s : segments)
                std::swap(s.first, s.second); // first: one past the head, walking down to second
        advance(true);
        return;
    }
    if (plan.order != OrderMode::None
        || (segments.size() <= 1 && index->b < 0 && plan.aEquals)) { // one value of A: already in record order
        mode = Mode::Segments;
        advance(true);
        return;
    }
    // No order asked for: give the rows in record order.
    std::size_t total = 0;
    for (const auto& s : segments)
        total += s.second - s.first;
    list.reserve(total);
    if (total > copy->rowCount / 16) {
        std::vector<std::uint64_t> bits((copy->rowCount + 63) / 64, 0);
        for (const auto& s : segments)
            for (std::size_t p = s.first; p < s.second; ++p)
                bits[index->rows[p] >> 6] |= std::uint64_t(1) << (index->rows[p] & 63);
        for (std::size_t w = 0; w < bits.size(); ++w)
            for (std::uint64_t word = bits[w]; word; word &= word - 1)
                list.push_back(std::uint32_t(w * 64 + std::size_t(__builtin_ctzll(word))));
    } else {
        for (const auto& s : segments)
            list.insert(list.end(), index->rows.begin() + std::ptrdiff_t(s.first),
                index->rows.begin() + std::ptrdiff_t(s.second));
        std::sort(list.begin(), list.end());
    }
    mode = Mode::List;
    advance(true);
}

// Columns that do not fit an index (values beyond int32): scan, test and sort.
void Cursor::fallback(const Bounds& bounds)
{
    const std::vector<std::int64_t>* values = plan.aEquals ? &bounds.values : nullptr;
    const Range& rangeA = bounds.a;
    const Range& rangeB = bounds.b;
    const Column& ca = copy->columns[std::size_t(plan.a)];
    const Column* cb = plan.b >= 0 ? &copy->columns[std::size_t(plan.b)] : nullptr;
    struct Entry
    {
        bool aNull;
        std::int64_t a;
        bool bNull;
        std::int64_t b;
        std::uint32_t row;
    };
    std::vector<Entry> entries;
    for (std::uint32_t r = 0; r < copy->rowCount; ++r) {
        if (copy->isDeleted(r))
            continue;
        Entry e {true, 0, true, 0, r};
        e.aNull = !ca.integerAt(r, e.a);
        if (cb)
            e.bNull = !cb->integerAt(r, e.b);
        if (e.aNull ? !bounds.nullValue && (values || rangeA.constrained)
                    : (values && !std::binary_search(values->begin(), values->end(), e.a))
                        || (rangeA.constrained && (e.a < rangeA.lo || e.a > rangeA.hi)))
            continue;
        if (rangeB.constrained && (e.bNull || e.b < rangeB.lo || e.b > rangeB.hi))
            continue;
        entries.push_back(e);
    }
    auto before = [](bool xNull, std::int64_t x, bool yNull, std::int64_t y) {
        return xNull != yNull ? xNull : (!xNull && x < y);
    };
    if (plan.order == OrderMode::ByA) {
        std::stable_sort(entries.begin(), entries.end(), [&](const Entry& x, const Entry& y) {
            if (x.aNull != y.aNull || x.a != y.a)
                return before(x.aNull, x.a, y.aNull, y.a);
            return before(x.bNull, x.b, y.bNull, y.b);
        });
    } else if (plan.order == OrderMode::ByB) {
        std::stable_sort(entries.begin(), entries.end(),
            [&](const Entry& x, const Entry& y) { return before(x.bNull, x.b, y.bNull, y.b); });
    }
    if (plan.order != OrderMode::None && plan.descending)
        std::reverse(entries.begin(), entries.end());
    list.reserve(entries.size());
    for (const Entry& e : entries)
        list.push_back(e.row);
    index.reset();
    mode = Mode::List;
    advance(true);
}

} // namespace

// SQLite opens a cursor to read the table in a statement; it reads nothing until xFilter.
int xOpen(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out)
{
    auto* c = new (std::nothrow) Cursor();
    if (!c)
        return SQLITE_NOMEM;
    c->pVtab = vtab;
    *out = c;
    return SQLITE_OK;
}

// The statement is done with the cursor: it frees what the cursor holds, the copy's share included.
int xClose(sqlite3_vtab_cursor* cursor)
{
    delete static_cast<Cursor*>(cursor);
    return SQLITE_OK;
}

// Starts a scan with xBestIndex's plan and the statement's values: on its first row or at its end, no match skipped.
int xFilter(sqlite3_vtab_cursor* cursor, int idxNum, const char* idxStr, int argc, sqlite3_value** argv)
{
    auto* c = static_cast<Cursor*>(cursor);
    return guarded(cursor->pVtab, [&] {
        c->filter(idxNum, idxStr, argc, argv);
        return SQLITE_OK;
    });
}

// Moves to the next row of the scan; called for each row, so it neither allocates nor throws.
int xNext(sqlite3_vtab_cursor* cursor)
{
    static_cast<Cursor*>(cursor)->advance(false);
    return SQLITE_OK;
}

// Whether the scan has passed its last row; asked after xFilter and after each xNext.
int xEof(sqlite3_vtab_cursor* cursor)
{
    return static_cast<Cursor*>(cursor)->eof ? 1 : 0;
}

// The value of column i of the current row; no result is NULL. Loads a column on first use.
int xColumn(sqlite3_vtab_cursor* cursor, sqlite3_context* ctx, int i)
{
    if (sqlite3_vtab_nochange(ctx))
        return SQLITE_OK; // an UPDATE that leaves this column alone
    auto* c = static_cast<Cursor*>(cursor);
    const Column* col = &c->copy->columns[std::size_t(i)];
    if (!col->loaded && !(c->partiallyRead && columnIncluded(c->copy->partialColumns, std::size_t(i)))) {
        bool done = false;
        const int rc = guarded(cursor->pVtab, [&] {
            DbfTable* t = c->table();
            if (c->readsPartialSingly && columnIncluded(c->copy->partialColumns, std::size_t(i))) {
                c->readPartialNumber(i, ctx);
                done = true;
                return SQLITE_OK;
            }
            if (col->storage == Column::Storage::Text && c->readSparse(i, ctx)) {
                done = true;
                return SQLITE_OK;
            }
            ++t->context->filePasses;
            if (!t->loader->addColumns(t->path, *c->copy, columnBit(i)))
                throw rulmo::FileError(
                    QStringLiteral("Файл %1 изменён другой программой во время выполнения оператора.").arg(t->path));
            return SQLITE_OK;
        });
        if (rc != SQLITE_OK || done)
            return rc;
        col = &c->copy->columns[std::size_t(i)];
    }
    const std::uint32_t r = c->row;
    switch (col->storage) {
    case Column::Storage::Int32:
        if (col->i32[r] != Column::kNull32)
            sqlite3_result_int(ctx, col->i32[r]);
        break;
    case Column::Storage::Int64:
        if (col->i64[r] != Column::kNull64)
            sqlite3_result_int64(ctx, col->i64[r]);
        break;
    case Column::Storage::Real:
        if (!std::isnan(col->real[r]))
            sqlite3_result_double(ctx, col->real[r]);
        break;
    case Column::Storage::Fixed32:
        if (col->i32[r] != Column::kNull32)
            sqlite3_result_double(ctx, Column::fixedValue(col->i32[r], col->decimals));
        break;
    case Column::Storage::Date: {
        const std::int32_t v = col->i32[r];
        if (v != Column::kNull32) {
            char text[10];
            const int y = v / 10000, m = v / 100 % 100, d = v % 100;
            text[0] = char('0' + y / 1000);
            text[1] = char('0' + y / 100 % 10);
            text[2] = char('0' + y / 10 % 10);
            text[3] = char('0' + y % 10);
            text[4] = '-';
            text[5] = char('0' + m / 10);
            text[6] = char('0' + m % 10);
            text[7] = '-';
            text[8] = char('0' + d / 10);
            text[9] = char('0' + d % 10);
            sqlite3_result_text(ctx, text, 10, SQLITE_TRANSIENT);
        }
        break;
    }
    case Column::Storage::Logical:
        if (col->logical[r] >= 0)
            sqlite3_result_int(ctx, col->logical[r]);
        break;
    case Column::Storage::Text:
        if (col->length[r] != Column::kNullLength)
            sqlite3_result_text(ctx, col->arena.data() + col->offset[r], int(col->length[r]), SQLITE_TRANSIENT);
        break;
    }
    return SQLITE_OK;
}

// The rowid of the current row: its record number in the file, which xUpdate gets back.
int xRowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* out)
{
    *out = static_cast<Cursor*>(cursor)->row;
    return SQLITE_OK;
}
} // namespace db::dbf
