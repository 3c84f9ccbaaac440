/*
 * Builds a query that runs a table's record rules when a row is added and before it is posted.
 */
#include "transfer/rules_query.h"

#include "db/query/query.h"
#include "store/record_rules.h"

using namespace Qt::StringLiterals;

namespace transfer {

std::unique_ptr<db::Query> openWithRules(
    db::Connection& connection, store::RecordRules& rules, const TableRules& t, bool noRows)
{
    auto query = std::make_unique<db::Query>(connection, QString::fromLatin1(t.queryName));
    query->sql() = t.text();
    // Added at the end, so the table's text must not already end in a WHERE or ORDER BY clause.
    if (noRows)
        query->sql() << u" WHERE 0 = 1"_s;
    // `rules` is captured by reference and must outlive the query.
    query->onNewRecord = [&rules, rule = t.newRecord](db::Query& q) { (rules.*rule)(q); };
    query->onBeforePost = [&rules, rule = t.beforePost](db::Query& q) { (rules.*rule)(q); };
    query->open();
    return query;
}

} // namespace transfer
