#pragma once
// The inside of Query, shared by its files: the buffered rows, the view the filter leaves of them,
// the cursor and the edit state, and the steps that keep them and the listeners in agreement.

#include "db/query/filter_expression.h"
#include "db/query/query.h"
#include "db/query/row_buffer.h"
#include "db/query/row_places.h"
#include "system/error.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace db {

inline bool isEditing(QueryState state)
{
    return state == QueryState::Edit || state == QueryState::Insert;
}

// A statement's rows as read, with their places when only those of a condition were read.
struct QueryReading
{
    std::vector<FieldInfo> fields;
    std::unique_ptr<RowBuffer> rows;
    std::optional<std::vector<RowPlace>> places;
};

// The rows of a new reading merged with the rows a query keeps; `narrowed` when the rows read were
// only those of the filter.
struct QueryReread
{
    MergedRows merged;
    bool narrowed = false;
};

struct Query::Impl
{
    Impl(Query& q, Connection& c, QString n)
        : query(q)
        , connection(c)
        , name(std::move(n))
    {
    }

    Query& query;
    Connection& connection;
    QString name;
    QStringList sql;

    bool active = false;
    std::vector<FieldInfo> fields;
    // The fields of the statement last read, whose display settings a re-read of the same
    // statement keeps.
    std::vector<FieldInfo> closedFields;
    QString closedSql;
    std::unique_ptr<RowBuffer> rows;
    // Buffer rows shown, ascending: those that passed the filter when it was last applied, plus
    // rows added or posted since (a row the user just saved does not vanish from under them).
    std::vector<std::uint32_t> view;
    int current = -1;
    bool bof = true;
    bool eof = true;

    QueryState state = QueryState::Inactive;
    std::vector<QVariant> pending; // the values of the row being edited or inserted
    bool modified = false;
    int rowBeforeInsert = -1; // where the cursor goes back to when a new row is cancelled
    bool posting = false;
    bool removing = false;

    bool readOnly = false;
    int tag = 0;

    QString filterText;
    bool filtered = false;
    std::optional<FilterExpression> filter; // the text read, bound to the fields while active

    std::vector<QueryListener*> listeners;

    std::optional<FilterSource> source; // for the next open
    // The rows held are only those the data source gave for the filter from `heldSource`:
    // `places` is parallel to the buffer rows and says where each stands among all the rows of
    // that table.
    bool narrowed = false;
    std::optional<FilterSource> heldSource;
    std::vector<RowPlace> places;

    QString label() const { return name.isEmpty() ? QStringLiteral("Query") : name; }

    template <typename F> void notify(F&& f)
    {
        const std::vector<QueryListener*> copy = listeners;
        for (QueryListener* l : copy) {
            if (std::find(listeners.begin(), listeners.end(), l) != listeners.end())
                f(*l);
        }
    }

    void setState(QueryState s)
    {
        if (state == s)
            return;
        state = s;
        notify([s](QueryListener& l) { l.stateChanged(s); });
    }

    void moveCursor(int oldRow, int newRow)
    {
        current = newRow;
        if (oldRow != newRow)
            notify([oldRow, newRow](QueryListener& l) { l.cursorMoved(oldRow, newRow); });
    }

    int count() const { return static_cast<int>(view.size()); }

    void requireActive() const
    {
        if (!active)
            throw rulmo::Error(QStringLiteral("%1: the query is not open.").arg(label()));
    }

    void requireWritable() const
    {
        if (readOnly)
            throw rulmo::Error(QStringLiteral("Dataset is read-only."));
    }

    void checkField(int field) const
    {
        if (field < 0 || field >= static_cast<int>(fields.size()))
            throw rulmo::Error(QStringLiteral("%1: there is no field number %2.").arg(label()).arg(field));
    }

    std::vector<FilterColumn> filterColumns() const;
    // Binds a filter to the fields; its error names the query.
    void bindFilter(FilterExpression& expression) const;

    bool filtering() const { return filtered && filter.has_value(); }

    // The rows that pass the filter, from the buffer.
    void computeView();

    // Applies the filter anew; the current row stays current when it still passes.
    void refilter();
    // The same after the buffer's rows were replaced: `kept` is the buffer row that was current.
    void showFilteredRows(std::optional<std::uint32_t> kept);

    // Reads the statement `text`: only the rows that pass `expression` where `from` and the text
    // allow it, else every row.
    QueryReading read(const QString& text, const FilterExpression* expression, const std::optional<FilterSource>& from);
    // The SQL condition that narrows the reading of `text` to the rows `expression` lets through,
    // and the fields it names.
    struct Narrowing
    {
        QString condition;
        QStringList fields;
    };
    std::optional<Narrowing> narrowing(const QString& text, const FilterExpression& expression) const;
    // The rows for a new filter (every row for none) around the rows kept here. Rows that can no
    // longer be paired with their records (another program made a key twice) come as every row
    // of the statement, read as it stands; a statement that no longer gives the columns held
    // (another program changed the table) is refused.
    QueryReread reread(const FilterExpression* expression);
    // Takes the rows of a new reading and shows those that pass the filter.
    void install(QueryReread reread);

    // Ends a pending edit before the cursor or the rows change: posted when it changed
    // something, cancelled otherwise. False when a record event abandoned the post.
    bool settle();

    // Makes room for a new row at position `row` of the view and starts inserting there.
    void beginInsert(int row);

    // Takes buffer row view[row] out of the buffer and the view.
    void dropRow(int row);

    // Lets go of the rows and fields (keeping the fields' display settings for the next open).
    void finishClose();
};

} // namespace db
