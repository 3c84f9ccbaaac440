/*
 * Runs SQL over a folder of .dbf files, which openFolder declares as tables of an in-memory SQLite
 * engine. Connection::open finds that folder through a data source file and passes it on.
 * Statements go through Impl::prepare, which adapts the dialect and refuses a second statement;
 * execute then runs one to its end, while query wraps it in a ResultSet that steps row by row.
 * Both report a failed commit through the module context they share with the tables. Accessors of
 * a ResultSet read the row that next() last made current.
 */
#include "db/connection/connection.h"

#include "db/vtab/dbf_vtab.h"
#include "db/connection/sql_dialect.h"
#include "system/error.h"
#include "system/folder_swap.h"
#include "system/ini_document.h"
#include "system/program_paths.h"
#include "system/registry.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <utility>
#include <vector>

namespace db {

QString valueKindName(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Integer:
        return QStringLiteral("integer");
    case ValueKind::Number:
        return QStringLiteral("number");
    case ValueKind::Date:
        return QStringLiteral("date");
    case ValueKind::Text:
        return QStringLiteral("text");
    case ValueKind::Logical:
        return QStringLiteral("logical");
    }
    return {};
}

namespace {

// Every open of a folder of tables comes here first: what a crash left unfinished in it is
// finished or undone before a table is read. Doing it twice does nothing more.
void recoverTablesFolder(const QString& folder)
{
    rulmo::sys::recoverFolderSwap(folder);
}

// Finalizing a statement also ends its run, so an error thrown half-way through a result leaves no
// cursor open on the tables.
struct StatementDeleter
{
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// A commit that failed after every table had been written (a sync, the commit point): the files
// are back as they were, and the statement that committed says so.
void checkCommit(dbf::ModuleContext* context, const QString& sql)
{
    if (!context || context->commitFailure.isEmpty())
        return;
    // The text is taken out of the context, so the failure is reported once and not blamed on the
    // next statement as well.
    const QString failure = std::exchange(context->commitFailure, QString());
    throw rulmo::DataSourceError(failure + QStringLiteral("\nОператор: ") + firstLine(sql));
}

[[noreturn]] void throwStatementError(sqlite3* db, const QString& sql)
{
    // SQLite keeps only the message of the latest call on the connection, so this has to run
    // before another call is made on it.
    throw rulmo::DataSourceError(
        QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral("\nОператор: ") + firstLine(sql));
}

// The order of the tests matters, and DATE has to match whole. BIGINT gives Integer and
// NUMERIC(10,2) gives Number, while DATETIME matches none of the tests and falls through to Text.
ValueKind kindOfDeclaredType(const char* declared)
{
    const QByteArray type = QByteArray(declared).toUpper();
    if (type.contains("INT"))
        return ValueKind::Integer;
    if (type == "DATE")
        return ValueKind::Date;
    if (type.contains("BOOL"))
        return ValueKind::Logical;
    if (type.contains("REAL") || type.contains("FLOA") || type.contains("DOUB") || type.contains("NUM")
        || type.contains("DEC"))
        return ValueKind::Number;
    return ValueKind::Text;
}

ValueKind kindOfValue(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return ValueKind::Integer;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return ValueKind::Text;
    default:
        return ValueKind::Number; // reals, and aggregates over no rows
    }
}

QString withoutTrailingSeparators(QString folder)
{
    // The first character is kept, so "/" stays the root, while "/data//" becomes "/data".
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    return folder;
}

} // namespace

// ---- ResultSet --------------------------------------------------------------------------------

struct ResultSet::Impl
{
    // Not owned here. Connection::close uses sqlite3_close_v2, which leaves the engine alive until
    // the last statement is finalized, so this pointer outlives the connection as long as the
    // statement does.
    sqlite3* db = nullptr;
    dbf::ModuleContext* context = nullptr;
    StatementPtr statement;
    QString sql;
    std::vector<QString> names;
    std::vector<ValueKind> kinds;
    bool pending = false; // the first row has been stepped to but not handed out
    // True while a row can be read through the accessors; it stays false while the first row is
    // still waiting for next().
    bool hasRow = false;
    bool done = false;

    // Gives true for a row and false at the end, and throws for anything else. A changing
    // statement commits as it finishes, so the end is where a failed commit has to be looked for.
    bool step()
    {
        const int rc = sqlite3_step(statement.get());
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE) {
            checkCommit(context, sql);
            return false;
        }
        throwStatementError(db, sql);
    }

    // Steps to the first row, so that a column without a declared type takes the kind of its
    // value there; `declared`, when given, holds every column's kind instead.
    void start(std::vector<ValueKind> declared)
    {
        sqlite3_stmt* s = statement.get();
        const int count = int(names.size());
        hasRow = step();
        pending = hasRow;
        done = !hasRow;
        kinds = std::move(declared);
        if (kinds.empty()) {
            kinds.resize(std::size_t(count));
            for (int i = 0; i < count; ++i) {
                // A declared type comes first, then the first row's value. An expression over no
                // rows, or one whose first value is NULL, counts as Number.
                const char* type = sqlite3_column_decltype(s, i);
                kinds[std::size_t(i)] = type ? kindOfDeclaredType(type)
                    : hasRow                 ? kindOfValue(sqlite3_column_type(s, i))
                                             : ValueKind::Number;
            }
        }
        // The row has been fetched but not handed out: until next() is called, reading a value
        // throws instead of quietly giving the first row.
        hasRow = false;
        // An empty result lets go of its tables at once, without waiting for a call of next().
        if (done)
            sqlite3_reset(s);
    }

    void checkColumn(int column) const
    {
        // Columns count from 0 in the code and from 1 in the message: index 3 of a three-column
        // result is reported as column 4.
        if (column < 0 || column >= int(names.size()))
            throw rulmo::DataSourceError(QStringLiteral("Нет столбца №%1 в результате оператора «%2» (столбцов: %3).")
                                             .arg(column + 1)
                                             .arg(firstLine(sql))
                                             .arg(names.size()));
        if (!hasRow)
            throw rulmo::DataSourceError(
                QStringLiteral("Оператор «%1»: строка результата не выбрана.").arg(firstLine(sql)));
    }
};

ResultSet::ResultSet(std::unique_ptr<Impl> impl)
    : d(std::move(impl))
{
}
ResultSet::~ResultSet() = default;
ResultSet::ResultSet(ResultSet&&) noexcept = default;
ResultSet& ResultSet::operator=(ResultSet&&) noexcept = default;

int ResultSet::columnCount() const
{
    return int(d->names.size());
}

// Needs no current row, and an index out of range gives an empty name rather than an exception;
// columnKind likewise falls back to Text.
QString ResultSet::columnName(int column) const
{
    return column >= 0 && column < int(d->names.size()) ? d->names[std::size_t(column)] : QString();
}

ValueKind ResultSet::columnKind(int column) const
{
    return column >= 0 && column < int(d->kinds.size()) ? d->kinds[std::size_t(column)] : ValueKind::Text;
}

bool ResultSet::next()
{
    // start() has already stepped to this row; stepping again here would skip it.
    if (d->pending) {
        d->pending = false;
        d->hasRow = true;
        return true;
    }
    // A finished statement has been reset, and stepping it again would run it from the beginning.
    // This check keeps repeated calls at the end returning false.
    if (d->done || !d->hasRow) {
        d->hasRow = false;
        return false;
    }
    d->hasRow = d->step();
    if (!d->hasRow) {
        d->done = true;
        sqlite3_reset(d->statement.get()); // ends the statement: its cursors let go of the tables
    }
    return d->hasRow;
}

bool ResultSet::isNull(int column) const
{
    d->checkColumn(column);
    return sqlite3_column_type(d->statement.get(), column) == SQLITE_NULL;
}

// NULL and text that is no number give 0. Fractions are rounded rather than cut: under the default
// rounding mode 2.5 gives 2 and 3.5 gives 4.
std::int64_t ResultSet::integer(int column) const
{
    d->checkColumn(column);
    sqlite3_stmt* s = d->statement.get();
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(s, column);
    case SQLITE_NULL:
        return 0;
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(s, column);
        // The limit lies just below 2^63, about 9.223e18; converting a larger double to a 64-bit
        // integer would be undefined.
        if (!std::isfinite(v) || std::fabs(v) > 9.2e18)
            return 0;
        return std::int64_t(std::nearbyint(v)); // nearest, halves to the even neighbour
    }
    default: {
        const QString t = text(column).trimmed();
        bool ok = false;
        // Whole numbers are tried first, because a trip through double would lose digits above
        // 2^53. Text such as "12.6" fails here and becomes 13 below.
        const qlonglong i = t.toLongLong(&ok);
        if (ok)
            return i;
        const double v = t.toDouble(&ok);
        return ok && std::isfinite(v) && std::fabs(v) < 9.2e18 ? std::int64_t(std::nearbyint(v)) : 0;
    }
    }
}

double ResultSet::number(int column) const
{
    d->checkColumn(column);
    // SQLite converts here: NULL gives 0, and text gives the number it begins with, so "12abc" is
    // 12, whereas integer() gives 0 for it.
    return sqlite3_column_double(d->statement.get(), column);
}

QString ResultSet::text(int column) const
{
    d->checkColumn(column);
    sqlite3_stmt* s = d->statement.get();
    if (sqlite3_column_type(s, column) == SQLITE_NULL)
        return {};
    // The text is fetched before its length, because fetching may convert the value and change the
    // byte count. The bytes belong to SQLite and are copied into the QString at once.
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return QString::fromUtf8(t, sqlite3_column_bytes(s, column));
}

QDate ResultSet::date(int column) const
{
    if (isNull(column))
        return {};
    // Only the first ten characters are read, so "2024-03-05 10:20" gives 5 March 2024. Text in
    // another form gives an invalid date, as NULL does.
    return QDate::fromString(text(column).left(10), Qt::ISODate);
}

// A number is true when it is not zero. Text is true only for the five words listed, in any case
// and with blanks around them; other text, "2" included, is false.
bool ResultSet::logical(int column) const
{
    d->checkColumn(column);
    sqlite3_stmt* s = d->statement.get();
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(s, column) != 0;
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, column) != 0;
    case SQLITE_NULL:
        return false;
    default: {
        const QString t = text(column).trimmed().toLower();
        return t == u"true" || t == u"t" || t == u"1" || t == u"y" || t == u"yes";
    }
    }
}

QVariant ResultSet::value(int column) const
{
    if (isNull(column))
        return {};
    sqlite3_stmt* s = d->statement.get();
    // The storage type is read before a conversion is asked for, since SQLite leaves it undefined
    // afterwards.
    const int type = sqlite3_column_type(s, column);
    // The column's kind chooses the form, but a stored value that does not fit it is not forced:
    // 2.5 in an Integer column stays a double and is not rounded, and text there stays text.
    switch (columnKind(column)) {
    case ValueKind::Integer:
        if (type == SQLITE_INTEGER)
            return QVariant::fromValue<qlonglong>(integer(column));
        if (type == SQLITE_FLOAT)
            return number(column);
        return text(column);
    case ValueKind::Number:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return number(column);
        return text(column);
    case ValueKind::Date: {
        const QDate date = this->date(column);
        // An unreadable date is passed on as its text, so the caller still sees what is stored.
        return date.isValid() ? QVariant(date) : QVariant(text(column));
    }
    case ValueKind::Logical:
        return logical(column);
    case ValueKind::Text:
        break;
    }
    return text(column);
}

// Unlike the other accessors this one makes no check: the caller must have a current row and a
// valid column. The text is a view of SQLite's own memory and must be used or copied before the
// next step or the end of the result.
ResultSet::RawValue ResultSet::raw(int column) const
{
    // Through the value object: the column is looked up once. Its bytes are read as a blob's,
    // as they are; reading them as text would first add a terminating NUL, which for a value
    // handed over by length means growing its copy.
    sqlite3_value* v = sqlite3_column_value(d->statement.get(), column);
    RawValue r;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        r.storage = Storage::Integer;
        r.integer = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        r.storage = Storage::Real;
        r.real = sqlite3_value_double(v);
        break;
    case SQLITE_TEXT:
        r.storage = Storage::Text;
        // For an empty text SQLite may return a null pointer; the view then keeps its initial
        // value.
        if (const void* bytes = sqlite3_value_blob(v))
            r.text = std::string_view(static_cast<const char*>(bytes), std::size_t(sqlite3_value_bytes(v)));
        break;
    // Only the storage class is reported for a blob; its bytes are not passed on.
    case SQLITE_BLOB:
        r.storage = Storage::Blob;
        break;
    default:
        break;
    }
    return r;
}

// ---- Connection -------------------------------------------------------------------------------

struct Connection::Impl
{
    sqlite3* db = nullptr;
    dbf::ModuleContext* context = nullptr;
    QString folder;
    std::function<void()> beforeChange;

    ~Impl() { close(); }

    // Called after prepare and before the first step: a statement that does not compile announces
    // nothing, and the callback runs while the tables are still unchanged.
    void announceChange(sqlite3_stmt* statement) const
    {
        if (beforeChange && !sqlite3_stmt_readonly(statement))
            beforeChange();
    }

    void close()
    {
        if (db)
            sqlite3_close_v2(db); // a result set still open keeps the engine until it goes
        db = nullptr;
        context = nullptr;
        folder.clear();
    }

    void checkOpen() const
    {
        if (!db)
            throw rulmo::DataSourceError(QStringLiteral("Источник данных не открыт."));
    }

    // Prepares the one statement of `sql` in SQLite's dialect.
    StatementPtr prepare(const QString& sql)
    {
        checkOpen();
        // The tail pointer set below points into these bytes, so they have to live until the loop
        // over the rest has ended.
        const QByteArray text = adaptStatement(sql).toUtf8();
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &raw, &tail) != SQLITE_OK)
            throwStatementError(db, sql);
        StatementPtr statement(raw);
        // SQLite accepts blank text or a lone comment without an error but gives no statement for
        // it.
        if (!statement)
            throw rulmo::DataSourceError(QStringLiteral("Пустой оператор: «%1».").arg(firstLine(sql)));
        // Anything after the first statement but blanks, comments and semicolons is refused: a
        // text is run as one statement.
        if (tail && *tail) {
            sqlite3_stmt* more = nullptr;
            const char* rest = tail;
            while (rest && *rest) {
                // Each pass compiles one more piece and moves rest behind it. After "SELECT 1; --
                // x" the piece compiles to nothing and the text is accepted; after "SELECT 1;
                // SELECT 2" a statement comes out and the text is refused. A rest that does not
                // compile is refused too.
                if (sqlite3_prepare_v2(db, rest, -1, &more, &rest) != SQLITE_OK) {
                    sqlite3_finalize(more);
                    more = nullptr;
                    throw rulmo::DataSourceError(
                        QStringLiteral("Текст содержит больше одного оператора: «%1».").arg(firstLine(sql)));
                }
                if (more) {
                    sqlite3_finalize(more);
                    throw rulmo::DataSourceError(
                        QStringLiteral("Текст содержит больше одного оператора: «%1».").arg(firstLine(sql)));
                }
            }
        }
        // Counts statements that were accepted, not those that ran: prepareAhead and
        // declaredColumns raise it too.
        ++context->statement;
        return statement;
    }
};

Connection::Connection()
    : d(std::make_unique<Impl>())
{
}

Connection::~Connection() = default;

// The registry names the folder of the data source file, with a default when it has no entry. With
// copiedText the file itself is not read, and its path serves only for the messages.
void Connection::open(const QString& dsnFileName, const std::optional<QByteArray>& copiedText)
{
    QString dsnFolder = rulmo::sys::ReadRegString(rulmo::sys::RootKey::LocalMachine,
        QString::fromLatin1(rulmo::sys::kDsnRegistryKey), QString::fromLatin1(rulmo::sys::kDsnRegistryValue));
    if (dsnFolder.isEmpty())
        dsnFolder = rulmo::sys::defaultDsnFolder();
    const QString dsnPath = rulmo::sys::joinPath(withoutTrailingSeparators(dsnFolder), dsnFileName);
    QByteArray text;
    if (copiedText) {
        text = *copiedText;
    } else {
        QFile file(dsnPath);
        if (!QFileInfo(dsnPath).isFile())
            throw rulmo::DataSourceError(QStringLiteral("Файл источника данных %1 не найден.").arg(dsnPath));
        if (!file.open(QIODevice::ReadOnly))
            throw rulmo::DataSourceError(
                QStringLiteral("Не удалось прочитать файл источника данных %1: %2.").arg(dsnPath, file.errorString()));
        text = file.readAll();
    }
    const QString folder = rulmo::sys::IniDocument::fromBytes(text)
                               .value(QStringLiteral("ODBC"), QStringLiteral("DefaultDir"))
                               .value_or(QString());
    if (folder.isEmpty())
        throw rulmo::DataSourceError(
            QStringLiteral("В файле источника данных %1 нет записи DefaultDir в разделе [ODBC].").arg(dsnPath));
    // Recovery comes before the folder is tested, so that the test sees the folder as recovery
    // leaves it.
    recoverTablesFolder(folder);
    if (!QFileInfo(folder).isDir())
        throw rulmo::DataSourceError(
            QStringLiteral("Папка таблиц %1, названная в DefaultDir файла %2, не существует.").arg(folder, dsnPath));
    // Only this call closes an earlier connection, so an error above leaves that one open.
    openFolder(folder);
}

void Connection::openFolder(const QString& tablesFolder)
{
    // The old connection goes first: if opening fails, the object is closed rather than still
    // attached to the former folder.
    close();
    recoverTablesFolder(tablesFolder);
    const QFileInfo info(tablesFolder);
    if (!info.isDir())
        throw rulmo::DataSourceError(QStringLiteral("Папка таблиц %1 не существует.").arg(tablesFolder));
    // A transaction that a crash interrupted is played back before the first table is read.
    try {
        dbase::recoverBase(info.absoluteFilePath());
    } catch (const rulmo::FileError& e) {
        // The error is turned into the type that the other failures here use, so a caller can
        // handle them with one catch.
        throw rulmo::DataSourceError(e.message());
    }
    sqlite3* db = nullptr;
    // A connection is used by one thread at a time: without the engine's lock on it, each read
    // of a column value skips a lock and an unlock.
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        // A failed open can still give a handle, which holds the message and has to be closed; a
        // null handle means there was no memory even for that.
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("нет памяти");
        sqlite3_close(db);
        throw rulmo::DataSourceError(QStringLiteral("Не удалось открыть движок SQL: %1.").arg(message));
    }
    // Stored before the next steps, so that d->close() can release the engine when one of them
    // fails.
    d->db = db;
    d->context = dbf::registerModule(db);
    if (!d->context) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        d->close();
        throw rulmo::DataSourceError(QStringLiteral("Не удалось подключить модуль таблиц dBase: %1.").arg(message));
    }
    // Every .dbf file is a table named after the file; names compare without regard to case,
    // so of two files that differ only in case the first in name order is taken.
    const QDir dir(tablesFolder);
    QStringList taken;
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& file : files) {
        if (file.suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) != 0)
            continue;
        // Only the last suffix is dropped: "Fuel.2020.dbf" becomes the table "fuel.2020". The
        // lower case makes the check for duplicates independent of case.
        const QString name = file.completeBaseName().toLower();
        if (name.isEmpty() || taken.contains(name))
            continue;
        taken << name;
        const QByteArray statement = dbf::createTableStatement(name, file.absoluteFilePath()).toUtf8();
        char* error = nullptr;
        if (sqlite3_exec(db, statement.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            // The message is copied before its buffer is freed and the engine closed. One table
            // that cannot be declared fails the whole opening.
            const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_free(error);
            d->close();
            throw rulmo::DataSourceError(
                QStringLiteral("Не удалось открыть таблицу %1: %2").arg(file.absoluteFilePath(), message));
        }
    }
    // Set last, so tablesFolder() names a folder only once its tables have been declared.
    d->folder = info.absoluteFilePath();
}

void Connection::close()
{
    d->close();
}

bool Connection::isOpen() const
{
    return d->db != nullptr;
}

QString Connection::tablesFolder() const
{
    return d->folder;
}

std::int64_t Connection::execute(const QString& sql)
{
    StatementPtr statement = d->prepare(sql);
    d->announceChange(statement.get());
    // Rows are stepped over and dropped; a statement that returns rows still has to reach its end
    // to take full effect.
    for (;;) {
        const int rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throwStatementError(d->db, sql);
    }
    checkCommit(d->context, sql);
    // SQLite's count belongs to the last change made on the connection, so a statement with result
    // columns returns 0 instead of that older number.
    return sqlite3_column_count(statement.get()) == 0 ? sqlite3_changes64(d->db) : 0;
}

void Connection::setBeforeChange(std::function<void()> beforeChange)
{
    d->beforeChange = std::move(beforeChange);
}

std::int64_t Connection::lastChangeCount() const
{
    return d->db ? sqlite3_changes64(d->db) : 0;
}

std::uint64_t Connection::copiesRead() const
{
    return d->context ? d->context->copiesRead : 0;
}

void Connection::prepareAhead(const QStringList& statements)
{
    for (const QString& sql : statements) {
        try {
            // The statement is dropped without being run. Errors, a closed connection included,
            // are ignored because this is only preparation; a faulty statement reports its error
            // when it is really run.
            d->prepare(sql); // the tables note the columns as the engine plans the statement
        } catch (const rulmo::DataSourceError&) {
        }
    }
}

std::uint64_t Connection::filePasses() const
{
    return d->context ? d->context->filePasses : 0;
}

namespace {

// The column names of a prepared statement: a bare column reference keeps the spelling of the
// statement (SQLite would give the declared one); "*" gives the file's spelling; aliases and
// expressions as SQLite reports them. `adapted` is the statement's text in SQLite's dialect.
std::vector<QString> columnNames(sqlite3_stmt* s, const QString& adapted)
{
    const int count = sqlite3_column_count(s);
    std::vector<QString> names(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        names[std::size_t(i)] = QString::fromUtf8(sqlite3_column_name(s, i));
    const std::vector<SelectItem> items = selectListItems(adapted);
    int stars = 0;
    for (const SelectItem& item : items)
        stars += item.star ? 1 : 0;
    // The star takes the columns that the other items leave. For "a, *, b" with five columns it
    // covers 5 - 2 = 3, so a is column 0 and b is column 4.
    const int starWidth = stars == 1 ? count - (int(items.size()) - 1) : 0;
    // Items and columns must line up one to one. With two stars, or with counts that disagree, the
    // positions are unknown and SQLite's names stay.
    if ((stars == 0 && int(items.size()) == count) || (stars == 1 && starWidth >= 0)) {
        int column = 0;
        for (const SelectItem& item : items) {
            if (item.star) {
                column += starWidth;
                continue;
            }
            // Null for an expression, which therefore keeps the name SQLite gave it. The function
            // exists only in an SQLite built with column metadata.
            const char* origin = sqlite3_column_origin_name(s, column);
            // The last comparison protects aliases: "Id" replaces a declared "ID", but "Id AS n"
            // is reported as n and stays so.
            if (!item.column.isEmpty() && origin
                && item.column.compare(QString::fromUtf8(origin), Qt::CaseInsensitive) == 0
                && names[std::size_t(column)].compare(item.column, Qt::CaseInsensitive) == 0)
                names[std::size_t(column)] = item.column;
            ++column;
        }
    }
    return names;
}

} // namespace

ResultSet Connection::query(const QString& sql)
{
    auto impl = std::make_unique<ResultSet::Impl>();
    impl->db = d->db;
    impl->context = d->context;
    impl->sql = sql;
    // On a closed connection the pointers copied above are null; prepare throws before they are
    // used.
    impl->statement = d->prepare(sql);
    d->announceChange(impl->statement.get());
    impl->names = columnNames(impl->statement.get(), adaptStatement(sql));
    // This takes the first step already: a changing statement has done its work when query
    // returns, even if next() is never called.
    impl->start({});
    return ResultSet(std::move(impl));
}

// Compiles the statement without running it. A column without a declared type, such as an
// expression, gets no kind, because only a row could tell.
std::vector<Connection::DeclaredColumn> Connection::declaredColumns(const QString& sql)
{
    const StatementPtr statement = d->prepare(sql);
    std::vector<QString> names = columnNames(statement.get(), adaptStatement(sql));
    std::vector<DeclaredColumn> columns;
    columns.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const char* declared = sqlite3_column_decltype(statement.get(), int(i));
        columns.push_back({std::move(names[i]), declared ? std::optional(kindOfDeclaredType(declared)) : std::nullopt});
    }
    return columns;
}

// Returns the rows of the statement that meet the condition, with the names and kinds of the
// statement itself. No value means the filter cannot be applied this way, while a statement that
// is faulty on its own throws.
std::optional<ResultSet> Connection::queryWhere(const QString& sql, const QString& condition)
{
    const QString adapted = adaptStatement(sql);
    // Prepared only to read its columns and never stepped; the wrapped statement below supplies
    // the rows.
    const StatementPtr plain = d->prepare(sql);
    sqlite3_stmt* p = plain.get();
    const int count = sqlite3_column_count(p);
    std::vector<ValueKind> kinds;
    for (int i = 0; i < count; ++i) {
        const char* declared = sqlite3_column_decltype(p, i);
        if (!declared)
            return std::nullopt; // its kind would be that of the statement's first row
        kinds.push_back(kindOfDeclaredType(declared));
    }
    auto impl = std::make_unique<ResultSet::Impl>();
    impl->db = d->db;
    impl->context = d->context;
    // Errors while stepping then quote the caller's statement, not the wrapped one.
    impl->sql = sql;
    impl->names = columnNames(p, adapted);
    try {
        // The line breaks matter: without the second one, a "--" comment at the end of the
        // statement would swallow the closing bracket and the condition. The text passes through
        // adaptStatement again inside prepare.
        impl->statement = d->prepare(QStringLiteral("SELECT * FROM (\n") + adapted + QStringLiteral("\n) WHERE ") + condition);
    } catch (const rulmo::DataSourceError&) {
        return std::nullopt;
    }
    // Names and kinds were taken from the plain statement and are matched by position, so the
    // wrapped one must have as many columns.
    if (sqlite3_column_count(impl->statement.get()) != count)
        return std::nullopt;
    impl->start(std::move(kinds));
    return ResultSet(std::move(impl));
}

} // namespace db
