#pragma once
// Writes the plan of an import into the base as the screens write rows: each new row gets its
// identifier from the key table and is saved by the record rules' statements. Everything runs in
// one transaction of the connection: when any row fails, every table file is put back as it was
// (the key table's counters stay where the allocations left them: identifiers are never given
// back) and the error names the line of the file that failed.

#include "transfer/import_plan.h"

#include "system/error.h"

#include <array>
#include <functional>

namespace db {
class Connection;
}

namespace store {
class KeyTable;
}

namespace transfer {

// The import failed and wrote nothing; line() is the file's line that failed, or 0 when the
// files refused the rows only as a whole (then the message names table, field and value).
class ImportError : public rulmo::Error
{
public:
    ImportError(int line, const QString& message);
    int line() const { return m_line; }

private:
    int m_line;
};

struct ImportResult
{
    int written = 0;
    int duplicates = 0;
    std::array<int, kLinkTableCount> created {}; // by LinkTable
};

// Writes a plan without refused rows (one with refusals throws ImportError naming the first).
// `keyTable` must point at the connection's table folder and be closed. `progress` hears of the
// rows written of all to write; when it stops the import, the transaction is rolled back and
// ImportCancelled thrown.
ImportResult writeImport(const ImportPlan& plan, db::Connection& connection, store::KeyTable& keyTable,
    const ImportProgress& progress = {});

// The one transaction of an import: `body` writes through the record rules and the transaction
// commits. When either fails, every table file is put back and ImportError(0, the cause + " Ничего
// не загружено.") is thrown; `body` names the file and line in the cause.
void runImportTransaction(db::Connection& connection, const std::function<void()>& body);

// "Загружено строк: N, пропущено (уже есть в базе): M" and the names created, for logs and output.
QString describeResult(const ImportResult& result);

} // namespace transfer
