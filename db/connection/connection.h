#pragma once
// The data source: SQL statements over a folder of dBase tables, run by SQLite with a
// dBase virtual-table module; the statement texts are adapted to SQLite's dialect here.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace db {

// How a result column is shown and edited.
enum class ValueKind { Integer, Number, Date, Text, Logical };

// The kind as a word for messages: "integer", "number", "date", "text", "logical".
QString valueKindName(ValueKind kind);

class Connection;

// One running SELECT; steps through its rows. Column values are valid after next() returned true.
class ResultSet
{
public:
    ~ResultSet();
    ResultSet(ResultSet&&) noexcept;
    ResultSet& operator=(ResultSet&&) noexcept;

    int columnCount() const;
    QString columnName(int column) const; // as the statement or the file spells it
    ValueKind columnKind(int column) const; // declared kind; aggregates: the kind of their values

    bool next(); // false past the last row; throws rulmo::DataSourceError

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    double number(int column) const;
    QString text(int column) const;
    QDate date(int column) const;
    bool logical(int column) const;
    QVariant value(int column) const; // typed by columnKind; null QVariant for NULL

    // A value as the engine holds it, for a reader that takes every cell of many rows: one call,
    // nothing checked, converted or copied. `column` must lie in [0, columnCount()) and next()
    // must have returned true. Any other storage than the reader expects goes through the
    // reads above.
    enum class Storage { Null, Integer, Real, Text, Blob };
    struct RawValue
    {
        Storage storage = Storage::Null;
        std::int64_t integer = 0; // Integer
        double real = 0; // Real
        std::string_view text; // Text: its UTF-8 bytes, valid until next()
    };
    RawValue raw(int column) const;

private:
    friend class Connection;
    struct Impl;
    explicit ResultSet(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// Used by one thread at a time, with its result sets: the engine's own locking is off.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens by the bare file data source name ("rulmo.dsn"): the file is looked up in the DSN
    // folder (registry value "DefaultDSNDir", or the default folder of the set-up tool), its
    // "DefaultDir" names the folder of tables. `copiedText` is the file's text as this program has
    // just copied it there: it is taken instead of the file, which another program's copy may have
    // replaced since.
    void open(const QString& dsnFileName, const std::optional<QByteArray>& copiedText = std::nullopt);
    // Opens a folder of tables directly (tools and tests).
    void openFolder(const QString& tablesFolder);
    void close();
    bool isOpen() const;
    QString tablesFolder() const;

    // Runs a statement to its end (insert, update, delete, or a select whose rows are not needed).
    // Takes effect on the files at once. Returns the number of rows changed.
    std::int64_t execute(const QString& sql);
    // Starts a statement that returns rows.
    ResultSet query(const QString& sql);
    // Starts a statement that returns rows, keeping only those for which `condition` (SQL over the
    // statement's column names) holds: it runs as "SELECT * FROM (statement) WHERE condition", so
    // the tables can answer the condition from their indexes instead of handing over every row.
    // The columns keep the statement's own names and declared kinds, and the rows its order when
    // the statement orders none (the tables give record order). Nothing when the statement does not
    // take that form: a column without a declared type (its kind would be that of the first row
    // of the whole result), or a text that does not read inside brackets. An error of the
    // statement itself is thrown as query() throws it.
    std::optional<ResultSet> queryWhere(const QString& sql, const QString& condition);
    // The columns of a statement that returns rows, named as query() names them, without running
    // it: each with its declared kind, or none for a column without a declared type.
    struct DeclaredColumn
    {
        QString name;
        std::optional<ValueKind> kind;
    };
    std::vector<DeclaredColumn> declaredColumns(const QString& sql);
    // Prepares statements that are about to run, without running them: each table learns the
    // columns they will read, and the first of them to read the table from its file reads them
    // all in the same pass. Only a hint: a statement that does not prepare is left for its run
    // to report.
    void prepareAhead(const QStringList& statements);
    // Called before each statement that changes the tables (insert, update, delete) runs, while
    // they still hold what they held: for a reader that put off reading them. It must not throw
    // and may read through this connection. An empty function stops the calls.
    void setBeforeChange(std::function<void()> beforeChange);
    // Rows changed by the last insert, update or delete that ran to its end.
    std::int64_t lastChangeCount() const;
    // Tables read whole from their files since the folder was opened (a table's first use, or a
    // file changed since): for tests and measurements.
    std::uint64_t copiesRead() const;
    // Passes over table files since the folder was opened: copies read whole, and columns read
    // into a copy that lacked them.
    std::uint64_t filePasses() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace db
