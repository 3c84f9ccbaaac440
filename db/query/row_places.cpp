/*
 * Matches the rows a query holds to record numbers in its table, then uses those numbers to weave
 * kept rows into a fresh reading. readPlaces walks the table beside the buffer and gives up at the
 * first disagreement, so its result is complete or absent. placeAddedRow fills in the place of a
 * row put in between, and mergeKeptRows steps through both lists by anchor, as a merge sort does.
 * A place belongs to a row by index alone, so rows and places must be inserted together.
 */
#include "db/query/row_places.h"

#include "db/query/query.h"
#include "system/error.h"

#include <map>
#include <unordered_set>
#include <utility>

namespace db {

namespace {

bool sameValue(const QVariant& a, const QVariant& b)
{
    return a.isNull() == b.isNull() && (a.isNull() || a == b);
}

QString quotedName(const QString& name)
{
    // A backtick inside the name is doubled, or it would end the identifier early.
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + quoted + QLatin1Char('`');
}

using KeyText = std::pair<bool, QString>; // empty, and the value's text

KeyText keyText(const QVariant& value)
{
    // The flag keeps a null key apart from a value whose text is empty.
    return {value.isNull(), value.isNull() ? QString() : value.toString()};
}

} // namespace

void placeAddedRow(std::vector<RowPlace>& places, std::size_t at)
{
    // The new element must already be in the list at this index. Put between anchors 3 and 7, it
    // takes 7; a following added row passes on its own anchor, so neighbours can share one.
    RowPlace& added = places[at];
    added.anchor = at + 1 < places.size() ? places[at + 1].anchor : RowPlace::kEnd;
    added.record = -1;
    added.kept = true;
}

std::optional<std::vector<RowPlace>> readPlaces(Connection& connection, const FilterSource& source,
    const std::optional<QString>& condition, const RowBuffer& rows, const std::vector<PairedColumn>& paired)
{
    // The record number comes first, so paired column c is result column c + 1.
    QString sql = QStringLiteral("SELECT rowid");
    for (const PairedColumn& column : paired) {
        if (column.bufferColumn < 0)
            return std::nullopt;
        sql += QStringLiteral(", ") + quotedName(column.tableColumn);
    }
    sql += QStringLiteral(" FROM ") + quotedName(source.table);
    if (condition)
        sql += QStringLiteral(" WHERE ") + *condition;
    std::vector<RowPlace> places;
    places.reserve(static_cast<std::size_t>(rows.rowCount()));
    try {
        ResultSet result = connection.query(sql);
        while (result.next()) {
            const int row = static_cast<int>(places.size());
            // More records than rows ends it here, before the comparison reads past the buffer's
            // last row.
            if (row >= rows.rowCount() || result.isNull(0))
                return std::nullopt;
            for (std::size_t c = 0; c < paired.size(); ++c)
                if (!sameValue(result.value(static_cast<int>(c) + 1), rows.value(row, paired[c].bufferColumn)))
                    return std::nullopt;
            const std::int64_t record = result.integer(0);
            if (!places.empty() && record <= places.back().record)
                return std::nullopt; // not in record order
            places.push_back({record, record, false});
        }
    } catch (const rulmo::DataSourceError&) {
        return std::nullopt;
    }
    if (static_cast<int>(places.size()) != rows.rowCount())
        return std::nullopt;
    return places;
}

MergedRows mergeKeptRows(const RowBuffer& held, const std::vector<RowPlace>& heldPlaces,
    std::unique_ptr<RowBuffer> read, std::vector<RowPlace> readPlaces, int keyField,
    const std::function<bool(int)>& passes)
{
    std::vector<int> kept;
    std::vector<RowPlace> keptPlaces;
    std::unordered_set<std::int64_t> keptRecords;
    for (int row = 0; row < held.rowCount(); ++row) {
        const RowPlace& place = heldPlaces[static_cast<std::size_t>(row)];
        if (!place.kept)
            continue;
        kept.push_back(row);
        keptPlaces.push_back(place);
        if (place.record >= 0)
            keptRecords.insert(place.record);
    }
    MergedRows merged;
    if (kept.empty()) {
        merged.oldRow.assign(readPlaces.size(), -1);
        merged.rows = std::move(read);
        merged.places = std::move(readPlaces);
        return merged;
    }
    // True means the read row goes into the result; false means a kept row stands for it.
    std::vector<bool> taken(readPlaces.size(), true);
    for (std::size_t i = 0; i < readPlaces.size(); ++i)
        taken[i] = keptRecords.count(readPlaces[i].record) == 0;

    // An added row not yet found in the table was appended to it: among the rows read with its
    // key, the one of the latest record.
    std::map<KeyText, std::vector<std::size_t>> byKey;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (keptPlaces[k].record >= 0 || !passes(kept[k]))
            continue;
        if (byKey.empty()) {
            // Indexes go in by rising record, so the last one under a key is the latest.
            for (std::size_t i = 0; i < readPlaces.size(); ++i)
                if (taken[i])
                    byKey[keyText(read->value(static_cast<int>(i), keyField))].push_back(i);
        }
        const auto it = byKey.find(keyText(held.value(kept[k], keyField)));
        if (it == byKey.end())
            continue;
        std::vector<std::size_t>& candidates = it->second;
        while (!candidates.empty() && !taken[candidates.back()])
            candidates.pop_back();
        if (candidates.empty())
            continue;
        // With records 8 and 11 read under the added row's key, 11 is dropped from the reading and
        // its number noted on the kept row; 8 stays. The anchor is left alone, so the row keeps
        // its position.
        taken[candidates.back()] = false;
        keptPlaces[k].record = readPlaces[candidates.back()].record;
        candidates.pop_back();
    }

    std::vector<ValueKind> kinds;
    for (int c = 0; c < held.columnCount(); ++c)
        kinds.push_back(held.kind(c));
    merged.rows = std::make_unique<RowBuffer>(std::move(kinds));
    std::size_t k = 0;
    std::size_t i = 0;
    const auto append = [&](const RowBuffer& from, int row, const RowPlace& place, int oldRow) {
        const int at = merged.rows->rowCount();
        merged.rows->insertRow(at);
        merged.rows->setRowValues(at, from.rowValues(row));
        merged.places.push_back(place);
        merged.oldRow.push_back(oldRow);
    };
    for (;;) {
        while (i < readPlaces.size() && !taken[i])
            ++i;
        const bool readLeft = i < readPlaces.size();
        // A kept row read from the table never has the record of a row read now; an added row
        // stands before the record of its anchor.
        if (k < kept.size() && (!readLeft || keptPlaces[k].anchor <= readPlaces[i].anchor)) {
            // Equal anchors favour the kept row: read records 2, 5 and 9 with an added row
            // anchored at 5 give 2, added, 5, 9. A row at kEnd waits until the reading runs out.
            append(held, kept[k], keptPlaces[k], kept[k]);
            ++k;
        } else if (readLeft) {
            append(*read, static_cast<int>(i), readPlaces[i], -1);
            ++i;
        } else {
            break;
        }
    }
    return merged;
}

} // namespace db
