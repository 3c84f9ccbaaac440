#pragma once
// Turns what our code throws inside a virtual-table callback into SQLite's error code and
// message: no exception may unwind through SQLite.

#include "system/error.h"
#include "system/error_guard.h"

#include <sqlite3.h>

#include <QString>

namespace db::dbf {

inline int failWith(sqlite3_vtab* vtab, const QString& message)
{
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
    return SQLITE_ERROR;
}

// The program's one exception guard, its outcome in SQLite's terms.
inline int sqliteCodeOf(const rulmo::GuardOutcome& outcome, int completedCode, char** errorMessage)
{
    switch (outcome.ending) {
    case rulmo::GuardOutcome::Ending::Completed:
        return completedCode;
    case rulmo::GuardOutcome::Ending::OutOfMemory:
        return SQLITE_NOMEM;
    case rulmo::GuardOutcome::Ending::Abandoned:
    case rulmo::GuardOutcome::Ending::Failed:
        break;
    }
    sqlite3_free(*errorMessage);
    *errorMessage = sqlite3_mprintf("%s", outcome.message.toUtf8().constData());
    return SQLITE_ERROR;
}

template <typename F> int guarded(sqlite3_vtab* vtab, F&& f)
{
    int rc = SQLITE_OK;
    const rulmo::GuardOutcome outcome = rulmo::runGuarded([&] { rc = f(); });
    return sqliteCodeOf(outcome, rc, &vtab->zErrMsg);
}

} // namespace db::dbf
