/*
 * Writes an import plan into the base row by row, through the record rules of each row's table and
 * inside one transaction. The plan's named rows go first, and their identifiers are kept in plan
 * order so that links to them can be resolved. A table's query is opened at its first row and used
 * again for later ones. A row that fails is reported with the file and line it came from. The
 * counts gathered on the way become the summary for the user.
 */
#include "transfer/app_import_writer.h"

#include "transfer/import_writer.h"

#include "db/connection/connection.h"
#include "db/query/query.h"
#include "store/key_table.h"
#include "store/record_rules.h"
#include "store/screen_queries.h"
#include "transfer/rules_query.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace transfer {

namespace {

// Gives nullptr for a table that has no entry, which queryOf turns into an error. The list is
// static, so the returned pointer stays valid.
const TableRules* rulesOf(const QString& table)
{
    using R = store::RecordRules;
    static const std::pair<const char*, TableRules> rules[] = {
        {"trans", {"qryTrans", store::TransQueryText, &R::qryTransNewRecord, &R::qryTransBeforePost}},
        {"ptype", {"qryPlaceType", store::PlaceTypeQueryText, &R::qryPlaceTypeNewRecord, &R::qryPlaceTypeBeforePost}},
        {"place", {"qryPlace", store::PlaceQueryText, &R::qryPlaceNewRecord, &R::qryPlaceBeforePost}},
        {"wtype", {"qryWorkType", store::WorkTypeQueryText, &R::qryWorkTypeNewRecord, &R::qryWorkTypeBeforePost}},
        {"work", {"qryWork", store::WorkQueryText, &R::qryWorkNewRecord, &R::qryWorkBeforePost}},
        {"fuel", {"qryFuel", store::FuelQueryText, &R::qryFuelNewRecord, &R::qryFuelBeforePost}},
        {"run", {"qryRun", store::RunQueryText, &R::qryRunNewRecord, &R::qryRunBeforePost}},
        {"pay", {"qryPay", store::PayQueryText, &R::qryPayNewRecord, &R::qryPayBeforePost}},
    };
    for (const auto& [name, r] : rules)
        if (table == QLatin1StringView(name))
            return &r;
    return nullptr;
}

// Made for a single run: m_createdIds is not emptied, so a second run would append to the
// identifiers of the first.
class AppWriter
{
public:
    AppWriter(const AppImportPlan& plan, db::Connection& connection, store::KeyTable& keyTable)
        : m_plan(plan)
        , m_connection(connection)
        , m_scratch(connection, u"qryImportTemp"_s)
        , m_rules(m_scratch, keyTable, m_messages)
    {
        m_scratch.sql() = store::TempQueryText();
    }

    AppImportResult run()
    {
        AppImportResult result;
        result.duplicates = m_plan.duplicates;
        runImportTransaction(m_connection, [&] {
            for (const AppPlanRow& row : m_plan.created) {
                // Position i must stay the identifier of created[i], so no row of this list may be
                // skipped, and a row can link only to rows before it.
                m_createdIds.push_back(write(row));
                ++result.written[row.table];
            }
            for (const AppPlanRow& row : m_plan.rows) {
                if (row.duplicate)
                    continue;
                write(row);
                ++result.written[row.table];
            }
        });
        return result;
    }

private:
    db::Query& queryOf(const QString& table)
    {
        // This leaves an empty pointer for a table not opened yet, also when the code below
        // throws, so a later call tries to open it again.
        std::unique_ptr<db::Query>& query = m_queries[table];
        if (!query) {
            const TableRules* rules = rulesOf(table);
            if (!rules)
                throw rulmo::Error(u"Таблица %1 не загружается"_s.arg(table));
            query = openWithRules(m_connection, m_rules, *rules);
        }
        return *query;
    }

    // One row through its table's rules; a failure names the file and line it came from.
    qlonglong write(const AppPlanRow& row)
    {
        try {
            db::Query& query = queryOf(row.table);
            query.append();
            for (const auto& [field, value] : row.values)
                query.setValue(field, value);
            // Links come after the plain values, so a field present in both ends up with the
            // link's identifier. A null target leaves the field as it was.
            for (const auto& [field, target] : row.links)
                if (!target.isNull())
                    query.setValue(field, target.idAmong(m_createdIds));
            // Read before the post, so the identifier has to be in the new record by now.
            const qlonglong id = query.value(u"id").toLongLong();
            query.post();
            return id;
        } catch (const db::Abort&) {
            throw rulmo::Error(where(row) + m_messages.last);
        } catch (const rulmo::Error& e) {
            throw rulmo::Error(where(row) + e.message());
        }
    }

    static QString where(const AppPlanRow& row)
    {
        return row.line > 0 ? u"%1, строка %2: "_s.arg(row.file).arg(row.line) : u"%1: "_s.arg(row.file);
    }

    const AppImportPlan& m_plan;
    db::Connection& m_connection;
    KeptMessages m_messages;
    db::Query m_scratch;
    // Built from m_scratch and m_messages, so both must be declared above it: members are
    // initialised in the order of their declaration.
    store::RecordRules m_rules;
    // Declared after m_rules, so the queries are destroyed first, while the rules they were opened
    // with still exist.
    std::map<QString, std::unique_ptr<db::Query>> m_queries;
    std::vector<qlonglong> m_createdIds;
};

} // namespace

AppImportResult writeAppImport(const AppImportPlan& plan, db::Connection& connection, store::KeyTable& keyTable)
{
    if (plan.hasErrors())
        throw ImportError(0, plan.firstError() + u". Ничего не загружено."_s);
    AppWriter writer(plan, connection, keyTable);
    return writer.run();
}

namespace {

// Names just the tables that got rows, in the order of the array: one vehicle and two places give
// "; добавлены: транспорт 1, места 2". The leading semicolon continues the sentence of
// describeAppResult.
QString made(const AppImportResult& result)
{
    static const std::pair<const char*, const char*> tables[] = {{"trans", "транспорт"}, {"place", "места"},
        {"ptype", "виды мест"}, {"wtype", "виды работ"}, {"work", "работы"}};
    QStringList parts;
    for (const auto& [table, title] : tables)
        if (const auto found = result.written.find(QString::fromLatin1(table)); found != result.written.end())
            parts << u"%1 %2"_s.arg(QString::fromUtf8(title)).arg(found->second);
    return parts.isEmpty() ? QString() : u"; добавлены: "_s + parts.join(u", "_s);
}

} // namespace

QString describeAppResult(const AppImportResult& result)
{
    auto count = [&result](const char* table) {
        const auto found = result.written.find(QString::fromLatin1(table));
        return found == result.written.end() ? 0 : found->second;
    };
    return u"Загружено: заправок %1, показаний пробега %2, покупок %3; пропущено (уже есть в базе): %4"_s
               .arg(count("fuel"))
               .arg(count("run"))
               .arg(count("pay"))
               .arg(result.duplicates)
        + made(result);
}

} // namespace transfer
