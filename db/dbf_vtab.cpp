/*
 * Presents a DBF file to SQLite as a virtual table named in a CREATE VIRTUAL TABLE statement.
 * Reads are answered from an in-memory copy held column by column: choosePlan turns the
 * constraints into a text plan, and Cursor::filter decodes it, finds the matching rows through an
 * index and leaves advance to step over them. Writes take the opposite path: xUpdate queues them,
 * xSync applies the queue to the file, and xCommit or xRollback then forgets or uses the undo
 * information. The row number in the copy, the record number in the file and the rowid are one and
 * the same number, counted from 0. Exceptions are turned into SQLite result codes before they can
 * reach its C code.
 */
#include "db/dbf_vtab.h"

#include "db/dbf_copy.h"
#include "db/value_text.h"
#include "system/error.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <set>

namespace db::dbf {

namespace {

// ---- The table and its pending writes -------------------------------------------------

struct PendingWrite
{
    enum class Kind { Insert, Update, Delete };
    Kind kind = Kind::Insert;
    // The rowid given by SQLite, used as the record number by an update or a delete. An insert
    // leaves it at 0, as its number comes from appendRecord.
    std::uint32_t record = 0;
    // Sized to the field count for inserts and updates, left empty for deletes. An optional that
    // holds a null QVariant is not the same as an empty one: it asks for NULL to be written.
    std::vector<std::optional<QVariant>> values; // per field; empty optional: unchanged
};

// The state of one table on one connection. SQLite knows it by its base sqlite3_vtab, so the entry
// points cast back to this type. xConnect creates it and xDisconnect deletes it.
struct DbfTable : sqlite3_vtab
{
    ModuleContext* context = nullptr;
    QString name;
    QString path;
    std::vector<dbase::Field> fields;
    std::unique_ptr<CopyLoader> loader;
    // Stands in for the row count while no copy is loaded, both for cost estimates and for the
    // rowid of a new row.
    std::uint32_t recordsAtConnect = 0;
    // A mask made with bit(). Cursor::filter takes these columns out of what it asks current() to
    // load, and xColumn fetches their values when they are wanted.
    std::uint64_t textColumns = 0; // loaded only when many of their values are read

    // Shared with the cursors: when the table drops or replaces its copy, a running cursor keeps
    // the one its row numbers belong to.
    std::shared_ptr<TableCopy> copy;
    // The value of context->statement when the file's stamp was last compared, so the file is
    // looked up once per statement and not once per xFilter call.
    std::uint64_t checkedStatement = 0;
    // The file's stamp as this connection's last write left it. A file that still has it was
    // last written by the connection itself: its recent time is no reason to read it again at
    // every statement. (Another program's same-size change within the tick after that write
    // would keep the stamp too; it goes unseen, as it does for the copy the write updated.)
    std::optional<FileStamp> written;

    // Writes in the order the statements made them. They do not show in the copy or the file until
    // applyPending runs.
    std::vector<PendingWrite> pending;
    // Entry n is the length `pending` had when savepoint n was opened; going back to it means
    // cutting the queue to that length.
    std::vector<std::size_t> savepoints;
    // The number of Insert entries in `pending`. It must follow each change of the queue, since
    // xUpdate derives new rowids from it.
    std::uint32_t pendingInserts = 0;
    // The file written by the statement now ending, open with its undo information until the
    // engine commits (forget it) or rolls back (another table's writes failed: put it back).
    std::unique_ptr<dbase::Table> applied;

    // The copy as the file now stands, with `columns` loaded.
    std::shared_ptr<TableCopy> current(std::uint64_t columns)
    {
        // The comparison runs when the statement number has changed. Later calls under the same
        // number keep the copy even if the file changes meanwhile, so an inner loop of a join does
        // not pay for a file lookup on each pass. A file whose stamp cannot be read, or a copy
        // marked racy, counts as changed.
        if (checkedStatement != context->statement) {
            checkedStatement = context->statement;
            const std::optional<FileStamp> stamp = stampOf(path);
            if (copy && (!stamp || copy->stamp != *stamp || copy->racy))
                copy.reset();
        }
        if (!copy) {
            copy = read(columns);
        } else if (!loader->addColumns(path, *copy, columns)) {
            // The columns could not be added to this copy, so a new one is built. It asks for what
            // was loaded before as well, or the next statement would have to load those columns
            // again. Columns from 63 up share the top bit, as in bit().
            std::uint64_t loaded = columns;
            for (std::size_t i = 0; i < copy->columns.size(); ++i)
                if (copy->columns[i].loaded)
                    loaded |= std::uint64_t(1) << std::min<std::size_t>(i, 63);
            copy = read(loaded);
        }
        return copy;
    }

    // A new copy of the file with `columns` loaded.
    std::shared_ptr<TableCopy> read(std::uint64_t columns)
    {
        // Always builds anew and counts the reading in the context; storing the result in `copy`
        // is left to current().
        std::shared_ptr<TableCopy> built = loader->build(path, columns);
        ++context->copiesRead;
        // A recent file time normally makes a copy racy. When the stamp equals the one left by
        // this connection's own write, the doubt is lifted and the copy can serve later
        // statements.
        if (built->racy && written && built->stamp == *written)
            built->racy = false;
        return built;
    }

    // At least 1, so an empty table still gives usable costs in choosePlan.
    double estimatedRows() const { return std::max(1.0, double(copy ? copy->rowCount : recordsAtConnect)); }

    void applyPending();
    void commitApplied();
    void rollbackApplied();
};

// The mask bit of a column, in the form SQLite uses for colUsed: columns 0 to 62 have a bit of
// their own and the rest share bit 63. A mask can therefore name more columns than were meant, but
// not fewer.
std::uint64_t bit(int column)
{
    return std::uint64_t(1) << std::min(column, 63);
}

// Writes the queue to the file inside one undoable change and, where possible, brings the
// in-memory copy up to date instead of reading the file again. On success the open file passes to
// `applied`, and commitApplied or rollbackApplied must finish it. On failure the file is put back
// here and the exception goes on to guarded().
void DbfTable::applyPending()
{
    // With nothing queued the file is not even opened, so a transaction that only reads leaves
    // `applied` null.
    if (pending.empty())
        return;
    // Taken before the file is opened for writing, because our own writes change the stamp.
    // `target` is the copy to update in place; it stays null unless the copy is known to match the
    // file as it stands now.
    const std::optional<FileStamp> before = stampOf(path);
    std::shared_ptr<TableCopy> target = copy && !copy->racy && before && copy->stamp == *before ? copy : nullptr;
    std::unique_ptr<dbase::Table> table = dbase::Table::open(path, dbase::OpenMode::Shared);
    // Catches records added by another program between taking the stamp and opening the file.
    if (target && table->recordCount() != target->rowCount)
        target.reset();
    // All or nothing: a write refused on a later row takes back the rows before it.
    table->beginChanges();
    // Records whose contents the copy must read again. Deletes are kept apart in `removed`, as
    // they need just a flag.
    std::vector<std::uint32_t> touched;
    std::vector<std::uint32_t> removed;
    // The columns that updates have set, passed to updateIndexes along with the touched rows.
    std::uint64_t changedColumns = 0;
    bool appended = false;
    try {
        for (const PendingWrite& w : pending) {
            switch (w.kind) {
            case PendingWrite::Kind::Insert: {
                // Starts as null values, so a field the statement did not supply is appended as
                // null.
                std::vector<QVariant> values(fields.size());
                for (std::size_t i = 0; i < fields.size(); ++i)
                    if (w.values[i])
                        values[i] = *w.values[i];
                touched.push_back(table->appendRecord(values));
                appended = true;
                break;
            }
            case PendingWrite::Kind::Update: {
                // Starts from the record as the file holds it now and lays the changed fields over
                // it. Writing the unset optionals instead would wipe fields the statement never
                // mentioned.
                std::vector<QVariant> values = table->record(w.record);
                for (std::size_t i = 0; i < fields.size(); ++i) {
                    if (w.values[i]) {
                        values[i] = *w.values[i];
                        changedColumns |= bit(int(i));
                    }
                }
                table->writeRecord(w.record, values);
                touched.push_back(w.record);
                break;
            }
            case PendingWrite::Kind::Delete:
                // Marks the record and does not remove it, so the numbers of the records after it,
                // which serve as rowids, stay as they were.
                table->setDeleted(w.record, true);
                removed.push_back(w.record);
                break;
            }
        }
        if (target) {
            // The flag is tested first so that a record listed twice, or deleted already, does not
            // raise deletedCount twice.
            for (const std::uint32_t r : removed) {
                if (r < target->rowCount && !target->deleted[r]) {
                    target->deleted[r] = 1;
                    ++target->deletedCount;
                }
            }
            // A record updated more than once is read back once, and in file order with appended
            // records last: {7, 3, 7} becomes {3, 7}.
            std::sort(touched.begin(), touched.end());
            touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
            for (const std::uint32_t r : touched)
                loader->readRecords(*table, *target, r, 1);
            // Deleted rows stay in the indexes and are skipped.
            target->updateIndexes(touched, changedColumns, appended);
        }
    } catch (...) {
        // The copy may be refreshed in part by now, so it goes as well. `applied` is still null at
        // this point, so the rollback that follows from SQLite finds nothing more to undo in the
        // file.
        table->rollbackChanges();
        pending.clear();
        pendingInserts = 0;
        copy.reset(); // rebuilt from the file on next use
        throw;
    }
    // The undo information lives in the open table object, which is why it is kept rather than
    // closed here.
    applied = std::move(table);
    pending.clear();
    pendingInserts = 0;
    // Read after the writes, so the updated copy carries the stamp of the file it now mirrors and
    // current() will accept it. Without a stamp, or without a target, the copy is dropped.
    written = stampOf(path);
    if (target && written)
        target->stamp = *written;
    else
        copy.reset(); // read again by the next statement
}

// Ends the change opened by applyPending and closes the file. Does nothing when the transaction
// wrote nothing to this table.
void DbfTable::commitApplied()
{
    if (!applied)
        return;
    applied->commitChanges();
    applied.reset();
}

// Takes back writes that reached the file but whose transaction failed afterwards. Before
// applyPending has run there is nothing to take back, and it returns at once.
void DbfTable::rollbackApplied()
{
    if (!applied)
        return;
    applied->rollbackChanges();
    applied.reset();
    // This stamp described the file with the writes in it. Keeping it could clear the racy mark of
    // a later copy without cause.
    written.reset();
    copy.reset(); // it holds the rows just taken back
}

// ---- Errors from C++ into SQLite -------------------------------------------------------

int fail(sqlite3_vtab* vtab, const QString& message)
{
    // SQLite frees zErrMsg with sqlite3_free, so the text must come from sqlite3_mprintf, and an
    // older message is released first. Passing the message through "%s" keeps percent signs in it
    // from being read as formats.
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
    return SQLITE_ERROR;
}

// Runs f and returns its result code, or turns an exception into one with the message stored in
// the table. The order of the handlers matters: std::bad_alloc is also a std::exception and would
// otherwise come out as a plain error instead of SQLITE_NOMEM.
template <typename F> int guarded(sqlite3_vtab* vtab, F&& f)
{
    try {
        return f();
    } catch (const rulmo::Error& e) {
        return fail(vtab, e.message());
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception& e) {
        return fail(vtab, QString::fromUtf8(e.what()));
    } catch (...) {
        return fail(vtab, QStringLiteral("Неизвестная ошибка"));
    }
}

// ---- Plans -----------------------------------------------------------------------------

enum class OrderMode : int {
    // These numbers travel in the plan text and are cast back by Plan::decode.
    None = 0, // record order
    ByA = 1, // segments in the order of A's values (A, or A then B)
    ByB = 2, // segments merged by B
};

// Describes one value that SQLite will pass to xFilter. The n-th Argument of a plan belongs to
// argv[n], so the order of the list is part of the agreement between choosePlan and
// Cursor::filter.
struct Argument
{
    int column = 0;
    int op = 0;
    // The value stands for a whole IN list, to be walked with sqlite3_vtab_in_first and
    // sqlite3_vtab_in_next.
    bool in = false;
};

// What choosePlan decided, carried to Cursor::filter as text because idxStr is the channel SQLite
// offers between the two calls.
struct Plan
{
    // A is the leading column of the index and B the second one; -1 means none.
    int a = -1;
    int b = -1;
    bool aEquals = false; // A is constrained by = or IN
    OrderMode order = OrderMode::None;
    bool descending = false;
    // Columns the copy must have loaded, as a mask made with bit().
    std::uint64_t columns = 0;
    std::vector<Argument> arguments;

    // Six fixed fields separated by spaces, then one column:op:in group per argument. With a = 0,
    // b = 2, equality on A, order ByB, descending, columns 0 and 2, and one plain = (operator 2)
    // on column 0, the text is "0 2 1 2 1 5 0:2:0".
    QByteArray encode() const
    {
        QByteArray s = QByteArray::number(a) + ' ' + QByteArray::number(b) + ' ' + QByteArray::number(int(aEquals))
            + ' ' + QByteArray::number(int(order)) + ' ' + QByteArray::number(int(descending)) + ' '
            + QByteArray::number(qulonglong(columns), 16);
        for (const Argument& arg : arguments)
            s += ' ' + QByteArray::number(arg.column) + ':' + QByteArray::number(arg.op) + ':'
                + QByteArray::number(int(arg.in));
        return s;
    }

    // The inverse of encode(); the order of the fields and base 16 for the mask must stay the same
    // in both. A text with fewer than six fields gives a default plan.
    static Plan decode(const char* text)
    {
        Plan p;
        const QList<QByteArray> parts = QByteArray(text).split(' ');
        if (parts.size() < 6)
            return p;
        p.a = parts[0].toInt();
        p.b = parts[1].toInt();
        p.aEquals = parts[2].toInt() != 0;
        p.order = OrderMode(parts[3].toInt());
        p.descending = parts[4].toInt() != 0;
        p.columns = parts[5].toULongLong(nullptr, 16);
        for (qsizetype i = 6; i < parts.size(); ++i) {
            const QList<QByteArray> f = parts[i].split(':');
            if (f.size() == 3)
                p.arguments.push_back({f[0].toInt(), f[1].toInt(), f[2].toInt() != 0});
        }
        return p;
    }
};

bool isRangeOp(int op)
{
    return op == SQLITE_INDEX_CONSTRAINT_GT || op == SQLITE_INDEX_CONSTRAINT_GE || op == SQLITE_INDEX_CONSTRAINT_LT
        || op == SQLITE_INDEX_CONSTRAINT_LE;
}

// A plan under consideration with its estimates. The constraint positions stay outside Plan
// because they mean something only during this xBestIndex call; the winner's are translated into
// Arguments.
struct Candidate
{
    Plan plan;
    double cost = 0;
    double rows = 0;
    bool orderConsumed = false;
    std::vector<int> constraintsA; // indexes into aConstraint, in argument order
    std::vector<int> constraintsB;
    // Position of the = or IN on A in aConstraint, or -1 for a plan built on ranges or on order
    // alone.
    int equalsConstraint = -1;
    bool equalsIn = false;
};

// Starts from a full scan, prices the index plans it can form from the constraints and ORDER BY,
// and writes the cheapest into info. Two families are tried: = or IN on a column A with an
// optional second column B, and ranges or order on A alone. The costs are rough guesses in units
// of rows visited; they affect speed, while the result stays right because SQLite checks the rows
// again.
int choosePlan(sqlite3_vtab* vtab, sqlite3_index_info* info)
{
    auto* t = static_cast<DbfTable*>(vtab);
    const double n = t->estimatedRows();
    // The price of one binary search in an index: about 11 for 1023 rows. Since n is at least 1,
    // it is at least 2.
    const double logN = std::log2(n + 1) + 1;
    const int columnCount = int(t->fields.size());

    struct Usable
    {
        int index;
        int column;
        int op;
        bool in;
    };
    std::vector<Usable> usable;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        // An unusable constraint depends on a table that this join order reads later. A negative
        // column is the rowid, for which there is no index here.
        if (!c.usable || c.iColumn < 0 || c.iColumn >= columnCount)
            continue;
        if (!isIntegerField(t->fields[std::size_t(c.iColumn)]))
            continue;
        // With -1 sqlite3_vtab_in merely tells whether this = is an IN that can be taken as a
        // whole list. The request itself is made later, for the chosen plan.
        if (c.op == SQLITE_INDEX_CONSTRAINT_EQ)
            usable.push_back({i, c.iColumn, c.op, sqlite3_vtab_in(info, i, -1) != 0});
        else if (isRangeOp(c.op))
            usable.push_back({i, c.iColumn, c.op, false});
    }

    // The ORDER BY as one or two columns in one direction.
    int order1 = -1, order2 = -1;
    bool orderDesc = false;
    // An index sorts by two columns at most and is walked in one direction, so a third term, a mix
    // of ASC and DESC, or a column that is not an integer field leaves the sorting to SQLite.
    bool orderUsable = info->nOrderBy > 0 && info->nOrderBy <= 2;
    for (int k = 0; k < info->nOrderBy && orderUsable; ++k) {
        const auto& o = info->aOrderBy[k];
        if (o.iColumn < 0 || o.iColumn >= columnCount || !isIntegerField(t->fields[std::size_t(o.iColumn)])
            || (k > 0 && bool(o.desc) != orderDesc)) {
            orderUsable = false;
            break;
        }
        orderDesc = o.desc;
        (k == 0 ? order1 : order2) = o.iColumn;
    }
    // What SQLite would spend on sorting the rows itself; zero when the statement has no ORDER BY.
    auto sortCost = [&](double rows) { return info->nOrderBy > 0 ? rows * std::log2(rows + 2) : 0.0; };
    // Constraints that narrow B within a value of A: ranges, and = with one value (a range of one).
    auto narrowsB = [](const Usable& u) { return isRangeOp(u.op) || (u.op == SQLITE_INDEX_CONSTRAINT_EQ && !u.in); };
    // Collects the positions of the constraints that bound a column. As B a column may also be
    // bounded by a single =, whereas as A an equality is handled as a separate kind of plan.
    auto rangesOn = [&](int column, bool asB) {
        std::vector<int> r;
        for (const Usable& u : usable)
            if (u.column == column && (asB ? narrowsB(u) : isRangeOp(u.op)))
                r.push_back(u.index);
        return r;
    };
    // Guesses the share of rows left: a quarter for one bound, a sixteenth for two or more. Of
    // 1600 rows that is 400 and 100.
    auto rangeFactor = [](const std::vector<int>& ranges) {
        return ranges.empty() ? 1.0 : ranges.size() == 1 ? 0.25 : 1.0 / 16;
    };
    // A field called id, in any letter case, is taken to hold one row per value in the estimates.
    // Other columns are assumed to hold a tenth of the table per value.
    auto isKey = [&](int column) {
        return t->fields[std::size_t(column)].name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0;
    };

    // The full scan is the baseline. A candidate replaces the best so far only if it is strictly
    // cheaper, so at equal cost the earlier one stays.
    Candidate best;
    best.cost = n + sortCost(n);
    best.rows = n;
    best.plan.a = -1;

    auto consider = [&](Candidate c) {
        if (c.cost < best.cost)
            best = std::move(c);
    };

    // = or IN on A, with B ranged or ordered.
    std::set<int> equalsColumns;
    for (const Usable& u : usable) {
        // The set lets each column through once, however many = constraints it has; the loop below
        // then picks which of them to use.
        if (u.op != SQLITE_INDEX_CONSTRAINT_EQ || !equalsColumns.insert(u.column).second)
            continue;
        // Prefer a plain = over an IN on the same column.
        int eq = u.index;
        bool in = u.in;
        for (const Usable& v : usable)
            if (v.column == u.column && v.op == SQLITE_INDEX_CONSTRAINT_EQ && !v.in) {
                eq = v.index;
                in = false;
                break;
            }
        // An IN list is priced as two values, whatever its real length.
        const double values = in ? 2 : 1;
        const double perValue = isKey(u.column) ? 1 : std::max(1.0, n / 10);
        // The choice -1, an index on A alone, sorts first in the set, so a second column has to
        // make the plan cheaper to be used.
        std::set<int> bChoices = {-1};
        for (const Usable& v : usable)
            if (v.column != u.column && narrowsB(v))
                bChoices.insert(v.column);
        if (orderUsable && order1 >= 0 && order1 != u.column)
            bChoices.insert(order1);
        for (const int b : bChoices) {
            Candidate c;
            c.plan.a = u.column;
            c.plan.b = b;
            c.plan.aEquals = true;
            c.equalsConstraint = eq;
            c.equalsIn = in;
            if (b >= 0)
                c.constraintsB = rangesOn(b, true);
            c.rows = std::max(1.0, values * perValue * rangeFactor(c.constraintsB));
            // The index can supply the order in three cases: ORDER BY B, merging the values of A;
            // ORDER BY A; and ORDER BY A, B. In other cases orderConsumed stays false and the plan
            // is charged for a sort.
            if (orderUsable) {
                if (order2 < 0 && b >= 0 && order1 == b) {
                    c.plan.order = OrderMode::ByB;
                    c.orderConsumed = true;
                } else if (order2 < 0 && order1 == u.column) {
                    c.plan.order = OrderMode::ByA;
                    c.orderConsumed = true;
                } else if (order1 == u.column && b >= 0 && order2 == b) {
                    c.plan.order = OrderMode::ByA;
                    c.orderConsumed = true;
                }
                c.plan.descending = c.orderConsumed && orderDesc;
            }
            // One search per value, the rows visited, and a sort if the order is not supplied. For
            // id = 5 in 1000 rows this is about 11 + 1 = 12, against 1000 for the scan.
            c.cost = values * logN + c.rows + (c.orderConsumed ? 0 : sortCost(c.rows));
            consider(std::move(c));
        }
    }

    // Ranges on A alone, or an ORDER BY on A alone.
    std::set<int> rangeColumns;
    for (const Usable& u : usable)
        if (isRangeOp(u.op))
            rangeColumns.insert(u.column);
    // A single ORDER BY column is worth trying even without a range, since walking its index saves
    // the sort.
    if (orderUsable && order2 < 0)
        rangeColumns.insert(order1);
    for (const int a : rangeColumns) {
        Candidate c;
        c.plan.a = a;
        c.constraintsA = rangesOn(a, false);
        c.rows = std::max(1.0, n * rangeFactor(c.constraintsA));
        if (orderUsable && order2 < 0 && order1 == a) {
            c.plan.order = OrderMode::ByA;
            c.plan.descending = orderDesc;
            c.orderConsumed = true;
        }
        // A column without a range is here for its order alone. The extra 5% stands for visiting
        // the rows through the index. With 1000 rows that is about 1061, against nearly 11000 for
        // scanning and sorting.
        c.cost = logN + c.rows * (c.constraintsA.empty() ? 1.05 : 1.0) + (c.orderConsumed ? 0 : sortCost(c.rows));
        consider(std::move(c));
    }

    std::uint64_t used = info->colUsed;
    info->estimatedCost = best.cost;
    info->estimatedRows = sqlite3_int64(best.rows);
    // For a scan idxStr is just the column mask in hex, with no encoded plan around it. idxNum
    // tells Cursor::filter which of the two forms it has been given.
    if (best.plan.a < 0) {
        info->idxNum = 0;
        info->idxStr = sqlite3_mprintf("%llx", static_cast<unsigned long long>(used));
        info->needToFreeIdxStr = 1;
        return SQLITE_OK;
    }
    Plan& plan = best.plan;
    // A and B are added because the index is built from their values, whether or not colUsed names
    // them.
    plan.columns = used | bit(plan.a) | (plan.b >= 0 ? bit(plan.b) : 0);
    int argv = 0;
    // Claims a constraint: argvIndex counts from 1 and the Argument is added in the same step, so
    // arguments[i] describes argv[i].
    auto use = [&](int constraint, bool in) {
        info->aConstraintUsage[constraint].argvIndex = ++argv;
        info->aConstraintUsage[constraint].omit = 0; // SQLite checks every row again
        const auto& c = info->aConstraint[constraint];
        plan.arguments.push_back({c.iColumn, c.op, in});
        if (in)
            sqlite3_vtab_in(info, constraint, 1);
    };
    // The equality on A must come first, because Cursor::filter recognises it by its place as
    // argument 0.
    if (best.equalsConstraint >= 0)
        use(best.equalsConstraint, best.equalsIn);
    for (const int c : best.constraintsA)
        use(c, false);
    for (const int c : best.constraintsB)
        use(c, false);
    info->orderByConsumed = best.orderConsumed ? 1 : 0;
    info->idxNum = 1;
    info->idxStr = sqlite3_mprintf("%s", plan.encode().constData());
    // SQLite releases the text with sqlite3_free, which is why it is made by sqlite3_mprintf.
    info->needToFreeIdxStr = 1;
    return SQLITE_OK;
}

// Choosing a plan allocates; nothing it throws may unwind through SQLite.
int bestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info)
{
    return guarded(vtab, [&] { return choosePlan(vtab, info); });
}

// ---- Cursor ----------------------------------------------------------------------------

struct Range
{
    // Both ends belong to the range. The starting values admit any 64-bit number.
    std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    // Set by any comparison, even one that leaves the bounds as they were. It also shuts out NULL
    // rows, which no comparison can match.
    bool constrained = false;
    // Set on its own when no bounds could express the result, as for a comparison with NULL.
    bool empty = false;
};

// Applies a comparison with a value of the statement to a range of whole numbers; the range
// may come out wider than the rows that match (SQLite checks them again), never narrower.
void narrow(Range& r, int op, sqlite3_value* original)
{
    // Finding the numeric type may convert the value, so it is done on a private copy and the
    // statement's own value stays untouched.
    sqlite3_value* v = sqlite3_value_dup(original);
    if (!v)
        throw std::bad_alloc();
    const int type = sqlite3_value_numeric_type(v); // the column's numeric affinity, as SQLite compares
    const std::int64_t i = sqlite3_value_int64(v);
    const double d = sqlite3_value_double(v);
    sqlite3_value_free(v);
    // Just below the largest 64-bit integer, about 9.22e18. Clamping to it keeps the cast from
    // double defined and leaves room for the + 1 and - 1 below.
    constexpr double kLimit = 9.0e18;
    r.constrained = true;
    auto floorOf = [&](double x) { return std::int64_t(std::clamp(std::floor(x), -kLimit, kLimit)); };
    auto ceilOf = [&](double x) { return std::int64_t(std::clamp(std::ceil(x), -kLimit, kLimit)); };
    std::int64_t lo = r.lo, hi = r.hi;
    switch (type) {
    case SQLITE_NULL:
        r.empty = true; // nothing compares true with NULL
        return;
    case SQLITE_INTEGER:
        if (op == SQLITE_INDEX_CONSTRAINT_EQ) {
            lo = hi = i;
        } else if (op == SQLITE_INDEX_CONSTRAINT_GT) {
            // Adding 1 would overflow here, and no integer is greater anyway. The smallest integer
            // gets the same treatment under <.
            if (i == std::numeric_limits<std::int64_t>::max()) {
                r.empty = true;
                return;
            }
            lo = i + 1;
        } else if (op == SQLITE_INDEX_CONSTRAINT_GE) {
            lo = i;
        } else if (op == SQLITE_INDEX_CONSTRAINT_LT) {
            if (i == std::numeric_limits<std::int64_t>::min()) {
                r.empty = true;
                return;
            }
            hi = i - 1;
        } else if (op == SQLITE_INDEX_CONSTRAINT_LE) {
            hi = i;
        }
        break;
    case SQLITE_FLOAT:
        if (std::isnan(d)) {
            r.empty = true;
            return;
        }
        // Fractions are rounded towards the whole numbers that can match: > 2.5 and >= 2.5 both
        // start at 3, < 2.5 and <= 2.5 both end at 2, and = 2.5 matches no whole number. For 2.0
        // the strict forms still move by one, to 3 and 1.
        if (op == SQLITE_INDEX_CONSTRAINT_EQ) {
            if (d != std::floor(d)) {
                r.empty = true;
                return;
            }
            lo = hi = floorOf(d);
        } else if (op == SQLITE_INDEX_CONSTRAINT_GT) {
            lo = floorOf(d) + 1;
        } else if (op == SQLITE_INDEX_CONSTRAINT_GE) {
            lo = ceilOf(d);
        } else if (op == SQLITE_INDEX_CONSTRAINT_LT) {
            hi = ceilOf(d) - 1;
        } else if (op == SQLITE_INDEX_CONSTRAINT_LE) {
            hi = floorOf(d);
        }
        break;
    default:
        // Text and blobs sort after every number: = > >= match nothing, < <= everything.
        if (op == SQLITE_INDEX_CONSTRAINT_LT || op == SQLITE_INDEX_CONSTRAINT_LE)
            return;
        r.empty = true;
        return;
    }
    // Intersects with what earlier constraints left, so > 3 followed by <= 10 gives 4 to 10, and >
    // 5 with < 5 gives 6 to 4, which is empty.
    r.lo = std::max(r.lo, lo);
    r.hi = std::min(r.hi, hi);
    if (r.lo > r.hi)
        r.empty = true;
}

// One walk over the table. filter() chooses the mode and positions the cursor, advance() moves it,
// and xColumn and xRowid read from `row`. Scan goes through the records, Segments and Merge
// through parts of an index, and List through row numbers gathered beforehand.
struct Cursor : sqlite3_vtab_cursor
{
    enum class Mode { Empty, Scan, Segments, Merge, List };
    Mode mode = Mode::Empty;
    // Held for as long as the cursor uses it, so `row` and the index positions keep their meaning
    // if the table turns to a newer copy.
    std::shared_ptr<TableCopy> copy;
    // Two parallel arrays sorted by key: the upper 32 bits of a key come from A, the lower 32 from
    // B, and `rows` has the record number at the same place.
    std::shared_ptr<const Index> index;
    std::uint32_t row = 0;
    bool eof = true;

    std::uint32_t scanEnd = 0;
    std::vector<std::pair<std::size_t, std::size_t>> segments; // [begin, end) in index order
    // In Segments mode the number of segments already finished; in Merge mode the segment that
    // supplied the current row.
    std::size_t segment = 0;
    // A place in the index arrays in Segments mode, or in `list` in List mode.
    std::size_t position = 0;
    bool descending = false;
    std::vector<std::uint32_t> list;

    // The plan text of the statement stays put while the statement lives, so a lookup that
    // runs once per row of an outer table decodes it once.
    const char* planText = nullptr;
    Plan plan;

    // The file, open while the statement reads single text values from it.
    std::unique_ptr<dbase::Table> sparse;
    std::vector<char> record;

    // A text value of the current row read from the file; false once the column is worth
    // loading whole.
    bool readSparse(int column, sqlite3_context* ctx)
    {
        // The count is kept per column in the copy, so cursors on the same copy add to it
        // together. The first 256 reads go to the file; from the next one on the answer is false
        // and xColumn loads the column whole.
        constexpr std::uint32_t kSparseLimit = 256;
        if (copy->sparseReads.size() < copy->columns.size())
            copy->sparseReads.resize(copy->columns.size(), 0);
        if (copy->sparseReads[std::size_t(column)]++ >= kSparseLimit)
            return false;
        // Opened at the first such read and kept through later filter() calls, so a lookup
        // repeated by a join does not open the file for each row.
        if (!sparse) {
            sparse = dbase::Table::open(table()->path, dbase::OpenMode::Shared);
            record.resize(sparse->header().recordLength);
        }
        sparse->readRaw(row, 1, record.data());
        const QVariant v = sparse->decode(column, record.data());
        // Leaving the result unset gives NULL in SQLite; true says the value has been dealt with.
        if (v.isNull())
            return true;
        const QByteArray bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray()
            : v.typeId() == QMetaType::QDateTime
            ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8()
            : v.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, which it needs as `bytes` ends with
        // this function.
        sqlite3_result_text(ctx, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return true;
    }

    DbfTable* table() const { return static_cast<DbfTable*>(pVtab); }

    // SQLite may filter the same cursor many times. The decoded plan and the open file survive
    // this on purpose; eof starts as true, so a filter that finds nothing can simply return.
    void reset()
    {
        mode = Mode::Empty;
        index.reset();
        segments.clear();
        list.clear();
        eof = true;
    }

    // Moves to the next visible row from the current position (inclusive when `first`).
    void advance(bool first);
    void filter(int idxNum, const char* idxStr, int argc, sqlite3_value** argv);
    // `values` is the sorted list for an equality on A, or null when A has none.
    void fallback(const std::vector<std::int64_t>* values, const Range& rangeA, const Range& rangeB);
};

// Each mode finds the next row that is not deleted and sets `row` and `eof` itself. Deleted rows
// have to be skipped here because the indexes still contain them.
void Cursor::advance(bool first)
{
    switch (mode) {
    case Mode::Empty:
        eof = true;
        return;
    case Mode::Scan: {
        std::uint32_t r = first ? 0 : row + 1;
        while (r < scanEnd && copy->isDeleted(r))
            ++r;
        row = r;
        eof = r >= scanEnd;
        return;
    }
    case Mode::List: {
        std::size_t p = first ? 0 : position + 1;
        while (p < list.size() && copy->isDeleted(list[p]))
            ++p;
        position = p;
        eof = p >= list.size();
        if (!eof)
            row = list[p];
        return;
    }
    // With the segments [2, 4) and [8, 9), ascending order visits entries 2, 3, 8 and descending
    // order 8, 3, 2.
    case Mode::Segments: {
        // Walked front to back, or back to front (each segment backwards) when descending;
        // `position` is the next entry, or one past it when descending.
        auto seg = [&](std::size_t k) { return descending ? segments[segments.size() - 1 - k] : segments[k]; };
        if (first) {
            segment = 0;
            if (!segments.empty())
                position = descending ? seg(0).second : seg(0).first;
        } else if (descending) {
            --position;
        } else {
            ++position;
        }
        // Runs until a visible row turns up or the segments are used up. A finished segment hands
        // over to the next one at its starting end.
        while (segment < segments.size()) {
            const auto s = seg(segment);
            if (descending ? position > s.first : position < s.second) {
                const std::uint32_t r = index->rows[descending ? position - 1 : position];
                if (!copy->isDeleted(r)) {
                    row = r;
                    eof = false;
                    return;
                }
                if (descending)
                    --position;
                else
                    ++position;
                continue;
            }
            if (++segment < segments.size())
                position = descending ? seg(segment).second : seg(segment).first;
        }
        eof = true;
        return;
    }
    // Each segment holds one value of A and is sorted by B, so the next row overall is at the head
    // of one of them. The heads are compared afresh at each step.
    case Mode::Merge: {
        // segments[i].first is the head of segment i (ascending) or one past it (descending).
        for (;;) {
            // Steps past the entry picked last, whether it was returned or was a deleted row that
            // sent the loop round again.
            if (!first) {
                std::size_t& head = segments[segment].first;
                if (descending)
                    --head;
                else
                    ++head;
            }
            first = false;
            std::size_t pick = segments.size();
            std::uint64_t pickKey = 0;
            std::uint32_t pickRow = 0;
            for (std::size_t i = 0; i < segments.size(); ++i) {
                const auto& s = segments[i];
                if (descending ? s.first <= s.second : s.first >= s.second)
                    continue;
                const std::size_t at = descending ? s.first - 1 : s.first;
                // The lower half of the key is B in its biased form, which compares correctly as
                // an unsigned number.
                const std::uint64_t key = index->keys[at] & 0xFFFFFFFFu;
                const std::uint32_t r = index->rows[at];
                // Equal values of B are settled by record number, reversed when descending, so the
                // order of rows does not depend on the order of the segments.
                const bool better = pick == segments.size()
                    || (descending ? (key > pickKey || (key == pickKey && r > pickRow))
                                   : (key < pickKey || (key == pickKey && r < pickRow)));
                if (better) {
                    pick = i;
                    pickKey = key;
                    pickRow = r;
                }
            }
            if (pick == segments.size()) {
                eof = true;
                return;
            }
            segment = pick;
            if (copy->isDeleted(pickRow))
                continue;
            row = pickRow;
            eof = false;
            return;
        }
    }
    }
}

// Brings a bound into the 32-bit range of the index keys. The lowest value allowed is one above
// kNull32, since that number marks NULL and must not fall inside a range.
std::int32_t clamp32(std::int64_t v)
{
    return std::int32_t(
        std::clamp<std::int64_t>(v, std::int64_t(Column::kNull32) + 1, std::numeric_limits<std::int32_t>::max()));
}

// Starts a walk: decodes the plan, gets a copy with the needed columns, turns the arguments into
// values of A and ranges, and maps those to segments of the index. The mode then follows from the
// order the plan promised. It may run once per row of an outer table.
void Cursor::filter(int idxNum, const char* idxStr, int argc, sqlite3_value** argv)
{
    reset();
    DbfTable* t = table();
    if (idxNum == 0) {
        const std::uint64_t columns = idxStr ? std::strtoull(idxStr, nullptr, 16) : ~std::uint64_t(0);
        // Text columns are held back here even if the statement uses them; xColumn reads single
        // values first and loads the column if many are wanted.
        copy = t->current(columns & ~t->textColumns);
        mode = Mode::Scan;
        scanEnd = copy->rowCount;
        advance(true);
        return;
    }
    if (idxStr != planText) {
        plan = Plan::decode(idxStr);
        planText = idxStr;
    }
    copy = t->current(plan.columns & ~t->textColumns);
    std::vector<std::int64_t> values;
    Range rangeA, rangeB;
    for (int i = 0; i < argc && i < int(plan.arguments.size()); ++i) {
        const Argument& arg = plan.arguments[std::size_t(i)];
        // The place is tested as well as the column, as choosePlan puts the equality on A first.
        if (arg.column == plan.a && plan.aEquals && arg.op == SQLITE_INDEX_CONSTRAINT_EQ && i == 0) {
            // A value that no whole number can equal, such as NULL, 2.5 or plain text, comes out
            // as an empty range and is left out.
            auto addValue = [&](sqlite3_value* v) {
                Range one;
                narrow(one, SQLITE_INDEX_CONSTRAINT_EQ, v);
                if (!one.empty)
                    values.push_back(one.lo);
            };
            if (arg.in) {
                sqlite3_value* v = nullptr;
                for (int rc = sqlite3_vtab_in_first(argv[i], &v); rc == SQLITE_OK && v;
                     rc = sqlite3_vtab_in_next(argv[i], &v))
                    addValue(v);
            } else {
                addValue(argv[i]);
            }
            continue;
        }
        narrow(arg.column == plan.a ? rangeA : rangeB, arg.op, argv[i]);
    }
    // Sorting makes the segments ascend by A, which order ByA relies on, and allows the binary
    // search in fallback(). A repeated value would return its rows twice: 5, 3, 5 becomes 3, 5.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    if (rangeA.empty || rangeB.empty || (plan.aEquals && values.empty())) {
        mode = Mode::Empty;
        eof = true;
        return;
    }
    // Rows in no particular order can come from an index that also sorts by another column.
    index = copy->index(plan.a, plan.b, plan.b < 0 && plan.order == OrderMode::None);
    // No index could be had for these columns, so the rows are found by testing them one at a
    // time.
    if (!index) {
        fallback(plan.aEquals ? &values : nullptr, rangeA, rangeB);
        return;
    }
    // Key bounds of B (or of the empty low half of a one-column index).
    std::uint32_t lowB = 0, highB = index->b >= 0 ? 0xFFFFFFFFu : 0;
    // Without a constraint on B the bounds take in NULL. With one, clamp32 keeps the lower bound
    // above the NULL mark, and a range wholly outside 32 bits has no rows.
    if (plan.b >= 0 && rangeB.constrained) {
        if (rangeB.lo > std::numeric_limits<std::int32_t>::max() || rangeB.hi <= Column::kNull32) {
            mode = Mode::Empty;
            return;
        }
        lowB = biased(clamp32(rangeB.lo));
        highB = biased(clamp32(rangeB.hi));
    }
    // Finds the entries with keys from lo to hi, both included. In the keys 10, 20, 20, 30 a
    // search for 20 to 20 gives the segment [1, 3). Empty results are not added, so a stored
    // segment has at least one entry.
    auto addSegment = [&](std::uint64_t lo, std::uint64_t hi) {
        const auto begin = std::lower_bound(index->keys.begin(), index->keys.end(), lo);
        const auto end = std::upper_bound(begin, index->keys.end(), hi);
        if (begin != end)
            segments.emplace_back(std::size_t(begin - index->keys.begin()), std::size_t(end - index->keys.begin()));
    };
    if (plan.aEquals) {
        for (const std::int64_t v : values) {
            // Such values cannot be in an index of 32-bit keys. kNull32 itself is refused too, or
            // a search for that number would return the NULL rows.
            if (v <= Column::kNull32 || v > std::numeric_limits<std::int32_t>::max())
                continue;
            if (v < rangeA.lo || v > rangeA.hi)
                continue;
            // For A = 7 with B from 1 to 3 this spans the keys (7, 1) to (7, 3), which lie next to
            // each other in the index.
            const std::uint64_t high = std::uint64_t(biased(std::int32_t(v))) << 32;
            addSegment(high | lowB, high | highB);
        }
    } else if (rangeA.constrained) {
        if (rangeA.lo > std::numeric_limits<std::int32_t>::max() || rangeA.hi <= Column::kNull32) {
            mode = Mode::Empty;
            return;
        }
        // The lower half runs from 0 to its maximum, so all values of B, NULL included, are taken
        // for each A in the range.
        addSegment(std::uint64_t(biased(clamp32(rangeA.lo))) << 32,
            std::uint64_t(biased(clamp32(rangeA.hi))) << 32 | 0xFFFFFFFFu);
    } else {
        addSegment(0, ~std::uint64_t(0)); // ORDER BY alone: every row, NULL first
    }
    descending = plan.descending;
    // A single segment has one value of A and is sorted by B already, so it needs no merging and
    // is walked as a plain segment below.
    if (plan.order == OrderMode::ByB && segments.size() > 1) {
        mode = Mode::Merge;
        // Swapping the ends lets advance() use `first` as the moving head in both directions.
        if (descending)
            for (auto& s : segments)
                std::swap(s.first, s.second); // first: one past the head, walking down to second
        advance(true);
        return;
    }
    if (plan.order != OrderMode::None
        || (segments.size() <= 1 && index->b < 0 && plan.aEquals)) { // one value of A: already in record order
        mode = Mode::Segments;
        advance(true);
        return;
    }
    // No order asked for: give the rows in record order.
    std::size_t total = 0;
    for (const auto& s : segments)
        total += s.second - s.first;
    // Past a sixteenth of the table, marking rows in a bitmap and reading it from the start
    // replaces the sort. With 160000 rows the change comes above 10000 hits.
    if (total > copy->rowCount / 16) {
        std::vector<std::uint64_t> bits((copy->rowCount + 63) / 64, 0);
        for (const auto& s : segments)
            for (std::size_t p = s.first; p < s.second; ++p)
                bits[index->rows[p] >> 6] |= std::uint64_t(1) << (index->rows[p] & 63);
        list.reserve(total);
        for (std::size_t w = 0; w < bits.size(); ++w)
            for (std::uint64_t word = bits[w]; word; word &= word - 1)
                list.push_back(std::uint32_t(w * 64 + std::size_t(__builtin_ctzll(word))));
    } else {
        list.reserve(total);
        for (const auto& s : segments)
            list.insert(list.end(), index->rows.begin() + std::ptrdiff_t(s.first),
                index->rows.begin() + std::ptrdiff_t(s.second));
        std::sort(list.begin(), list.end());
    }
    mode = Mode::List;
    advance(true);
}

// Columns that do not fit an index (values beyond int32): scan, test and sort.
void Cursor::fallback(const std::vector<std::int64_t>* values, const Range& rangeA, const Range& rangeB)
{
    // The result is a List with the same rows and order an index would have given. Values stay 64
    // bits wide here, so the ranges are used without clamping.
    const Column& ca = copy->columns[std::size_t(plan.a)];
    const Column* cb = plan.b >= 0 ? &copy->columns[std::size_t(plan.b)] : nullptr;
    struct Entry
    {
        bool aNull;
        std::int64_t a;
        bool bNull;
        std::int64_t b;
        std::uint32_t row;
    };
    std::vector<Entry> entries;
    for (std::uint32_t r = 0; r < copy->rowCount; ++r) {
        if (copy->isDeleted(r))
            continue;
        Entry e {true, 0, true, 0, r};
        // integerAt returns false for NULL, and then e.a must not be looked at.
        e.aNull = !ca.integerAt(r, e.a);
        if (cb)
            e.bNull = !cb->integerAt(r, e.b);
        // NULL satisfies no comparison, so it is dropped when A is constrained and kept when A is
        // there for its order alone.
        if ((values || rangeA.constrained) && e.aNull)
            continue;
        if (values && !std::binary_search(values->begin(), values->end(), e.a))
            continue;
        if (rangeA.constrained && (e.a < rangeA.lo || e.a > rangeA.hi))
            continue;
        if (rangeB.constrained && (e.bNull || e.b < rangeB.lo || e.b > rangeB.hi))
            continue;
        entries.push_back(e);
    }
    // Puts NULL before any number. Two NULLs are equal, so neither comes before the other, as a
    // sort needs.
    auto before = [](bool xNull, std::int64_t x, bool yNull, std::int64_t y) {
        return xNull != yNull ? xNull : (!xNull && x < y);
    };
    if (plan.order == OrderMode::ByA) {
        // The entries were gathered in record order and a stable sort keeps it among equal keys.
        // Reversing the whole list afterwards gives descending keys with equal ones in falling
        // record order, as Merge mode does.
        std::stable_sort(entries.begin(), entries.end(), [&](const Entry& x, const Entry& y) {
            if (x.aNull != y.aNull || x.a != y.a)
                return before(x.aNull, x.a, y.aNull, y.a);
            return before(x.bNull, x.b, y.bNull, y.b);
        });
    } else if (plan.order == OrderMode::ByB) {
        std::stable_sort(entries.begin(), entries.end(),
            [&](const Entry& x, const Entry& y) { return before(x.bNull, x.b, y.bNull, y.b); });
    }
    if (plan.order != OrderMode::None && plan.descending)
        std::reverse(entries.begin(), entries.end());
    list.reserve(entries.size());
    for (const Entry& e : entries)
        list.push_back(e.row);
    index.reset();
    mode = Mode::List;
    advance(true);
}

// ---- Module entry points -------------------------------------------------------------

QString unquoteArgument(const char* text)
{
    // SQLite hands over module arguments as written in the statement, quotes included. This strips
    // one matching pair and halves the doubled quotes inside: 'o''k.dbf' becomes o'k.dbf. The
    // length test keeps a lone quote from being taken as both ends.
    QString s = QString::fromUtf8(text).trimmed();
    if (s.size() >= 2 && (s.front() == u'\'' || s.front() == u'"') && s.back() == s.front()) {
        const QChar q = s.front();
        s = s.mid(1, s.size() - 2);
        s.replace(QString(2, q), QString(q));
    }
    return s;
}

// Makes an SQL identifier of a field or table name; quotes inside are doubled, so a"b becomes
// "a""b".
QString quotedName(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Serves both CREATE VIRTUAL TABLE and later connections. argv[2] is the table name and argv[3]
// the first argument in the parentheses, the path. The table belongs to the unique_ptr until the
// last step, so a failure on the way frees it.
int xConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** error)
{
    *out = nullptr;
    try {
        if (argc < 4) {
            *error = sqlite3_mprintf("the dbf module needs the path of the table file");
            return SQLITE_ERROR;
        }
        auto t = std::make_unique<DbfTable>();
        // Clears the part that belongs to SQLite and leaves the C++ members alone. zErrMsg in
        // particular must start as null, because fail() frees it.
        std::memset(static_cast<sqlite3_vtab*>(t.get()), 0, sizeof(sqlite3_vtab));
        t->context = static_cast<ModuleContext*>(aux);
        t->name = QString::fromUtf8(argv[2]);
        t->path = unquoteArgument(argv[3]);
        {
            // The file is open just long enough to read its fields and record count; the block
            // closes it again.
            const std::unique_ptr<dbase::Table> table = dbase::Table::open(t->path, dbase::OpenMode::Shared);
            t->fields = table->fields();
            t->recordsAtConnect = table->recordCount();
        }
        t->loader = std::make_unique<CopyLoader>(t->fields);
        for (std::size_t i = 0; i < t->fields.size(); ++i)
            if (CopyLoader::storageOf(t->fields[i]) == Column::Storage::Text)
                t->textColumns |= bit(int(i));
        // The columns are declared in field order, so column i of SQLite is fields[i] throughout.
        // The name x has no meaning to SQLite.
        QString schema = QStringLiteral("CREATE TABLE x(");
        for (std::size_t i = 0; i < t->fields.size(); ++i) {
            const dbase::Field& f = t->fields[i];
            if (i > 0)
                schema += QStringLiteral(", ");
            schema += quotedName(f.name) + QLatin1Char(' ') + declaredType(f.type, f.length, f.decimals);
        }
        schema += QLatin1Char(')');
        const int rc = sqlite3_declare_vtab(db, schema.toUtf8().constData());
        if (rc != SQLITE_OK) {
            *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
            return rc;
        }
        *out = t.release();
        return SQLITE_OK;
    } catch (const rulmo::Error& e) {
        *error = sqlite3_mprintf("%s", e.message().toUtf8().constData());
    } catch (const std::bad_alloc&) {
        // No message is made here, as that would need memory too.
        return SQLITE_NOMEM;
    } catch (const std::exception& e) {
        *error = sqlite3_mprintf("%s", e.what());
    } catch (...) {
        *error = sqlite3_mprintf("%s", "Неизвестная ошибка");
    }
    return SQLITE_ERROR;
}

// Deletes through the real type: sqlite3_vtab has no virtual destructor, so the members would not
// be destroyed through the base pointer.
int xDisconnect(sqlite3_vtab* vtab)
{
    auto* t = static_cast<DbfTable*>(vtab);
    sqlite3_free(t->zErrMsg);
    delete t;
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out)
{
    // The nothrow form is used because there is no guarded() around it and an exception must not
    // pass into SQLite.
    auto* c = new (std::nothrow) Cursor();
    if (!c)
        return SQLITE_NOMEM;
    c->pVtab = vtab;
    *out = c;
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* cursor)
{
    delete static_cast<Cursor*>(cursor);
    return SQLITE_OK;
}

int xFilter(sqlite3_vtab_cursor* cursor, int idxNum, const char* idxStr, int argc, sqlite3_value** argv)
{
    auto* c = static_cast<Cursor*>(cursor);
    return guarded(cursor->pVtab, [&] {
        c->filter(idxNum, idxStr, argc, argv);
        return SQLITE_OK;
    });
}

int xNext(sqlite3_vtab_cursor* cursor)
{
    static_cast<Cursor*>(cursor)->advance(false);
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor* cursor)
{
    return static_cast<Cursor*>(cursor)->eof ? 1 : 0;
}

// Gives the value of column i in the current row. A path that sets no result yields NULL, and the
// branches below rely on this for their NULL marks.
int xColumn(sqlite3_vtab_cursor* cursor, sqlite3_context* ctx, int i)
{
    if (sqlite3_vtab_nochange(ctx))
        return SQLITE_OK; // an UPDATE that leaves this column alone
    auto* c = static_cast<Cursor*>(cursor);
    const Column* col = &c->copy->columns[std::size_t(i)];
    // A text column first tries to read the single value from the file. Otherwise the column is
    // added to the cursor's copy. If that is refused, the statement fails, since mixing values
    // from two states of the file would be worse.
    if (!col->loaded) {
        bool done = false;
        const int rc = guarded(cursor->pVtab, [&] {
            DbfTable* t = c->table();
            if (col->storage == Column::Storage::Text && c->readSparse(i, ctx)) {
                done = true;
                return SQLITE_OK;
            }
            if (!t->loader->addColumns(t->path, *c->copy, bit(i)))
                throw rulmo::FileError(
                    QStringLiteral("Файл %1 изменён другой программой во время выполнения оператора.").arg(t->path));
            return SQLITE_OK;
        });
        if (rc != SQLITE_OK || done)
            return rc;
        col = &c->copy->columns[std::size_t(i)];
    }
    const std::uint32_t r = c->row;
    switch (col->storage) {
    case Column::Storage::Int32:
        if (col->i32[r] != Column::kNull32)
            sqlite3_result_int(ctx, col->i32[r]);
        break;
    case Column::Storage::Int64:
        if (col->i64[r] != Column::kNull64)
            sqlite3_result_int64(ctx, col->i64[r]);
        break;
    case Column::Storage::Real:
        if (!std::isnan(col->real[r]))
            sqlite3_result_double(ctx, col->real[r]);
        break;
    // Kept as a 32-bit integer together with the column's number of decimals; fixedValue makes the
    // real number of it.
    case Column::Storage::Fixed32:
        if (col->i32[r] != Column::kNull32)
            sqlite3_result_double(ctx, Column::fixedValue(col->i32[r], col->decimals));
        break;
    case Column::Storage::Date: {
        const std::int32_t v = col->i32[r];
        if (v != Column::kNull32) {
            char text[10];
            // The date is packed as year, month and day digits: 20240315 splits into 2024, 3 and
            // 15 and is written as 2024-03-15. The text has no terminating zero, so its length of
            // 10 is passed along.
            const int y = v / 10000, m = v / 100 % 100, d = v % 100;
            text[0] = char('0' + y / 1000);
            text[1] = char('0' + y / 100 % 10);
            text[2] = char('0' + y / 10 % 10);
            text[3] = char('0' + y % 10);
            text[4] = '-';
            text[5] = char('0' + m / 10);
            text[6] = char('0' + m % 10);
            text[7] = '-';
            text[8] = char('0' + d / 10);
            text[9] = char('0' + d % 10);
            sqlite3_result_text(ctx, text, 10, SQLITE_TRANSIENT);
        }
        break;
    }
    case Column::Storage::Logical:
        if (col->logical[r] >= 0)
            sqlite3_result_int(ctx, col->logical[r]);
        break;
    case Column::Storage::Text:
        // NULL has a length mark of its own, which keeps it apart from an empty text.
        if (col->length[r] != Column::kNullLength)
            sqlite3_result_text(ctx, col->arena.data() + col->offset[r], int(col->length[r]), SQLITE_TRANSIENT);
        break;
    }
    return SQLITE_OK;
}

// The rowid is the record number itself, so xUpdate can use it to address the file directly.
int xRowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* out)
{
    *out = static_cast<Cursor*>(cursor)->row;
    return SQLITE_OK;
}

// Carries a value over from SQLite for toFieldValue, keeping the type it has in the statement.
StatementValue statementValue(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return StatementValue::fromInteger(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return StatementValue::fromReal(sqlite3_value_double(v));
    case SQLITE_TEXT: {
        // The text is fetched before its length, because the conversion to UTF-8 can change the
        // number of bytes.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return StatementValue::fromText(QString::fromUtf8(text, sqlite3_value_bytes(v)));
    }
    case SQLITE_BLOB: {
        // Only the fact that it is a blob is passed on, not its bytes.
        StatementValue s;
        s.type = StatementValue::Type::Blob;
        return s;
    }
    default:
        return StatementValue::null();
    }
}

// Queues one row change without touching the file. SQLite tells the kinds apart by the arguments:
// one argument is a delete, NULL in argv[0] an insert, anything else an update. Column values
// start at argv[2].
int xUpdate(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* rowid)
{
    auto* t = static_cast<DbfTable*>(vtab);
    return guarded(vtab, [&] {
        PendingWrite w;
        if (argc == 1) {
            w.kind = PendingWrite::Kind::Delete;
            w.record = std::uint32_t(sqlite3_value_int64(argv[0]));
            t->pending.push_back(std::move(w));
            return SQLITE_OK;
        }
        const bool insert = sqlite3_value_type(argv[0]) == SQLITE_NULL;
        if (insert) {
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
                throw rulmo::DataSourceError(
                    QStringLiteral("Номер записи таблицы %1 (rowid) назначается файлом, его нельзя задать.")
                        .arg(t->name));
            w.kind = PendingWrite::Kind::Insert;
        } else {
            // The rowid is the position in the file, so an update may not move a row to another
            // number.
            if (sqlite3_value_int64(argv[0]) != sqlite3_value_int64(argv[1]))
                throw rulmo::DataSourceError(
                    QStringLiteral("Номер записи таблицы %1 (rowid) изменить нельзя.").arg(t->name));
            w.kind = PendingWrite::Kind::Update;
            w.record = std::uint32_t(sqlite3_value_int64(argv[0]));
        }
        w.values.resize(t->fields.size());
        for (std::size_t i = 0; i < t->fields.size() && int(i) + 2 < argc; ++i) {
            sqlite3_value* v = argv[i + 2];
            // This answers the early return in xColumn: the field keeps an empty optional, and
            // applyPending leaves it as the file has it.
            if (!insert && sqlite3_value_nochange(v))
                continue;
            // Converting now rather than in applyPending lets an error stop the statement at this
            // row, before the file is opened for writing.
            w.values[i] = toFieldValue(statementValue(v), t->fields[i], t->name);
        }
        if (insert) {
            // The new number follows the known rows and the inserts already queued: with 100 rows
            // and two queued inserts the next rowid is 102.
            const std::uint32_t base = t->copy ? t->copy->rowCount : t->recordsAtConnect;
            *rowid = sqlite3_int64(base) + t->pendingInserts;
            ++t->pendingInserts;
        }
        t->pending.push_back(std::move(w));
        return SQLITE_OK;
    });
}

// There is nothing to prepare, but the method has to exist: without it SQLite does not enter the
// table in the transaction and would not call xSync or xCommit.
int xBegin(sqlite3_vtab*)
{
    return SQLITE_OK;
}

// The first half of the commit. The file is written here because an error can still make SQLite
// roll back the whole transaction, other tables included.
int xSync(sqlite3_vtab* vtab)
{
    auto* t = static_cast<DbfTable*>(vtab);
    return guarded(vtab, [&] {
        t->applyPending();
        return SQLITE_OK;
    });
}

// The second half of the commit: the writes are in the file already, so what remains is to give up
// the undo information and clear the queue.
int xCommit(sqlite3_vtab* vtab)
{
    auto* t = static_cast<DbfTable*>(vtab);
    t->commitApplied();
    t->pending.clear();
    t->pendingInserts = 0;
    t->savepoints.clear();
    return SQLITE_OK;
}

// Covers both moments: before xSync it just drops the queue, after it the file is put back as
// well.
int xRollback(sqlite3_vtab* vtab)
{
    auto* t = static_cast<DbfTable*>(vtab);
    t->rollbackApplied();
    t->pending.clear();
    t->pendingInserts = 0;
    t->savepoints.clear();
    return SQLITE_OK;
}

int xSavepoint(sqlite3_vtab* vtab, int n)
{
    auto* t = static_cast<DbfTable*>(vtab);
    // Cuts off deeper savepoints left from before, or fills skipped levels with the present
    // length. The next line is needed when entry n existed already, as resize leaves that one
    // alone.
    t->savepoints.resize(std::size_t(n) + 1, t->pending.size());
    t->savepoints[std::size_t(n)] = t->pending.size();
    return SQLITE_OK;
}

// Forgets savepoint n and the deeper ones but keeps their writes, which now belong to the
// enclosing level.
int xRelease(sqlite3_vtab* vtab, int n)
{
    auto* t = static_cast<DbfTable*>(vtab);
    if (std::size_t(n) < t->savepoints.size())
        t->savepoints.resize(std::size_t(n));
    return SQLITE_OK;
}

// Cuts the queue back to where savepoint n began: with the marks 0 and 3 and five writes queued,
// going back to savepoint 1 leaves three. The savepoint itself stays open and can be returned to
// again.
int xRollbackTo(sqlite3_vtab* vtab, int n)
{
    auto* t = static_cast<DbfTable*>(vtab);
    if (std::size_t(n) < t->savepoints.size()) {
        const std::size_t keep = t->savepoints[std::size_t(n)];
        // Counted again from the writes that stay, so later inserts get the rowids the dropped
        // ones had been given.
        std::uint32_t inserts = 0;
        for (std::size_t i = 0; i < keep && i < t->pending.size(); ++i)
            inserts += t->pending[i].kind == PendingWrite::Kind::Insert ? 1 : 0;
        if (keep < t->pending.size())
            t->pending.resize(keep);
        t->pendingInserts = inserts;
    }
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module m {};
    // Version 2 is what makes SQLite look at the three savepoint methods. Methods not set here
    // stay null from the initialiser.
    m.iVersion = 2;
    m.xCreate = xConnect;
    m.xConnect = xConnect;
    m.xBestIndex = bestIndex;
    m.xDisconnect = xDisconnect;
    m.xDestroy = xDisconnect; // dropping the table leaves the file alone
    m.xOpen = xOpen;
    m.xClose = xClose;
    m.xFilter = xFilter;
    m.xNext = xNext;
    m.xEof = xEof;
    m.xColumn = xColumn;
    m.xRowid = xRowid;
    m.xUpdate = xUpdate;
    m.xBegin = xBegin;
    m.xSync = xSync;
    m.xCommit = xCommit;
    m.xRollback = xRollback;
    m.xSavepoint = xSavepoint;
    m.xRelease = xRelease;
    m.xRollbackTo = xRollbackTo;
    return m;
}

// SQLite keeps the pointer and does not copy the structure, so it must live as long as the
// connections that use it.
const sqlite3_module kModule = makeModule();

} // namespace

// Registers the module under the name dbf. SQLite owns the context and deletes it through the
// callback, so the returned pointer is borrowed and must not be used after the connection closes.
// DbfTable::current checks a copy against the file again when the context's statement number
// differs from the one it saw last.
ModuleContext* registerModule(sqlite3* db)
{
    auto* context = new ModuleContext();
    const int rc = sqlite3_create_module_v2(
        db, "dbf", &kModule, context, [](void* p) { delete static_cast<ModuleContext*>(p); });
    if (rc != SQLITE_OK)
        return nullptr; // SQLite has called the destructor
    return context;
}

// Builds the statement that leads to xConnect. Quotes in the path are doubled here and halved
// again by unquoteArgument. The table goes into the temp schema, so it is not stored in the main
// database.
QString createTableStatement(const QString& tableName, const QString& path)
{
    QString literal = path;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("CREATE VIRTUAL TABLE temp.%1 USING dbf('%2')").arg(quotedName(tableName), literal);
}

// The type named in the schema, from which SQLite takes the affinity used in comparisons. Integer
// fields are sorted out first by the same test choosePlan uses for its index columns, so the
// switch sees only the rest.
QString declaredType(char fieldType, int length, int decimals)
{
    dbase::Field f;
    f.type = fieldType;
    f.length = length;
    f.decimals = decimals;
    if (isIntegerField(f))
        return QStringLiteral("INTEGER");
    switch (fieldType) {
    case 'N':
    case 'F':
    case 'B':
    case 'O':
        // A B field counts as a number only when it is 8 bytes long; with another length it is
        // declared a BLOB.
        return fieldType == 'B' && length != 8 ? QStringLiteral("BLOB") : QStringLiteral("REAL");
    case 'D':
        return QStringLiteral("DATE");
    case 'L':
        return QStringLiteral("BOOLEAN");
    case 'T':
        return QStringLiteral("DATETIME");
    default:
        return QStringLiteral("TEXT");
    }
}

} // namespace db::dbf
