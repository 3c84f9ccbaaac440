/*
 * Carries out an import plan: new named records first, then the spooled rows that may link to
 * them. Writer appends both through queries that have the record rules on their events, and
 * collects the new ids so that later rows can refer to them. The work runs inside a base
 * transaction with the connection's own transaction within it, and failures come out as
 * ImportError. runImportTransaction() gives the same framing to a caller that writes its rows
 * itself.
 */
#include "transfer/import_writer.h"

#include "db/connection/connection.h"
#include "db/query/query.h"
#include "dbase/dbf_base.h"
#include "store/key_table.h"
#include "store/record_rules.h"
#include "store/screen_queries.h"
#include "transfer/import_spool.h"
#include "transfer/rules_query.h"

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace transfer {

ImportError::ImportError(int line, const QString& message)
    : rulmo::Error(line > 0 ? u"Строка %1: %2"_s.arg(line).arg(message) : message)
    , m_line(line)
{
}

namespace {

// A new kind of import needs its case here; the throw is reached only by a value none of the cases
// covers.
TableRules rulesOf(ImportKind kind)
{
    using R = store::RecordRules;
    switch (kind) {
    case ImportKind::Fuel:
        return {"qryFuel", store::FuelQueryText, &R::qryFuelNewRecord, &R::qryFuelBeforePost};
    case ImportKind::Run:
        return {"qryRun", store::RunQueryText, &R::qryRunNewRecord, &R::qryRunBeforePost};
    case ImportKind::Pay:
        return {"qryPay", store::PayQueryText, &R::qryPayNewRecord, &R::qryPayBeforePost};
    }
    throw std::logic_error("unknown import kind");
}

TableRules rulesOf(LinkTable table)
{
    using R = store::RecordRules;
    switch (table) {
    case LinkTable::Vehicle:
        return {"qryTrans", store::TransQueryText, &R::qryTransNewRecord, &R::qryTransBeforePost};
    case LinkTable::Place:
        return {"qryPlace", store::PlaceQueryText, &R::qryPlaceNewRecord, &R::qryPlaceBeforePost};
    case LinkTable::Job:
        return {"qryWork", store::WorkQueryText, &R::qryWorkNewRecord, &R::qryWorkBeforePost};
    case LinkTable::Unit:
        return {"qryMetric", store::MetricQueryText, &R::qryMetricNewRecord, &R::qryMetricBeforePost};
    }
    throw std::logic_error("unknown link table");
}

// Called from catch handlers, so an engine error here must not take the place of the one being
// reported.
void rollback(db::Connection& connection) noexcept
{
    try {
        connection.execute(u"rollback"_s);
    } catch (const rulmo::Error&) {
        // A commit that failed has already been rolled back by the engine.
    }
}

// The rows appended to the target's buffer before it is emptied.
constexpr int kRowsPerBuffer = 4096;

// Serves one import: the collected ids and the current line are never reset. It keeps references
// to the plan, the connection and the progress callback, which must outlive it.
class Writer
{
public:
    Writer(const ImportPlan& plan, db::Connection& connection, store::KeyTable& keyTable, const ImportProgress& progress)
        : m_plan(plan)
        , m_progress(progress)
        , m_connection(connection)
        , m_scratch(connection, u"qryImportTemp"_s)
        , m_rules(m_scratch, keyTable, m_messages)
    {
        m_scratch.sql() = store::TempQueryText();
        // Several new names may fall in one table; they share a single query, and tables without
        // new names get none.
        for (const NewNamedRow& row : plan.created)
            if (!m_named[std::size_t(row.table)])
                m_named[std::size_t(row.table)] = openWithRules(connection, m_rules, rulesOf(row.table));
        m_target = openWithRules(connection, m_rules, rulesOf(plan.kind), true);
    }

    ImportResult run()
    {
        ImportResult result;
        result.duplicates = m_plan.duplicates;
        // The key table's allocations belong to the import: one transaction over the base holds
        // them with the rows, so an import that loads nothing leaves the counters as they were.
        std::optional<dbase::BaseTransaction> transaction;
        try {
            transaction.emplace(m_connection.tablesFolder());
        } catch (const rulmo::Error& e) {
            throw ImportError(0, failure(e.message()));
        }
        m_connection.execute(u"begin"_s);
        try {
            for (const NewNamedRow& row : m_plan.created) {
                // Set before the row is written, so that a failure in it is reported with the
                // right line of the file.
                m_line = row.firstLine;
                // Ids are collected in the order of the plan's created records; idAmong() is
                // handed this list, so records must be neither skipped nor reordered.
                m_createdIds.push_back(createNamed(row));
                ++result.created[std::size_t(row.table)];
            }
            RowSpool& spool = *m_plan.spool;
            // Without this the spool would still count as being written, and next() would end the
            // loop at once.
            spool.rewind();
            PlannedRow row;
            while (spool.next(row)) {
                m_line = row.line;
                writeRow(row);
                ++result.written;
                // Happens after rows 4096, 8192 and so on. The target's statement selects no rows,
                // so reopening it starts with an empty buffer.
                if (result.written % kRowsPerBuffer == 0) {
                    m_target->close(); // the rows written are in the table; the buffer need not keep them
                    m_target->open();
                }
                // The callback is asked after every 1000 rows, and false stops the import.
                // Throwing inside the try block sends a cancellation through the same rollback as
                // an error.
                if (m_progress && result.written % 1000 == 0 && !m_progress(result.written, spool.count()))
                    throw ImportCancelled();
            }
            // A failed commit belongs to no single row, so the error must not name the last one
            // written.
            m_line = 0;
            m_connection.execute(u"commit"_s);
            // Comes last: if the connection's commit throws, the base transaction is not committed
            // either.
            transaction->commit();
        } catch (const ImportCancelled&) {
            rollback(m_connection);
            throw;
        } catch (const db::Abort&) {
            // The reason for an abort is taken from the last message the record rules tried to
            // show, which m_messages kept.
            rollback(m_connection);
            throw ImportError(m_line, failure(m_messages.last));
        } catch (const rulmo::Error& e) {
            rollback(m_connection);
            throw ImportError(m_line, failure(e.message()));
        }
        return result;
    }

private:
    static QString failure(const QString& cause)
    {
        return u"%1 Ничего не загружено."_s.arg(cause.trimmed());
    }

    // Appends one named record and returns its id, read while the row is still being edited. For a
    // job, the list passed to idAmong() holds just the records created before it, so a new vehicle
    // must precede its jobs in the plan.
    qlonglong createNamed(const NewNamedRow& row)
    {
        db::Query& query = *m_named[std::size_t(row.table)];
        query.append();
        query.setValue(u"name", row.name);
        if (row.table == LinkTable::Job)
            query.setValue(u"trid", row.vehicle.idAmong(m_createdIds));
        const qlonglong id = query.value(u"id").toLongLong();
        query.post();
        return id;
    }

    void writeRow(const PlannedRow& row)
    {
        db::Query& query = *m_target;
        query.append();
        for (const auto& [field, value] : row.values)
            query.setValue(field, value);
        // An empty link is skipped, so its field is not overwritten here.
        for (const auto& [table, target] : row.links)
            if (!target.isNull())
                query.setValue(linkFieldName(table), target.idAmong(m_createdIds));
        query.post();
        // A row the record rules refused stays open, unwritten: the whole import stops on it.
        if (query.state() != db::QueryState::Browse)
            throw db::Abort {};
    }

    const ImportPlan& m_plan;
    const ImportProgress& m_progress;
    db::Connection& m_connection;
    KeptMessages m_messages;
    db::Query m_scratch;
    // Declared after m_messages and m_scratch, which it is built with, and before the queries,
    // whose events hold a reference to it. Members are constructed in this order and destroyed in
    // reverse.
    store::RecordRules m_rules;
    std::array<std::unique_ptr<db::Query>, kLinkTableCount> m_named;
    std::unique_ptr<db::Query> m_target;
    std::vector<qlonglong> m_createdIds;
    int m_line = 0;
};

} // namespace

ImportResult writeImport(
    const ImportPlan& plan, db::Connection& connection, store::KeyTable& keyTable, const ImportProgress& progress)
{
    // Checked before Writer exists, so a refused plan opens no query and starts no transaction.
    if (const PlannedRow* refused = plan.firstRefused())
        throw ImportError(refused->line, refused->describe() + u". Ничего не загружено."_s);
    Writer writer(plan, connection, keyTable, progress);
    return writer.run();
}

void runImportTransaction(db::Connection& connection, const std::function<void()>& body)
{
    // As for the CSV import: the key table's allocations join the rows' transaction.
    std::optional<dbase::BaseTransaction> transaction;
    try {
        transaction.emplace(connection.tablesFolder());
    } catch (const rulmo::Error& e) {
        throw ImportError(0, u"%1 Ничего не загружено."_s.arg(e.message().trimmed()));
    }
    // The connection's transaction starts inside the base transaction and is committed before it.
    connection.execute(u"begin"_s);
    try {
        // Returning normally means success and leads to the commit; `body` reports a failure by
        // throwing a rulmo::Error.
        body();
        connection.execute(u"commit"_s);
        transaction->commit();
    } catch (const rulmo::Error& e) {
        rollback(connection);
        throw ImportError(0, u"%1 Ничего не загружено."_s.arg(e.message().trimmed()));
    }
}

// With 120 rows written, 3 duplicates and 2 new places the text is "Загружено строк: 120,
// пропущено (уже есть в базе): 3; добавлены места: 2". Tables that gained nothing are not
// mentioned.
QString describeResult(const ImportResult& result)
{
    QString text = u"Загружено строк: %1, пропущено (уже есть в базе): %2"_s.arg(result.written).arg(result.duplicates);
    // The order must follow the values of LinkTable, by which the created counts are indexed.
    const char* const names[kLinkTableCount] = {"транспорт", "места", "работы", "единицы измерения"};
    QStringList created;
    for (int i = 0; i < kLinkTableCount; ++i)
        if (result.created[std::size_t(i)] > 0)
            created << u"%1: %2"_s.arg(QString::fromUtf8(names[i])).arg(result.created[std::size_t(i)]);
    if (!created.isEmpty())
        text += u"; добавлены %1"_s.arg(created.join(u", "_s));
    return text;
}

} // namespace transfer
