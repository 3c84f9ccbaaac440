#pragma once
// Writes the plan of an import of other trackers' exports as the screens write rows: each row
// gets its identifier from the key table and is saved by its table's record rules, all of them
// in the import's one transaction (import_writer.h): when anything fails, no table file changes.

#include "transfer/app_import_plan.h"

#include <map>

namespace db {
class Connection;
}

namespace store {
class KeyTable;
}

namespace transfer {

struct AppImportResult
{
    std::map<QString, int> written; // table -> rows written
    int duplicates = 0;
};

// Refuses (ImportError naming file and line) a plan with a line that cannot be read; otherwise
// writes it. `keyTable` must point at the connection's table folder and be closed.
AppImportResult writeAppImport(const AppImportPlan& plan, db::Connection& connection, store::KeyTable& keyTable);

// "Загружено: заправок 3, показаний пробега 3, покупок 2, ...; пропущено (уже есть в базе): 0"
QString describeAppResult(const AppImportResult& result);

} // namespace transfer
