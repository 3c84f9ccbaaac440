#pragma once
// A query that hands its filter to the data source holds only the rows that pass it, yet must
// behave as one that holds every row and filters them itself. This file keeps where each held
// row stands among all the rows of the statement's table, so that rows read later for another
// filter fall into place around the rows added and saved here, and merges such a reading with
// the rows the query must keep as it has them.

#include "db/connection/connection.h"
#include "db/query/row_buffer.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace db {

struct FilterSource;

struct RowPlace
{
    static constexpr std::int64_t kEnd = std::numeric_limits<std::int64_t>::max(); // after every record

    // A row read from the table: its record number. A row added here: the record number of the
    // read row it was put before (the held rows keep their order among themselves), or kEnd when
    // it was put after every row.
    std::int64_t anchor = kEnd;
    // The row's record number where known: a read row's own, an added row's once found in a reading.
    std::int64_t record = -1;
    // Added or saved here: the query's values stand for it, a reading never replaces them.
    bool kept = false;
};

// Places a row added at position `at` of the held rows (before the row there, or after the last):
// it stands before the same record as that row.
void placeAddedRow(std::vector<RowPlace>& places, std::size_t at);

// A column of the source table read beside the record numbers, and the buffer column that must
// hold the same value in the same row.
struct PairedColumn
{
    QString tableColumn;
    int bufferColumn = -1;
};

// The record numbers of `rows`, read by a statement over the source table alone with the same
// condition (every record when it has none); nothing when they do not pair off with the rows one
// by one in record order with equal values in the paired columns (a join that gives a row twice
// or in another order, a condition the table cannot take, a table changed between the two
// statements).
std::optional<std::vector<RowPlace>> readPlaces(Connection& connection, const FilterSource& source,
    const std::optional<QString>& condition, const RowBuffer& rows, const std::vector<PairedColumn>& paired);

struct MergedRows
{
    std::unique_ptr<RowBuffer> rows;
    std::vector<RowPlace> places;
    std::vector<int> oldRow; // per merged row: the held row it was, or -1 for a row read
};

// The held rows the query keeps (kept places), merged in the table's order with the rows of a
// new reading that are not among them. `passes` tells for a held row whether the new filter lets
// it through: only such an added row can be among the rows read, found there by its key.
MergedRows mergeKeptRows(const RowBuffer& held, const std::vector<RowPlace>& heldPlaces,
    std::unique_ptr<RowBuffer> read, std::vector<RowPlace> readPlaces, int keyField,
    const std::function<bool(int)>& passes);

} // namespace db
