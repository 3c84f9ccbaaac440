#include "db/vtab/dbf_vtab_table.h"

#include "system/error.h"

#include <algorithm>

namespace db::dbf {

namespace {

// The rows that the writes of a statement changed in the file.
struct WrittenRows
{
    std::vector<std::uint32_t> touched; // inserted or updated
    std::vector<std::uint32_t> removed;
    std::uint64_t changedColumns = 0;
    bool appended = false;
};

WrittenRows writeToFile(dbase::Table& table, const PendingWrites& pending, std::size_t fieldCount)
{
    WrittenRows rows;
    PendingWrites::Reader reader(pending);
    PendingWrite w;
    std::vector<QVariant> values;
    while (reader.next(w)) {
        switch (w.kind) {
        case PendingWrite::Kind::Insert: {
            values.assign(fieldCount, QVariant());
            for (std::size_t i = 0; i < fieldCount && i < w.values.size(); ++i)
                if (w.values[i])
                    values[i] = std::move(*w.values[i]);
            rows.touched.push_back(table.appendRecord(values));
            rows.appended = true;
            break;
        }
        case PendingWrite::Kind::Update: {
            values = table.record(w.record);
            for (std::size_t i = 0; i < fieldCount && i < w.values.size(); ++i) {
                if (w.values[i]) {
                    values[i] = std::move(*w.values[i]);
                    rows.changedColumns |= columnBit(int(i));
                }
            }
            table.writeRecord(w.record, values);
            rows.touched.push_back(w.record);
            break;
        }
        case PendingWrite::Kind::Delete:
            table.setDeleted(w.record, true);
            rows.removed.push_back(w.record);
            break;
        }
    }
    return rows;
}

// Brings a copy that matched the file before the writes up to the file after them.
void updateCopy(const CopyLoader& loader, const dbase::Table& table, TableCopy& target, WrittenRows& rows)
{
    for (const std::uint32_t r : rows.removed)
        if (r < target.rowCount)
            target.setDeleted(r, true);
    std::sort(rows.touched.begin(), rows.touched.end());
    rows.touched.erase(std::unique(rows.touched.begin(), rows.touched.end()), rows.touched.end());
    for (const std::uint32_t r : rows.touched)
        loader.readRecords(table, target, r, 1);
    // Deleted rows stay in the indexes and are skipped.
    target.updateIndexes(rows.touched, rows.changedColumns, rows.appended);
}

} // namespace

std::shared_ptr<TableCopy> DbfTable::read(std::uint64_t columns, const PartialRead* partial)
{
    // No statement of another program is seen half done: it holds the base exclusively.
    std::shared_ptr<TableCopy> built;
    for (;;) {
        const dbase::BaseLock lock(folder, dbase::BaseLock::Kind::Shared);
        const std::uint64_t change = dbase::baseChangeCount(folder);
        built = loader->build(path, columns, partial);
        copyChange = change;
        if (lock.held() || !dbase::BaseLock::hasLockFile(folder))
            break; // a base no program had written yet, and none began meanwhile
    }
    ++context->copiesRead;
    ++context->filePasses;
    if (built->racy && written && built->stamp == *written)
        built->racy = false;
    return built;
}

void DbfTable::applyPending()
{
    if (pending.empty())
        return;
    const std::optional<FileStamp> before = stampOf(path);
    std::shared_ptr<TableCopy> target = copy && !copy->racy && before && copy->stamp == *before ? copy : nullptr;
    std::unique_ptr<dbase::Table> table = dbase::Table::open(path, dbase::OpenMode::Shared);
    if (target && table->recordCount() != target->rowCount)
        target.reset();
    // All or nothing: a write refused on a later row takes back the rows before it.
    table->beginChanges();
    try {
        std::vector<std::uint32_t> records;
        PendingWrites::Reader reader(pending);
        PendingWrite w;
        while (reader.next(w))
            if (w.kind != PendingWrite::Kind::Insert)
                records.push_back(w.record);
        table->journalChanges(std::move(records));
        WrittenRows rows = writeToFile(*table, pending, fields.size());
        if (target)
            updateCopy(*loader, *table, *target, rows);
    } catch (...) {
        table->rollbackChanges();
        pending.clear();
        copy.reset(); // rebuilt from the file on next use
        throw;
    }
    applied = std::move(table);
    pending.clear();
    written = stampOf(path);
    if (target && written)
        target->stamp = *written;
    else
        copy.reset(); // read again by the next statement
}

void DbfTable::beginWrite()
{
    if (!context->transaction) {
        context->transaction = std::make_unique<dbase::BaseTransaction>(folder);
        context->writingTables = 0;
    }
    ++context->writingTables;
    checkedStatement = context->statement;
    dropStaleCopy();
}

void DbfTable::endWrite(bool committed)
{
    if (!context->transaction || --context->writingTables > 0)
        return;
    std::unique_ptr<dbase::BaseTransaction> transaction = std::move(context->transaction);
    if (!committed) {
        transaction->rollback();
        return;
    }
    try {
        transaction->commit();
    } catch (const rulmo::Error& e) {
        context->commitFailure = e.message();
    }
}

void DbfTable::commitApplied()
{
    if (!applied)
        return;
    applied->commitChanges();
    applied.reset();
}

void DbfTable::rollbackApplied()
{
    if (!applied)
        return;
    applied->rollbackChanges();
    applied.reset();
    written.reset();
    copy.reset(); // it holds the rows just taken back
}

void DbfTable::clearPending()
{
    pending.clear();
    savepoints.clear();
}

} // namespace db::dbf
