// The sorted indexes of a table copy: built on first use, kept in step with the copy's own writes.
#include "db/vtab/dbf_copy.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace db::dbf {

namespace {

// Sorts keys (and their rows alongside) with a stable LSD radix sort of 16-bit digits,
// skipping the digits that all keys share.
void radixSort(LargeArray<std::uint64_t>& keys, LargeArray<std::uint32_t>& rows)
{
    const std::size_t n = keys.size();
    if (std::is_sorted(keys.begin(), keys.end()))
        return;
    // A log grows in date order: when the low halves are already in order, a stable sort by
    // the high halves alone is enough.
    bool lowSorted = true;
    for (std::size_t i = 1; i < n && lowSorted; ++i)
        lowSorted = std::uint32_t(keys[i - 1]) <= std::uint32_t(keys[i]);
    const int firstDigit = lowSorted ? 2 : 0;
    std::vector<std::uint32_t> counts(4 * 65536, 0);
    for (const std::uint64_t k : keys)
        for (int d = 0; d < 4; ++d)
            ++counts[std::size_t(d) * 65536 + ((k >> (16 * d)) & 0xFFFF)];
    LargeArray<std::uint64_t> keys2(n);
    LargeArray<std::uint32_t> rows2(n);
    for (int d = firstDigit; d < 4; ++d) {
        std::uint32_t* count = counts.data() + std::size_t(d) * 65536;
        if (count[(keys[0] >> (16 * d)) & 0xFFFF] == n)
            continue; // every key has this digit
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < 65536; ++i) {
            const std::uint32_t c = count[i];
            count[i] = sum;
            sum += c;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t at = count[(keys[i] >> (16 * d)) & 0xFFFF]++;
            keys2[at] = keys[i];
            rows2[at] = rows[i];
        }
        keys.swap(keys2);
        rows.swap(rows2);
    }
}

// Room for an index of `entries` and the records a person adds afterwards, so that adding one
// does not copy the index.
std::size_t spareRoom(std::size_t entries)
{
    return entries + entries / 64 + 16;
}

// A long run of equal A whose records are in order, sorted by B with a stable radix sort of
// 16-bit digits: the same order as by (B, row), in time that grows with the run, not faster (a
// ten-million-record table's runs of one place hold hundreds of thousands). False, with the run
// untouched, for a short run or one whose records are not in order.
bool sortLongRunByLow(Index& index, std::size_t begin, std::size_t end)
{
    const std::size_t n = end - begin;
    if (n < (std::size_t(1) << 16) || !std::is_sorted(index.rows.begin() + std::ptrdiff_t(begin),
                                           index.rows.begin() + std::ptrdiff_t(end)))
        return false;
    std::uint32_t* low = index.low.data() + begin;
    std::uint32_t* rows = index.rows.data() + begin;
    std::vector<std::uint32_t> low2(n), rows2(n), count(65536);
    for (const int shift : {0, 16}) {
        std::fill(count.begin(), count.end(), 0u);
        for (std::size_t i = 0; i < n; ++i)
            ++count[(low[i] >> shift) & 0xFFFF];
        if (count[(low[0] >> shift) & 0xFFFF] == n)
            continue; // every entry has this digit
        std::uint32_t sum = 0;
        for (std::uint32_t& c : count)
            sum += std::exchange(c, sum);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t at = count[(low[i] >> shift) & 0xFFFF]++;
            low2[at] = low[i];
            rows2[at] = rows[i];
        }
        std::copy(low2.begin(), low2.end(), low);
        std::copy(rows2.begin(), rows2.end(), rows);
    }
    return true;
}

// Within each value of A, B in record order is mostly sorted already (a log grows in date order):
// sorts only the runs of equal A that are not, by (B, row).
void sortRunsOfEqualA(Index& index)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> run;
    for (std::size_t begin = 0; begin < index.size();) {
        const std::size_t end = index.endOfRun(begin);
        bool sorted = true;
        for (std::size_t i = begin + 1; i < end && sorted; ++i)
            sorted = index.low[i - 1] <= index.low[i];
        if (!sorted && !sortLongRunByLow(index, begin, end)) {
            run.clear();
            for (std::size_t i = begin; i < end; ++i)
                run.emplace_back(index.low[i], index.rows[i]);
            std::sort(run.begin(), run.end());
            for (std::size_t i = begin; i < end; ++i) {
                index.low[i] = run[i - begin].first;
                index.rows[i] = run[i - begin].second;
            }
        }
        begin = end;
    }
}

// The lowest and highest value of a whole-number column over the live rows, and their number.
struct ValueSpan
{
    std::int32_t lo = std::numeric_limits<std::int32_t>::max();
    std::int32_t hi = Column::kNull32; // NULL, below every value: the highest only when all are
    std::size_t live = 0;
};

ValueSpan valueSpan(const TableCopy& copy, const Column& ca)
{
    ValueSpan span;
    const std::int32_t* values = ca.i32.data();
    if (copy.deletedCount == 0) { // the usual table, in a loop the processor runs many values at a time
        for (std::uint32_t row = 0; row < copy.rowCount; ++row) {
            const std::int32_t v = values[row];
            span.lo = std::min(span.lo, v == Column::kNull32 ? std::numeric_limits<std::int32_t>::max() : v);
            span.hi = std::max(span.hi, v);
        }
        span.live = copy.rowCount;
        return span;
    }
    for (std::uint32_t row = 0; row < copy.rowCount; ++row) {
        if (copy.isDeleted(row))
            continue;
        ++span.live;
        const std::int32_t v = values[row];
        if (v == Column::kNull32)
            continue;
        span.lo = std::min(span.lo, v);
        span.hi = std::max(span.hi, v);
    }
    return span;
}

// Fills an index of the live records [recordAt(0), recordAt(n)) (ascending) by a counting sort
// on the values of A within `span`, written straight into its arrays; records of equal A stay in
// record order. False, with the index untouched, when A's values span too wide a range for a
// table of this size. The records are taken as two halves at once, each with counters of its
// own: the counters of a few values are otherwise each one long chain of additions.
template <typename RecordAt>
bool countingSort(const TableCopy& copy, const Column& ca, const Column* cb, Index& index, std::uint32_t n,
    RecordAt recordAt, const ValueSpan& span)
{
    // Bucket 0 holds NULL, the lowest key; the values lo..hi follow it.
    const std::size_t live = span.live;
    const std::int32_t lo = span.lo;
    if (live == 0)
        return true;
    const std::size_t range = span.hi == Column::kNull32 ? 0 : std::size_t(std::int64_t(span.hi) - lo) + 1;
    if (range > std::max<std::size_t>(live, 1u << 16))
        return false;
    auto bucket = [&](std::int32_t v) { return v == Column::kNull32 ? 0 : std::size_t(std::int64_t(v) - lo) + 1; };
    const std::size_t buckets = range + 1;
    const std::uint32_t mid = n / 2;
    // Counts of the first half and of the second, each in two tables (even and odd places).
    std::vector<std::uint32_t> counts(4 * buckets, 0);
    const std::int32_t* values = ca.i32.data();
    for (std::uint32_t i = 0; i < n; ++i)
        if (const std::uint32_t row = recordAt(i); !copy.isDeleted(row))
            ++counts[(i >= mid ? 2 : 0) * buckets + (i & 1) * buckets + bucket(values[row])];
    std::vector<std::uint32_t> next(buckets + 1, 0), second(buckets, 0);
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::uint32_t first = counts[b] + counts[buckets + b];
        next[b + 1] = next[b] + first + counts[2 * buckets + b] + counts[3 * buckets + b];
        second[b] = next[b] + first;
    }
    // Few values of A (a table of their places of at most 256 KiB): A is kept once per value.
    const bool byValue = range + 1 <= (std::size_t(1) << 16);
    index.low.reserve(spareRoom(live));
    index.rows.reserve(spareRoom(live));
    index.low.resize(live);
    index.rows.resize(live);
    if (byValue) {
        index.starts.assign(next.begin(), next.begin() + std::ptrdiff_t(range + 1));
        index.highBase = biased(lo);
    } else {
        index.high.reserve(spareRoom(live));
        index.high.resize(live);
    }
    std::uint32_t* low = index.low.data();
    std::uint32_t* rows = index.rows.data();
    std::uint32_t* high = byValue ? nullptr : index.high.data();
    auto place = [&](std::uint32_t row, std::uint32_t* counters) {
        if (copy.isDeleted(row))
            return;
        const std::int32_t v = values[row];
        const std::uint32_t at = counters[bucket(v)]++;
        low[at] = cb ? biased(cb->i32[row]) : 0u;
        rows[at] = row;
        if (high)
            high[at] = biased(v);
    };
    for (std::uint32_t i = 0; i < mid; ++i) {
        place(recordAt(i), next.data());
        place(recordAt(mid + i), second.data());
    }
    if (n > 2 * mid)
        place(recordAt(n - 1), second.data());
    if (cb)
        sortRunsOfEqualA(index);
    return true;
}

bool countingSort(const TableCopy& copy, const Column& ca, const Column* cb, Index& index)
{
    return countingSort(copy, ca, cb, index, copy.rowCount, [](std::uint32_t i) { return i; }, valueSpan(copy, ca));
}

// The live records whose value of A is one of `values` (sorted, each once).
std::vector<std::uint32_t> recordsWithValues(const TableCopy& copy, const Column& ca, const std::vector<std::int64_t>& values)
{
    const ValueSet wanted(values);
    // Room for every record, not zeroed: only as much of it is written as there are records found
    // (and one more), so the rest is never touched and costs nothing.
    const auto room = std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t(copy.rowCount) + 1);
    std::size_t n = 0;
    for (std::uint32_t row = 0; row < copy.rowCount; ++row) { // without a branch per record
        room[n] = row;
        n += wanted.contains(ca.i32[row]) && !copy.isDeleted(row) ? 1 : 0;
    }
    return std::vector<std::uint32_t>(room.get(), room.get() + n);
}

} // namespace

std::size_t Index::bound(std::uint64_t wanted, bool upper) const
{
    if (starts.empty()) {
        std::size_t lo = 0, hi = size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            const std::uint64_t k = key(mid);
            if (upper ? k <= wanted : k < wanted)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    const auto h = std::uint32_t(wanted >> 32);
    const std::size_t k = bucketOfHigh(h);
    if (k == SIZE_MAX) // between NULL and the lowest value of A, or above the highest
        return h < highBase ? start(1) : size();
    const auto first = low.begin() + std::ptrdiff_t(start(k));
    const auto last = low.begin() + std::ptrdiff_t(start(k + 1));
    const auto l = std::uint32_t(wanted);
    return std::size_t((upper ? std::upper_bound(first, last, l) : std::lower_bound(first, last, l)) - low.begin());
}

std::size_t Index::endOfRun(std::size_t p) const
{
    if (!starts.empty())
        return start(bucketOf(p) + 1);
    std::size_t end = p + 1;
    while (end < size() && high[end] == high[p])
        ++end;
    return end;
}

void Index::append(std::uint64_t key, std::uint32_t row)
{
    // Kept by value, the entry counts in the last value's run until it is moved.
    if (starts.empty())
        high.push_back(std::uint32_t(key >> 32));
    low.push_back(std::uint32_t(key));
    rows.push_back(row);
}

void Index::keepHighWithEachEntry()
{
    high.resize(size());
    for (std::size_t k = 0; k < starts.size(); ++k)
        std::fill(high.begin() + std::ptrdiff_t(start(k)), high.begin() + std::ptrdiff_t(start(k + 1)),
            k == 0 ? 0u : highBase + std::uint32_t(k - 1));
    starts.clear();
    starts.shrink_to_fit();
}

void Index::moveEntry(std::size_t from, std::size_t to, std::uint64_t key, std::uint32_t row)
{
    const auto h = std::uint32_t(key >> 32);
    if (!starts.empty() && bucketOfHigh(h) == SIZE_MAX)
        keepHighWithEachEntry(); // a value of A beyond those the index has places for
    const bool byValue = !starts.empty();
    const std::size_t fromValue = byValue ? bucketOf(from) : 0;
    const std::size_t toValue = byValue ? bucketOfHigh(h) : 0;
    auto shift = [&](LargeArray<std::uint32_t>& v) {
        const auto at = v.begin();
        if (to < from)
            std::move_backward(at + std::ptrdiff_t(to), at + std::ptrdiff_t(from), at + std::ptrdiff_t(from) + 1);
        else if (to > from)
            std::move(at + std::ptrdiff_t(from) + 1, at + std::ptrdiff_t(to) + 1, at + std::ptrdiff_t(from));
    };
    shift(low);
    shift(rows);
    low[to] = std::uint32_t(key);
    rows[to] = row;
    if (!byValue) {
        shift(high);
        high[to] = h;
        return;
    }
    // The entry leaves its value's run for another: the runs between begin one place later
    // (it moved down) or earlier (it moved up).
    for (std::size_t k = toValue + 1; k <= fromValue; ++k)
        ++starts[k];
    for (std::size_t k = fromValue + 1; k <= toValue; ++k)
        --starts[k];
}

std::shared_ptr<const Index> TableCopy::index(int a, int b, bool anyB, const std::vector<std::int64_t>& values)
{
    const auto whole = indexes.lower_bound({a, b});
    if (whole != indexes.end() && whole->first.first == a && (anyB || whole->first.second == b))
        return index(a, b, anyB); // the whole index serves
    for (const PartialIndex& p : partialIndexes)
        if (p.index->a == a && (p.index->b == b || (anyB && b < 0))
            && std::includes(p.values.begin(), p.values.end(), values.begin(), values.end()))
            return p.index;
    const Column& ca = columns[std::size_t(a)];
    const Column* cb = b >= 0 ? &columns[std::size_t(b)] : nullptr;
    const bool fits = !values.empty() && values.front() > Column::kNull32
        && values.back() <= std::numeric_limits<std::int32_t>::max() && values.back() - values.front() < (1 << 16);
    if (rowCount < kPartialRecords || !fits || !ca.loaded || ca.storage != Column::Storage::Int32
        || (cb && (!cb->loaded || cb->storage != Column::Storage::Int32)))
        return index(a, b, anyB);
    std::vector<std::uint32_t> records = recordsWithValues(*this, ca, values);
    if (records.size() > rowCount / 4)
        return index(a, b, anyB); // most of the table: the whole index serves the next statements too
    auto partial = std::make_shared<Index>();
    partial->a = a;
    partial->b = b;
    partial->newRows = rowCount;
    const ValueSpan span {std::int32_t(values.front()), std::int32_t(values.back()), records.size()};
    countingSort(*this, ca, cb, *partial, std::uint32_t(records.size()),
        [&](std::uint32_t i) { return records[i]; }, span);
    partialIndexes.push_back({values, partial});
    return partial;
}

std::shared_ptr<const Index> TableCopy::index(int a, int b, bool anyB)
{
    const auto key = std::make_pair(a, b);
    const auto found = indexes.find(key);
    if (found != indexes.end())
        return found->second;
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
    if (b >= 0) {
        const auto single = indexes.find(std::make_pair(a, -1));
        if (single != indexes.end() && single->second.use_count() == 1) {
            // The index over A alone, which no statement reads, becomes this one: its entries are
            // already in order of A and, within A, of record; B joins them and each run is sorted.
            std::shared_ptr<Index> index = std::move(single->second);
            indexes.erase(single);
            index->b = b;
            for (std::size_t i = 0; i < index->size(); ++i)
                index->low[i] = biased(cb->i32[index->rows[i]]);
            sortRunsOfEqualA(*index);
            indexes.emplace(key, index);
            return index;
        }
        // Replaced by the new one: given back before it is built, unless a cursor still reads it.
        if (single != indexes.end())
            indexes.erase(single);
    }
    auto index = std::make_shared<Index>();
    index->a = a;
    index->b = b;
    index->newRows = rowCount;
    if (!countingSort(*this, ca, cb, *index)) {
        const std::size_t n = rowCount - deletedCount;
        LargeArray<std::uint64_t> keys;
        keys.reserve(n);
        index->rows.reserve(spareRoom(n));
        for (std::uint32_t row = 0; row < rowCount; ++row) {
            if (isDeleted(row))
                continue;
            const std::uint64_t high = biased(ca.i32[row]);
            const std::uint64_t low = cb ? biased(cb->i32[row]) : 0;
            keys.push_back(high << 32 | low);
            index->rows.push_back(row);
        }
        radixSort(keys, index->rows);
        index->high.reserve(spareRoom(n));
        index->low.reserve(spareRoom(n));
        index->high.resize(n);
        index->low.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            index->high[i] = std::uint32_t(keys[i] >> 32);
            index->low[i] = std::uint32_t(keys[i]);
        }
    }
    indexes.emplace(key, index);
    return index;
}

namespace {

// Each of the `rows` (ascending)'s place in the index, SIZE_MAX where it has none.
std::vector<std::size_t> placesOf(const Index& index, const std::vector<std::uint32_t>& rows)
{
    std::vector<std::size_t> at(rows.size(), SIZE_MAX);
    if (rows.front() >= index.newRows) {
        // Only new records: nothing to look for.
    } else if (rows.size() == 1) {
        const auto found = std::find(index.rows.begin(), index.rows.end(), rows[0]);
        if (found != index.rows.end())
            at[0] = std::size_t(found - index.rows.begin());
    } else {
        for (std::size_t p = 0; p < index.rows.size(); ++p) {
            const auto r = std::lower_bound(rows.begin(), rows.end(), index.rows[p]);
            if (r != rows.end() && *r == index.rows[p])
                at[std::size_t(r - rows.begin())] = p;
        }
    }
    return at;
}

// Where the entry at `from` belongs with its new key, among the others ordered by key and then
// by record number.
std::size_t placeFor(const Index& index, std::size_t from, std::uint64_t key, std::uint32_t row)
{
    auto before = [&](std::size_t p) {
        const std::uint64_t k = index.key(p);
        return k < key || (k == key && index.rows[p] < row);
    };
    // The first place in [lo, hi) not before the row.
    auto firstNotBefore = [&](std::size_t lo, std::size_t hi) {
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (before(mid))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    if (from > 0 && !before(from - 1))
        return firstNotBefore(0, from);
    if (from + 1 < index.size() && before(from + 1))
        return firstNotBefore(from + 1, index.size()) - 1;
    return from;
}

// The few `rows` (ascending) take their present keys in an index that nothing else reads: each
// entry moves from its old place to its new one, shifting only the entries between the two, and
// a row that has none (a new record) is inserted. No more than the entries between the old and
// the new place move, so saving one record costs little more than finding it.
void updateInPlace(const TableCopy& copy, Index& index, const std::vector<std::uint32_t>& rows)
{
    const Column& ca = copy.columns[std::size_t(index.a)];
    const Column* cb = index.b >= 0 ? &copy.columns[std::size_t(index.b)] : nullptr;
    auto keyOf = [&](std::uint32_t row) {
        return std::uint64_t(biased(ca.i32[row])) << 32 | (cb ? biased(cb->i32[row]) : 0u);
    };
    std::vector<std::size_t> at = placesOf(index, rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::uint32_t row = rows[i];
        const std::uint64_t key = keyOf(row);
        std::size_t from = at[i];
        if (from == SIZE_MAX) {
            if (copy.isDeleted(row))
                continue;
            index.append(key, row);
            from = index.size() - 1;
        } else if (index.key(from) == key) {
            continue;
        }
        const std::size_t to = placeFor(index, from, key, row);
        index.moveEntry(from, to, key, row);
        // Places found before this move have shifted with it.
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            if (at[j] == SIZE_MAX)
                continue;
            if (to < from && at[j] >= to && at[j] < from)
                ++at[j];
            else if (to > from && at[j] > from && at[j] <= to)
                --at[j];
        }
    }
    index.newRows = std::max(index.newRows, copy.rowCount);
}

// A new index: the old one without the entries of `rows` (ascending), merged with their present keys.
std::shared_ptr<Index> mergedIndex(const TableCopy& copy, const Index& old, const std::vector<std::uint32_t>& rows)
{
    const Column& ca = copy.columns[std::size_t(old.a)];
    const Column* cb = old.b >= 0 ? &copy.columns[std::size_t(old.b)] : nullptr;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> entries; // the rows' present keys
    entries.reserve(rows.size());
    for (const std::uint32_t row : rows) {
        if (copy.isDeleted(row))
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
    index->newRows = copy.rowCount;
    const std::size_t n = old.size() + entries.size();
    index->high.reserve(n);
    index->low.reserve(n);
    index->rows.reserve(n);
    auto next = entries.begin();
    for (std::size_t begin = 0; begin < old.size();) {
        const std::size_t end = old.endOfRun(begin);
        const std::uint64_t high = old.key(begin) & ~std::uint64_t(0xFFFFFFFFu);
        for (std::size_t i = begin; i < end; ++i) {
            if (std::binary_search(rows.begin(), rows.end(), old.rows[i]))
                continue;
            const std::uint64_t key = high | old.low[i];
            for (; next != entries.end() && *next < std::make_pair(key, old.rows[i]); ++next)
                index->append(next->first, next->second);
            index->append(key, old.rows[i]);
        }
        begin = end;
    }
    for (; next != entries.end(); ++next)
        index->append(next->first, next->second);
    return index;
}

} // namespace

void TableCopy::updateIndexes(const std::vector<std::uint32_t>& rows, std::uint64_t changedColumns, bool added)
{
    if (rows.empty())
        return;
    partialIndexes.clear();
    for (auto it = indexes.begin(); it != indexes.end();) {
        const Index& old = *it->second;
        if (!added && !columnIncluded(changedColumns, std::size_t(old.a))
            && (old.b < 0 || !columnIncluded(changedColumns, std::size_t(old.b)))) {
            ++it;
            continue;
        }
        const Column& ca = columns[std::size_t(old.a)];
        const Column* cb = old.b >= 0 ? &columns[std::size_t(old.b)] : nullptr;
        // Many rows: sorting afresh on next use costs no more than merging.
        if (ca.storage != Column::Storage::Int32 || (cb && cb->storage != Column::Storage::Int32)
            || rows.size() > old.rows.size() / 16 + 16) {
            it = indexes.erase(it);
            continue;
        }
        constexpr std::size_t kInPlace = 64;
        if (it->second.use_count() == 1 && rows.size() <= kInPlace) {
            updateInPlace(*this, *it->second, rows);
            ++it;
            continue;
        }
        it->second = mergedIndex(*this, old, rows);
        ++it;
    }
}

} // namespace db::dbf
