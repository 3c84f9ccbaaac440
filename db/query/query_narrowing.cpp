// The reading of a query whose filter goes to the data source, and its new readings when the
// filter changes.

#include "db/query/query_impl.h"

namespace db {

namespace {

// Columns are described first because the buffer needs their kinds before it can take a row.
// `places` stays empty here; only read() and reread() fill it.
QueryReading loadReading(ResultSet& result)
{
    QueryReading reading;
    std::vector<ValueKind> kinds;
    for (int c = 0; c < result.columnCount(); ++c) {
        FieldInfo info;
        info.name = result.columnName(c);
        info.kind = result.columnKind(c);
        kinds.push_back(info.kind);
        reading.fields.push_back(std::move(info));
    }
    reading.rows = std::make_unique<RowBuffer>(std::move(kinds));
    reading.rows->load(result);
    reading.rows->squeeze();
    return reading;
}

// The first match wins when a statement gives a name twice; -1 when there is none.
int fieldOf(const std::vector<FieldInfo>& fields, const QString& name)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// Order, kinds and names must agree, names without regard to case; display settings do not count.
bool sameColumns(const std::vector<FieldInfo>& a, const std::vector<FieldInfo>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].name.compare(b[i].name, Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

} // namespace

std::optional<Query::Impl::Narrowing> Query::Impl::narrowing(
    const QString& text, const FilterExpression& expression) const
{
    std::vector<FilterColumn> columns;
    for (const Connection::DeclaredColumn& column : connection.declaredColumns(text)) {
        if (!column.kind)
            return std::nullopt;
        columns.push_back({column.name, *column.kind});
    }
    // A copy is bound to the declared columns, so the caller's expression keeps its own binding to
    // the fields.
    FilterExpression bound = expression;
    try {
        bound.bind(columns);
    } catch (const rulmo::Error&) {
        return std::nullopt; // binding the fields read reports it
    }
    // An unknown result is an empty optional and does not equal true, so only a filter known to
    // pass everything stops here; one that is always false goes on to be put in SQL.
    if (bound.constantResult() == true)
        return std::nullopt; // every row passes: nothing to narrow
    std::optional<QString> condition = bound.sqlCondition();
    if (!condition)
        return std::nullopt;
    return Narrowing {std::move(*condition), bound.fieldNames()};
}

// Each step of the narrowed way can decline: no condition, no result from queryWhere(), or no
// places for the rows. The whole statement is then read instead, and the empty `places` tells the
// caller that every row is there and still has to be filtered.
QueryReading Query::Impl::read(
    const QString& text, const FilterExpression* expression, const std::optional<FilterSource>& from)
{
    const std::optional<Narrowing> narrowed = from && expression ? narrowing(text, *expression) : std::nullopt;
    if (narrowed) {
        if (std::optional<ResultSet> result = connection.queryWhere(text, narrowed->condition)) {
            QueryReading reading = loadReading(*result);
            // The key and the filter's fields, so that rows of equal key also agree on the
            // values that chose them.
            std::vector<PairedColumn> paired = {{from->keyField, fieldOf(reading.fields, from->keyField)}};
            for (const QString& field : narrowed->fields)
                paired.push_back({field, fieldOf(reading.fields, field)});
            reading.places = readPlaces(connection, *from, narrowed->condition, *reading.rows, paired);
            if (reading.places)
                return reading;
        }
    }
    ResultSet result = connection.query(text);
    return loadReading(result);
}

// Needs `heldSource` to be set. The expression must already be bound to `fields`, since it is also
// run over the rows held now.
QueryReread Query::Impl::reread(const FilterExpression* expression)
{
    QueryReading reading = read(sql.join(u'\n'), expression, heldSource);
    if (!sameColumns(reading.fields, fields))
        throw rulmo::DataSourceError(
            QStringLiteral("%1: the statement's columns changed while it was open; open it again.").arg(label()));
    QueryReread result;
    // Taken before the places of a full reading are filled in below; afterwards `places` would be
    // set in both cases and could not tell them apart.
    result.narrowed = reading.places.has_value();
    const int keyField = fieldOf(fields, heldSource->keyField);
    if (!reading.places) {
        // Every row was read: their places only serve to put the kept rows among them.
        reading.places
            = readPlaces(connection, *heldSource, std::nullopt, *reading.rows, {{heldSource->keyField, keyField}});
        if (!reading.places) {
            result.merged.rows = std::move(reading.rows);
            // With -1 everywhere, no row counts as carried over from the old buffer, and
            // `merged.places` stays empty, which install() allows for.
            result.merged.oldRow.assign(static_cast<std::size_t>(result.merged.rows->rowCount()), -1);
            return result;
        }
    }
    // Tests a row of the old buffer, not of the new reading.
    const auto passes = [&](int row) { return !expression || expression->matches(*rows, row); };
    result.merged
        = mergeKeptRows(*rows, places, std::move(reading.rows), std::move(*reading.places), keyField, passes);
    return result;
}

// Finds the current row in the new reading before anything is replaced, since `view` and `places`
// still describe the old buffer.
void Query::Impl::install(QueryReread reread)
{
    std::optional<std::uint32_t> kept;
    if (current >= 0) {
        const std::uint32_t old = view[static_cast<std::size_t>(current)];
        const RowPlace& was = places[old];
        const std::vector<int>& oldRow = reread.merged.oldRow;
        for (std::size_t row = 0; row < oldRow.size() && !kept; ++row) {
            // A row kept here is followed by its old buffer index, a row that was read by its
            // record in the table. The size test covers a reading that came without places.
            const bool same = was.kept ? oldRow[row] == static_cast<int>(old)
                                       : oldRow[row] < 0 && row < reread.merged.places.size()
                    && reread.merged.places[row].record == was.record;
            if (same)
                kept = static_cast<std::uint32_t>(row);
        }
    }
    rows = std::move(reread.merged.rows);
    narrowed = reread.narrowed;
    // Places serve only a narrowed buffer. With every row held, a later filter can work on the
    // buffer alone, so the source is let go as well.
    places = narrowed ? std::move(reread.merged.places) : std::vector<RowPlace>();
    if (!narrowed)
        heldSource.reset();
    showFilteredRows(kept);
}

} // namespace db
