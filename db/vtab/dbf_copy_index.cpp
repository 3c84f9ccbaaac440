// The sorted indexes of a table copy: built on first use, kept in step with the copy's own writes.
#include "db/vtab/dbf_copy.h"

#include <algorithm>
#include <cstdint>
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

// Within each value of A, B in record order is mostly sorted already (a log grows in date order):
// sorts only the runs of equal A that are not, by (B, row).
void sortRunsOfEqualA(std::uint64_t* keys, std::uint32_t* rows, std::size_t live)
{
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
            std::sort(run.begin(), run.end());
            for (std::size_t i = begin; i < end; ++i) {
                keys[i] = run[i - begin].first;
                rows[i] = run[i - begin].second;
            }
        }
        begin = end;
    }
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
    if (live == 0)
        return true;
    const std::size_t range = hi == Column::kNull32 ? 0 : std::size_t(std::int64_t(hi) - lo) + 1;
    if (range > std::max<std::size_t>(live, 1u << 16))
        return false;
    auto bucket = [&](std::int32_t v) { return v == Column::kNull32 ? 0 : std::size_t(std::int64_t(v) - lo) + 1; };
    std::vector<std::uint32_t> next(range + 2, 0);
    for (std::uint32_t row = 0; row < copy.rowCount; ++row)
        if (!copy.isDeleted(row))
            ++next[bucket(ca.i32[row]) + 1];
    for (std::size_t i = 1; i < next.size(); ++i)
        next[i] += next[i - 1];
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
        keys[at] = std::uint64_t(biased(v)) << 32 | (cb ? biased(cb->i32[row]) : 0u);
        rows[at] = row;
    }
    if (cb)
        sortRunsOfEqualA(keys, rows, live);
    return true;
}

} // namespace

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
            for (std::size_t i = 0; i < index->keys.size(); ++i)
                index->keys[i] = (index->keys[i] & ~std::uint64_t(0xFFFFFFFFu)) | biased(cb->i32[index->rows[i]]);
            sortRunsOfEqualA(index->keys.data(), index->rows.data(), index->keys.size());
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
    auto before = [&](std::size_t p) { return index.keys[p] < key || (index.keys[p] == key && index.rows[p] < row); };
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
    if (from + 1 < index.rows.size() && before(from + 1))
        return firstNotBefore(from + 1, index.rows.size()) - 1;
    return from;
}

// Moves the entry at `from` to `to` with its new key, shifting the entries between.
void moveEntry(Index& index, std::size_t from, std::size_t to, std::uint64_t key, std::uint32_t row)
{
    auto keys = index.keys.begin();
    auto places = index.rows.begin();
    if (to < from) {
        std::move_backward(keys + std::ptrdiff_t(to), keys + std::ptrdiff_t(from), keys + std::ptrdiff_t(from) + 1);
        std::move_backward(
            places + std::ptrdiff_t(to), places + std::ptrdiff_t(from), places + std::ptrdiff_t(from) + 1);
    } else if (to > from) {
        std::move(keys + std::ptrdiff_t(from) + 1, keys + std::ptrdiff_t(to) + 1, keys + std::ptrdiff_t(from));
        std::move(places + std::ptrdiff_t(from) + 1, places + std::ptrdiff_t(to) + 1, places + std::ptrdiff_t(from));
    }
    index.keys[to] = key;
    index.rows[to] = row;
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
            index.keys.push_back(key);
            index.rows.push_back(row);
            from = index.rows.size() - 1;
        } else if (index.keys[from] == key) {
            continue;
        }
        const std::size_t to = placeFor(index, from, key, row);
        moveEntry(index, from, to, key, row);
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
    index->keys.reserve(old.keys.size() + entries.size());
    index->rows.reserve(old.keys.size() + entries.size());
    auto next = entries.begin();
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
    return index;
}

} // namespace

void TableCopy::updateIndexes(const std::vector<std::uint32_t>& rows, std::uint64_t changedColumns, bool added)
{
    if (rows.empty())
        return;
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
