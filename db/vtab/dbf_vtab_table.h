#pragma once
// One dBase virtual table of a connection: its file's fields, the columnar copy that statements
// read (read again when the file changes), and the writes of the statement now running, held
// until SQLite syncs them to the file.

#include "db/vtab/dbf_copy.h"
#include "db/vtab/dbf_index_planner.h"
#include "db/vtab/dbf_vtab.h"
#include "db/vtab/pending_writes.h"

#include <sqlite3.h>

#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace db::dbf {

inline std::uint64_t columnBit(int column)
{
    return std::uint64_t(1) << std::min(column, 63);
}

// SQLite's base struct comes first, as every module's table must start with it.
struct DbfTable : sqlite3_vtab
{
    ModuleContext* context = nullptr;
    QString name;
    QString path;
    QString folder; // the base the file belongs to
    std::vector<dbase::Field> fields;
    std::vector<PlanColumn> planColumns; // the fields as the index planner sees them
    std::unique_ptr<CopyLoader> loader;
    std::uint32_t recordsAtConnect = 0;
    std::uint64_t textColumns = 0; // loaded only when many of their values are read
    // Columns a plan of this connection looks records up by: always read whole.
    std::uint64_t keyColumns = 0;

    std::shared_ptr<TableCopy> copy;
    // Columns of the statements prepared since the copy last read its file: read along with the
    // columns of the statement that reads it, so that one pass serves them all.
    std::uint64_t expected = 0;
    std::uint64_t checkedStatement = 0;
    // The file's stamp as this connection's last write left it. A file that still has it was
    // last written by the connection itself: its recent time is no reason to read it again at
    // every statement. (Another program's same-size change within the tick after that write
    // would keep the stamp too; it goes unseen, as it does for the copy the write updated.)
    std::optional<FileStamp> written;
    // The base's change count the copy was read or last checked at: a count raised since by
    // another program (or by a transaction that was rolled back) means the copy may be stale,
    // whatever the file's stamp says (a change within the same tick keeps it).
    std::uint64_t copyChange = 0;

    PendingWrites pending;
    std::vector<PendingWrites::Mark> savepoints;
    // The file written by the statement now ending, open with its undo information until the
    // engine commits (forget it) or rolls back (another table's writes failed: put it back).
    std::unique_ptr<dbase::Table> applied;

    // The copy as the file now stands, with `columns` loaded; once per lookup, so kept inline.
    // With `partial`, a statement that reads only its records: a new copy reads the columns it
    // allows for those records alone, and a copy that has them read needs no more of them.
    // With `fewRecords`, a lookup of a few records that reads the partial columns from the file.
    std::shared_ptr<TableCopy> current(
        std::uint64_t columns, const PartialRead* partial = nullptr, bool fewRecords = false)
    {
        if (checkedStatement != context->statement) {
            checkedStatement = context->statement;
            dropStaleCopy();
        }
        columns |= expected & ~textColumns;
        if (copy && (fewRecords || (partial && copy->partialCovers(*partial))))
            columns &= ~copy->partialColumns;
        if (!copy) {
            copy = read(columns, partial);
        } else if (copy->missing(columns) && !addColumns(columns)) {
            std::uint64_t loaded = columns;
            for (std::size_t i = 0; i < copy->columns.size(); ++i)
                if (copy->columns[i].loaded)
                    loaded |= std::uint64_t(1) << std::min<std::size_t>(i, 63);
            copy = read(loaded);
        }
        expected = 0;
        return copy;
    }

    // Forgets a copy that no longer matches the file or the base's change count.
    void dropStaleCopy()
    {
        if (!copy)
            return;
        const std::optional<FileStamp> stamp = stampOf(path);
        const std::uint64_t change = dbase::baseChangeCount(folder);
        if (!stamp || copy->stamp != *stamp || copy->racy || !dbase::onlyOwnChanges(folder, copyChange, change))
            copy.reset();
        else
            copyChange = change;
    }
    // A new copy of the file with `columns` loaded, read under the base's shared lock.
    std::shared_ptr<TableCopy> read(std::uint64_t columns, const PartialRead* partial = nullptr);
    // Reads the columns of `columns` not yet loaded into the copy; false when the file no longer
    // matches the copy.
    bool addColumns(std::uint64_t columns)
    {
        const dbase::BaseLock lock(folder, dbase::BaseLock::Kind::Shared);
        if (!dbase::onlyOwnChanges(folder, copyChange, dbase::baseChangeCount(folder)))
            return false;
        ++context->filePasses;
        return loader->addColumns(path, *copy, columns) && (lock.held() || !dbase::BaseLock::hasLockFile(folder));
    }

    double estimatedRows() const { return std::max(1.0, double(copy ? copy->rowCount : recordsAtConnect)); }

    // The table is about to be written: joins the connection's base transaction (the base's
    // exclusive lock, waited for) and, under that lock, drops a copy another program made stale.
    void beginWrite();
    // The engine's transaction ended for this table; the last table ends the base transaction.
    void endWrite(bool committed);
    // Writes the pending writes to the file, all or none, and brings the copy up to date.
    void applyPending();
    void commitApplied();
    void rollbackApplied();
    // Forgets the writes and savepoints of the transaction that ends.
    void clearPending();
};

} // namespace db::dbf
