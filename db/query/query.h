#pragma once
// Query: the dataset component that screens, pickers and reports work through. It reads a
// statement's rows into its own buffer, keeps a cursor and an edit state, filters the buffered
// rows with a small condition language, and raises record events; it never writes the files
// itself (the record rules attached to its events do).

#include "db/connection/connection.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace db {

enum class QueryState { Inactive, Browse, Edit, Insert };

// Thrown by an event handler to abandon a post or a delete silently: no message, the row
// keeps its state.
struct Abort
{
};

// Display settings of a field, read by the grid model.
struct FieldDisplay
{
    bool visible = true;
    QString title; // empty: the field's name
    QString displayFormat; // number pattern; empty: plain
    int displayWidth = 0; // characters; 0: natural width
};

struct FieldInfo
{
    QString name; // as the data source reports it
    ValueKind kind = ValueKind::Text;
    FieldDisplay display;
};

// Follows rows, cursor and state so that a view redraws only what changed. Rows are
// positions among the rows that pass the filter, from 0. Each notification comes after the
// change it reports; rowInserted and rowRemoved change the row count by one, so a model that
// keeps its own count can mirror them. cursorMoved gives the old position counted after the
// insertion or removal just reported, or -1 when that row is gone or no row was current.
class QueryListener
{
public:
    virtual ~QueryListener() = default;
    virtual void queryReset() { } // opened, closed, refiltered, fields changed
    virtual void rowInserted(int /*row*/) { }
    virtual void rowChanged(int /*row*/) { }
    virtual void rowRemoved(int /*row*/) { }
    virtual void cursorMoved(int /*oldRow*/, int /*newRow*/) { }
    virtual void stateChanged(QueryState /*state*/) { }
    virtual void fieldDisplayChanged(int /*field*/) { }
};

// The table whose rows a statement gives: one result row for each row of `table` it reads, in
// the table's record order (the statement orders none), each carrying that row's `keyField`; and
// every field a filter names is the table's column of the same name.
struct FilterSource
{
    QString table;
    QString keyField;
};

class Query
{
public:
    using Handler = std::function<void(Query&)>;

    explicit Query(Connection& connection, QString name = {});
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const QString& name() const;
    Connection& connection() const;

    // The statement text as lines, joined with line breaks when it runs.
    QStringList& sql();
    const QStringList& sql() const;

    void open(); // runs the statement and reads every row into the buffer
    void close(); // drops the buffer; a pending edit is lost
    bool isActive() const;
    void execSql(); // runs the statement for its effect (insert, update, delete)

    // Fields in select-list order.
    int fieldCount() const;
    const FieldInfo& fieldInfo(int field) const;
    int fieldIndex(QStringView name) const; // -1 when absent; letter case ignored
    int fieldByName(QStringView name) const; // throws "Field not found : " + the name in double quotes
    void setFieldDisplay(int field, const FieldDisplay& display);

    // Values: null QVariant for an empty field; Integer gives qlonglong, Number double,
    // Date QDate, Text QString, Logical bool.
    QVariant value(int field) const; // current row
    QVariant value(QStringView fieldName) const;
    QVariant valueAt(int row, int field) const;
    void setValue(int field, const QVariant& value); // in edit or insert state only
    void setValue(QStringView fieldName, const QVariant& value);

    // Cursor over the rows that pass the filter. Moving to another row settles a pending edit
    // first (posted when it changed something, cancelled otherwise); the cursor stays when the
    // post fails or is abandoned.
    void first();
    void prior();
    void next();
    void last();
    void moveTo(int row);
    bool bof() const;
    bool eof() const;
    int currentRow() const; // -1 when empty
    int recordNumber() const; // from 1; 0 when empty
    int recordCount() const;
    bool isEmpty() const;

    // States and record events.
    QueryState state() const;
    void append(); // new row at the end; raises new-record
    void insert(); // new row at the cursor; raises new-record
    void edit(); // on an empty query: append
    void post(); // raises before-post; an Abort abandons it silently, another error propagates
    void cancel(); // drops a new row or restores an edited one; raises after-cancel
    void remove(); // raises before-delete, then removes the row from the buffer
    bool isModified() const; // the pending edit changed something

    void setReadOnly(bool readOnly); // edits then fail with "Dataset is read-only."
    bool isReadOnly() const;

    int tag() const;
    void setTag(int tag);

    // Filter over the buffered rows; "0=0" lets every row through. A row added or saved since
    // the filter was applied stays shown until it is applied again (new text, filtering
    // switched, re-read).
    void setFilter(const QString& text); // takes effect at once; settles a pending edit first
    const QString& filter() const;
    void setFiltered(bool filtered);
    bool isFiltered() const;

    // With a source, the filter goes into what the data source reads, so the query holds only
    // the rows that pass it (the tables answer it from their indexes) where the text can be said
    // in SQL; it shows the same rows in the same order as reading every row and filtering them
    // here: a new filter reads the table again around the rows added and saved since it was
    // read, which keep their values and places. Without a source, or for a text SQL would read
    // otherwise, every row is read and filtered here.
    void setFilterSource(std::optional<FilterSource> source); // takes effect at the next open
    // Rows held in the buffer, shown or not.
    int heldRowCount() const;

    Handler onNewRecord;
    Handler onBeforePost;
    Handler onBeforeDelete;
    Handler onAfterCancel;

    // Bytes held for the rows read: the buffer with its texts, the list of rows shown, and where
    // the rows of a filter handed to the data source stand in their table.
    std::size_t memoryUsage() const;

    void addListener(QueryListener* listener);
    void removeListener(QueryListener* listener);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace db
