/*
 * Runs a record cursor over rows held in memory, with filtering and editing on top. The shared
 * state lives in Impl: `rows` is the buffer, `view` lists the buffer rows that are visible,
 * `current` is a position in `view`, and `pending` holds the values of the record being edited.
 * open() fills these, the navigation methods settle an unfinished edit before they move, and
 * post() writes `pending` back to the buffer. Changes of the filter redo the view, or read the
 * rows again when the buffer holds a narrowed set. Listeners are told about resets, cursor moves
 * and changed rows.
 */
#include "db/query/query.h"

#include "db/query/query_impl.h"

#include <algorithm>
#include <optional>

namespace db {

namespace {

// Raises a record event with its re-entrance flag up; false when the handler abandoned the
// operation with Abort. Any other error propagates.
bool raiseRecordEvent(bool& running, const Query::Handler& handler, Query& query)
{
    struct FlagUp
    {
        bool& flag;
        explicit FlagUp(bool& f)
            : flag(f)
        {
            flag = true;
        }
        // Runs on each way out, also when an error other than Abort passes through; a flag left up
        // would make every later post() or remove() of that record refuse to start.
        ~FlagUp() { flag = false; }
    } const up(running);
    try {
        if (handler)
            handler(query);
    } catch (const Abort&) {
        return false;
    }
    return true;
}

} // namespace

Query::Query(Connection& connection, QString name)
    : d(std::make_unique<Impl>(*this, connection, std::move(name)))
{
}

Query::~Query() = default;

const QString& Query::name() const
{
    return d->name;
}

Connection& Query::connection() const
{
    return d->connection;
}

QStringList& Query::sql()
{
    return d->sql;
}

const QStringList& Query::sql() const
{
    return d->sql;
}

// Reads into a local result and binds the filter before replacing the rows, so an error from
// either leaves the query closed. Display settings remembered from the last opening are given back
// to fields of the same name and kind, provided the SQL text has not changed.
void Query::open()
{
    if (d->active)
        return;
    const QString text = d->sql.join(u'\n');
    QueryReading reading = d->read(text, d->filtering() ? &*d->filter : nullptr, d->source);
    if (text != d->closedSql)
        d->closedFields.clear();
    for (FieldInfo& info : reading.fields) {
        for (const FieldInfo& old : d->closedFields) {
            if (old.kind == info.kind && old.name.compare(info.name, Qt::CaseInsensitive) == 0) {
                info.display = old.display;
                break;
            }
        }
    }

    // Swapped rather than moved, so that a failing bind can put the previous field list back.
    std::swap(d->fields, reading.fields);
    if (d->filtering()) {
        try {
            d->bindFilter(*d->filter);
        } catch (...) {
            std::swap(d->fields, reading.fields);
            throw;
        }
    }
    d->closedFields.clear();
    d->closedSql = text;
    d->rows = std::move(reading.rows);
    d->narrowed = reading.places.has_value();
    // Keeps the source these rows came from, as setFilterSource() may replace d->source while the
    // query is open.
    d->heldSource = d->narrowed ? d->source : std::nullopt;
    d->places = d->narrowed ? std::move(*reading.places) : std::vector<RowPlace>();
    d->active = true;
    d->computeView();
    // Needs the finished view. With visible rows the cursor starts on row 0 with only bof set;
    // without them it is -1 with both bof and eof set.
    d->current = d->view.empty() ? -1 : 0;
    d->bof = true;
    d->eof = d->view.empty();
    d->pending.clear();
    d->modified = false;
    d->notify([](QueryListener& l) { l.queryReset(); });
    d->setState(QueryState::Browse);
    if (d->current >= 0)
        d->notify([](QueryListener& l) { l.cursorMoved(-1, 0); });
}

void Query::close()
{
    if (!d->active)
        return;
    if (isEditing(d->state)) {
        // The after-cancel event still runs, so the marks of a begun row do not outlive it.
        try {
            cancel();
        } catch (...) {
            // An error from cancel() still reaches the caller, but only after the query has been
            // closed.
            d->finishClose();
            throw;
        }
    }
    d->finishClose();
}

bool Query::isActive() const
{
    return d->active;
}

void Query::execSql()
{
    d->connection.execute(d->sql.join(u'\n'));
}

int Query::fieldCount() const
{
    return static_cast<int>(d->fields.size());
}

const FieldInfo& Query::fieldInfo(int field) const
{
    d->checkField(field);
    return d->fields[static_cast<std::size_t>(field)];
}

// When two columns share a name, the first one is found; -1 means there is none.
int Query::fieldIndex(QStringView name) const
{
    for (std::size_t i = 0; i < d->fields.size(); ++i) {
        if (QStringView(d->fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int Query::fieldByName(QStringView name) const
{
    const int field = fieldIndex(name);
    if (field < 0)
        throw rulmo::Error(QStringLiteral("Field not found : \"%1\"").arg(name));
    return field;
}

void Query::setFieldDisplay(int field, const FieldDisplay& display)
{
    d->checkField(field);
    d->fields[static_cast<std::size_t>(field)].display = display;
    d->notify([field](QueryListener& l) { l.fieldDisplayChanged(field); });
}

// Gives an invalid QVariant when there is no current row, while a bad field number throws even
// then. During an edit the value comes from `pending`, otherwise from the buffer by way of the
// view: with view {2, 5, 9} and current 1, buffer row 5 is read.
QVariant Query::value(int field) const
{
    d->checkField(field);
    if (d->current < 0)
        return {};
    if (isEditing(d->state))
        return d->pending[static_cast<std::size_t>(field)];
    return d->rows->value(static_cast<int>(d->view[static_cast<std::size_t>(d->current)]), field);
}

QVariant Query::value(QStringView fieldName) const
{
    return value(fieldByName(fieldName));
}

QVariant Query::valueAt(int row, int field) const
{
    d->checkField(field);
    if (row < 0 || row >= d->count())
        throw rulmo::Error(QStringLiteral("%1: there is no row %2.").arg(d->label()).arg(row));
    // The row being edited shows its unposted values, so a view of all rows agrees with value().
    if (row == d->current && isEditing(d->state))
        return d->pending[static_cast<std::size_t>(field)];
    return d->rows->value(static_cast<int>(d->view[static_cast<std::size_t>(row)]), field);
}

void Query::setValue(int field, const QVariant& value)
{
    d->requireActive();
    d->requireWritable();
    d->checkField(field);
    const FieldInfo& info = d->fields[static_cast<std::size_t>(field)];
    if (!isEditing(d->state))
        throw rulmo::Error(QStringLiteral("%1: cannot set field \"%2\": the record is not being edited or inserted.")
                               .arg(d->label(), info.name));
    // Converted to the field's kind before anything is stored, so a value that does not fit leaves
    // the record as it was.
    QVariant converted;
    if (!RowBuffer::toKind(value, info.kind, converted))
        throw rulmo::ConversionError(QStringLiteral("%1: the value \"%2\" does not fit the %3 field \"%4\".")
                                         .arg(d->label(), value.toString(), valueKindName(info.kind), info.name));
    QVariant& slot = d->pending[static_cast<std::size_t>(field)];
    // Null is compared separately because a null variant can equal the zero or empty value of its
    // type, and going from empty to 0 has to count as a change. Setting an equal value leaves the
    // record unmodified and notifies nobody.
    if (slot.isNull() == converted.isNull() && slot == converted)
        return;
    slot = converted;
    d->modified = true;
    const int row = d->current;
    d->notify([row](QueryListener& l) { l.rowChanged(row); });
}

void Query::setValue(QStringView fieldName, const QVariant& value)
{
    setValue(fieldByName(fieldName), value);
}

void Query::first()
{
    d->requireActive();
    if (!d->settle())
        return;
    d->moveCursor(d->current, d->view.empty() ? -1 : 0);
    d->bof = true;
    d->eof = d->view.empty();
}

// Stepping back from row 0 leaves the cursor there and only raises bof; a further call then does
// nothing.
void Query::prior()
{
    d->requireActive();
    if (!d->settle())
        return;
    if (d->view.empty()) {
        d->bof = d->eof = true;
        return;
    }
    if (d->bof)
        return;
    d->eof = false;
    if (d->current > 0)
        d->moveCursor(d->current, d->current - 1);
    else
        d->bof = true;
}

// The mirror of prior(): eof comes up only on a step past the last row, and the cursor stays on
// that row. With three rows, calls from row 0 go to 1, then 2, and the third sets eof, so a loop
// that runs until eof sees each row once.
void Query::next()
{
    d->requireActive();
    if (!d->settle())
        return;
    if (d->view.empty()) {
        d->bof = d->eof = true;
        return;
    }
    if (d->eof)
        return;
    d->bof = false;
    if (d->current + 1 < d->count())
        d->moveCursor(d->current, d->current + 1);
    else
        d->eof = true;
}

void Query::last()
{
    d->requireActive();
    if (!d->settle())
        return;
    // On an empty view count() - 1 is -1, which is the value for no current row.
    d->moveCursor(d->current, d->count() - 1);
    d->bof = d->view.empty();
    d->eof = true;
}

void Query::moveTo(int row)
{
    d->requireActive();
    if (row < 0 || row >= d->count())
        throw rulmo::Error(QStringLiteral("%1: there is no row %2.").arg(d->label()).arg(row));
    // Moving to the row the cursor is already on returns before settle(), so an edit in progress
    // stays open.
    if (row == d->current)
        return;
    // Taken before settle(), which can remove the new row and move the cursor. If the untouched
    // new row is 2 of 5 rows, a move to 4 becomes a move to 3, while a move to 1 stays as it is.
    const bool inserting = d->state == QueryState::Insert;
    const int newRow = d->current;
    const int rowsBefore = d->count();
    if (!d->settle())
        return;
    // Settling dropped an untouched new row: the rows after it moved up by one.
    if (inserting && d->count() < rowsBefore && row > newRow)
        --row;
    d->moveCursor(d->current, row);
    d->bof = false;
    d->eof = false;
}

bool Query::bof() const
{
    return d->bof;
}

bool Query::eof() const
{
    return d->eof;
}

int Query::currentRow() const
{
    return d->current;
}

// Counts from 1; 0 means there is no current row.
int Query::recordNumber() const
{
    return d->current + 1;
}

int Query::recordCount() const
{
    return d->count();
}

bool Query::isEmpty() const
{
    return d->view.empty();
}

QueryState Query::state() const
{
    return d->state;
}

void Query::append()
{
    d->requireActive();
    d->requireWritable();
    if (!d->settle())
        return;
    d->beginInsert(d->count());
}

void Query::insert()
{
    d->requireActive();
    d->requireWritable();
    if (!d->settle())
        return;
    // An empty view has current -1, which is raised to 0 so that the new row becomes the first.
    d->beginInsert(std::max(d->current, 0));
}

void Query::edit()
{
    d->requireActive();
    d->requireWritable();
    if (isEditing(d->state))
        return;
    if (d->view.empty()) {
        append();
        return;
    }
    // Works on a copy: setValue() changes only `pending`, so the buffer keeps the old values until
    // post() and cancel() has nothing to restore there.
    d->pending = d->rows->rowValues(static_cast<int>(d->view[static_cast<std::size_t>(d->current)]));
    d->modified = false;
    d->setState(QueryState::Edit);
}

void Query::post()
{
    d->requireActive();
    if (!isEditing(d->state))
        throw rulmo::Error(QStringLiteral("%1: there is nothing to post: the record is not being edited or inserted.")
                               .arg(d->label()));
    // Stops a before-post handler from calling post() again on the same record.
    if (d->posting)
        throw rulmo::Error(QStringLiteral("%1: the record is already being posted.").arg(d->label()));
    // The state is still editing while the handler runs, so it can call setValue() and those
    // values are written too. If it throws Abort, the record stays in edit with its pending
    // values.
    if (!raiseRecordEvent(d->posting, onBeforePost, *this))
        return;
    if (!isEditing(d->state))
        return; // the event settled the record itself
    // The row already shows the pending values, so only the state changes for a view.
    const std::uint32_t bufferRow = d->view[static_cast<std::size_t>(d->current)];
    d->rows->setRowValues(static_cast<int>(bufferRow), d->pending);
    // `places` is indexed by buffer row, as `rows` is, not by position in the view.
    if (d->narrowed)
        d->places[bufferRow].kept = true;
    d->pending.clear();
    d->modified = false;
    d->setState(QueryState::Browse);
}

void Query::cancel()
{
    if (!d->active || !isEditing(d->state))
        return;
    if (d->state == QueryState::Insert) {
        const int row = d->current;
        d->pending.clear();
        d->modified = false;
        d->dropRow(row);
        // The row the cursor left may no longer exist. If it was 4 and four rows remain, the
        // cursor goes to 3; if it was -1 and rows exist, it goes to 0; with no rows it stays -1.
        int back = d->rowBeforeInsert;
        if (back >= d->count())
            back = d->count() - 1;
        if (back < 0 && !d->view.empty())
            back = 0;
        d->current = -1;
        d->moveCursor(-1, back);
        d->bof = d->eof = d->view.empty();
        d->setState(QueryState::Browse);
    } else {
        const bool changed = d->modified;
        d->pending.clear();
        d->modified = false;
        if (changed) {
            const int row = d->current;
            d->notify([row](QueryListener& l) { l.rowChanged(row); });
        }
        d->setState(QueryState::Browse);
    }
    // Runs after both branches, once the state is Browse again. Errors other than Abort propagate,
    // which close() allows for.
    try {
        if (onAfterCancel)
            onAfterCancel(*this);
    } catch (const Abort&) {
        // nothing is left to abandon
    }
}

void Query::remove()
{
    d->requireActive();
    d->requireWritable();
    // A new row was never posted, so deleting it amounts to cancelling it, and onBeforeDelete is
    // not raised.
    if (d->state == QueryState::Insert) {
        cancel();
        return;
    }
    if (d->view.empty())
        throw rulmo::Error(QStringLiteral("%1: there is no record to delete.").arg(d->label()));
    if (d->removing)
        throw rulmo::Error(QStringLiteral("%1: the record is already being deleted.").arg(d->label()));
    if (!raiseRecordEvent(d->removing, onBeforeDelete, *this))
        return;
    if (d->state == QueryState::Insert || d->current < 0)
        return; // the event changed the query under us; nothing sensible to delete
    const int row = d->current;
    d->pending.clear();
    d->modified = false;
    d->dropRow(row);
    d->current = -1;
    // The cursor keeps its position, which now holds the following row: after deleting row 1 of 5
    // it is again at 1, after deleting row 4 it falls back to 3.
    d->moveCursor(-1, d->view.empty() ? -1 : std::min(row, d->count() - 1));
    d->bof = d->eof = d->view.empty();
    d->setState(QueryState::Browse);
}

bool Query::isModified() const
{
    return d->modified;
}

void Query::setReadOnly(bool readOnly)
{
    // Switching during an edit would make setValue() refuse values for a record that is still
    // open.
    if (readOnly && isEditing(d->state))
        throw rulmo::Error(
            QStringLiteral("%1: cannot become read-only while a record is being edited.").arg(d->label()));
    d->readOnly = readOnly;
}

bool Query::isReadOnly() const
{
    return d->readOnly;
}

int Query::tag() const
{
    return d->tag;
}

void Query::setTag(int tag)
{
    d->tag = tag;
}

// What can fail comes first: parsing, binding, settling the current edit and reading again all
// happen before the new text and expression are stored, so a failure in any of them leaves the old
// filter in force.
void Query::setFilter(const QString& text)
{
    if (text == d->filterText)
        return;
    // Adds the query's name to a parse error so that the message tells which query it concerns;
    // without a name the error passes on unchanged.
    FilterExpression expression = [&] {
        try {
            return FilterExpression::parse(text);
        } catch (const rulmo::Error& e) {
            if (d->name.isEmpty())
                throw;
            throw rulmo::Error(QStringLiteral("%1: %2").arg(d->name, e.message()));
        }
    }();
    // Binding needs the columns, which are known only while the query is open.
    if (d->active)
        d->bindFilter(expression);
    if (d->active && d->filtered && !d->settle())
        return; // a record event abandoned the post: the old filter stays
    // Read before the text is taken: an error of the data source leaves the old filter in place.
    std::optional<QueryReread> reread;
    // Narrowed rows were read for a particular filter, so the buffer may lack rows that the new
    // one lets through.
    if (d->active && d->filtered && d->narrowed)
        reread = d->reread(&expression);
    d->filterText = text;
    d->filter = std::move(expression);
    if (reread)
        d->install(std::move(*reread));
    else if (d->active && d->filtered)
        d->refilter();
}

const QString& Query::filter() const
{
    return d->filterText;
}

void Query::setFiltered(bool filtered)
{
    if (filtered == d->filtered)
        return;
    // On a closed query only the switch is remembered; open() takes it into account.
    if (!d->active) {
        d->filtered = filtered;
        return;
    }
    // A filter given while the query was closed has not been bound yet. Doing it before settle()
    // means that a wrong field name does not post the current edit first.
    if (filtered && d->filter && !d->filter->isBound())
        d->bindFilter(*d->filter);
    if (!d->settle())
        return;
    std::optional<QueryReread> reread;
    // Switching off passes no filter. The flag changes only after the read, so an error from the
    // source leaves it as it was.
    if (d->narrowed)
        reread = d->reread(filtered && d->filter ? &*d->filter : nullptr);
    d->filtered = filtered;
    if (reread)
        d->install(std::move(*reread));
    else
        d->refilter();
}

// Leaves the rows already held alone; the next open() hands the new source to the read.
void Query::setFilterSource(std::optional<FilterSource> source)
{
    d->source = std::move(source);
}

// Counts the buffer, where recordCount() counts the view, so rows hidden by the filter are
// included here.
int Query::heldRowCount() const
{
    return d->rows ? d->rows->rowCount() : 0;
}

bool Query::isFiltered() const
{
    return d->filtered;
}

// Uses capacity rather than size, as a vector keeps its allocated space when it shrinks. Pending
// values and field descriptions are not counted.
std::size_t Query::memoryUsage() const
{
    return (d->rows ? d->rows->memoryUsage() : 0) + d->view.capacity() * sizeof(std::uint32_t)
        + d->places.capacity() * sizeof(RowPlace);
}

// Null and repeated registrations are ignored, so a listener hears each event once. Only the
// pointer is stored, so a listener must be removed before it is destroyed.
void Query::addListener(QueryListener* listener)
{
    if (listener && std::find(d->listeners.begin(), d->listeners.end(), listener) == d->listeners.end())
        d->listeners.push_back(listener);
}

void Query::removeListener(QueryListener* listener)
{
    d->listeners.erase(std::remove(d->listeners.begin(), d->listeners.end(), listener), d->listeners.end());
}

} // namespace db
