/*
 * Keeps a query's buffered rows, the list of rows shown, the cursor and the edit state in
 * agreement, and tells the listeners of each change after making it. Filtering rebuilds the list
 * from the buffer, while inserting and dropping a row patch it in place, together with the row
 * places when the buffer is narrowed. Listeners and the cursor count positions in `view`; the
 * values in it are buffer rows, and the two must not be mixed.
 */
#include "db/query/query_impl.h"

namespace db {

std::vector<FilterColumn> Query::Impl::filterColumns() const
{
    std::vector<FilterColumn> columns;
    columns.reserve(fields.size());
    for (const FieldInfo& f : fields)
        columns.push_back({f.name, f.kind});
    return columns;
}

void Query::Impl::bindFilter(FilterExpression& expression) const
{
    try {
        expression.bind(filterColumns());
    } catch (const rulmo::Error& e) {
        if (name.isEmpty())
            throw;
        throw rulmo::Error(QStringLiteral("%1: %2").arg(name, e.message()));
    }
}

void Query::Impl::computeView()
{
    view.clear();
    const int n = rows ? rows->rowCount() : 0;
    // A filter that answers the same for every row needs no row tests: true lists them all, false
    // leaves the list empty.
    std::optional<bool> constant = filtering() ? filter->constantResult() : std::optional<bool>(true);
    if (constant) {
        if (*constant) {
            view.resize(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                view[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i);
        }
        view.shrink_to_fit();
        return;
    }
    // Going upward keeps `view` ascending, which the binary search in showFilteredRows() needs.
    for (int i = 0; i < n; ++i) {
        if (filter->matches(*rows, i))
            view.push_back(static_cast<std::uint32_t>(i));
    }
    view.shrink_to_fit();
}

void Query::Impl::refilter()
{
    showFilteredRows(
        current >= 0 ? std::optional<std::uint32_t>(view[static_cast<std::size_t>(current)]) : std::nullopt);
}

void Query::Impl::showFilteredRows(std::optional<std::uint32_t> kept)
{
    computeView();
    notify([](QueryListener& l) { l.queryReset(); });
    int row = view.empty() ? -1 : 0;
    bool stayed = false;
    if (kept) {
        // With view {2, 5, 7} and kept 7 the cursor lands on position 2; with kept 6, which did
        // not pass, it falls back to position 0.
        const auto it = std::lower_bound(view.begin(), view.end(), *kept);
        if (it != view.end() && *it == *kept) {
            row = static_cast<int>(it - view.begin());
            stayed = true;
        }
    }
    current = -1;
    moveCursor(-1, row);
    bof = view.empty() || !stayed;
    eof = view.empty();
}

bool Query::Impl::settle()
{
    if (!isEditing(state))
        return true;
    if (modified)
        query.post();
    else
        query.cancel();
    return !isEditing(state);
}

void Query::Impl::beginInsert(int row)
{
    // With view {2, 5} and row 1 the new row becomes buffer row 5: the old 5 shifts to 6 and the
    // view ends as {2, 5, 6}. Behind the last shown row it goes to the end of the buffer.
    const std::uint32_t bufferRow
        = row < count() ? view[static_cast<std::size_t>(row)] : static_cast<std::uint32_t>(rows->rowCount());
    rows->insertRow(static_cast<int>(bufferRow));
    if (narrowed) {
        places.insert(places.begin() + bufferRow, RowPlace {});
        placeAddedRow(places, bufferRow);
    }
    for (std::uint32_t& r : view) {
        if (r >= bufferRow)
            ++r;
    }
    view.insert(view.begin() + row, bufferRow);

    rowBeforeInsert = current;
    pending.assign(fields.size(), QVariant());
    modified = false;
    notify([row](QueryListener& l) { l.rowInserted(row); });
    const int oldRow = current >= row ? current + 1 : current;
    current = oldRow;
    moveCursor(oldRow, row);
    bof = false;
    eof = false;
    setState(QueryState::Insert);

    try {
        if (query.onNewRecord)
            query.onNewRecord(query);
    } catch (const Abort&) {
        // The handler may have ended the insert itself, so only one still open is cancelled.
        if (state == QueryState::Insert)
            query.cancel();
        return;
    } catch (...) {
        // The row is not begun; the after-cancel event undoes what the handler had marked.
        if (state == QueryState::Insert) {
            try {
                query.cancel();
            } catch (...) {
            }
        }
        throw;
    }
    modified = false; // values given by the new-record event do not make the row touched
}

// Leaves `current` untouched, so the caller has to set it afterwards.
void Query::Impl::dropRow(int row)
{
    const std::uint32_t bufferRow = view[static_cast<std::size_t>(row)];
    rows->removeRow(static_cast<int>(bufferRow));
    if (narrowed)
        places.erase(places.begin() + bufferRow);
    view.erase(view.begin() + row);
    for (std::uint32_t& r : view) {
        if (r > bufferRow)
            --r;
    }
    notify([row](QueryListener& l) { l.rowRemoved(row); });
}

void Query::Impl::finishClose()
{
    closedFields = std::move(fields);
    fields.clear();
    rows.reset();
    narrowed = false;
    heldSource.reset();
    places = {};
    view.clear();
    view.shrink_to_fit();
    pending.clear();
    modified = false;
    current = -1;
    bof = true;
    eof = true;
    active = false;
    if (filter)
        filter = FilterExpression::parse(filterText); // bound again to the fields of the next open
    notify([](QueryListener& l) { l.queryReset(); });
    setState(QueryState::Inactive);
}

} // namespace db
