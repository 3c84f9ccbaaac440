#pragma once
// Turns what our code throws inside a virtual-table callback into SQLite's error code and
// message: no exception may unwind through SQLite.

#include "system/error.h"

#include <sqlite3.h>

#include <QString>

#include <exception>
#include <new>

namespace db::dbf {

inline int failWith(sqlite3_vtab* vtab, const QString& message)
{
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
    return SQLITE_ERROR;
}

template <typename F> int guarded(sqlite3_vtab* vtab, F&& f)
{
    try {
        return f();
    } catch (const rulmo::Error& e) {
        return failWith(vtab, e.message());
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception& e) {
        return failWith(vtab, QString::fromUtf8(e.what()));
    } catch (...) {
        return failWith(vtab, QStringLiteral("Неизвестная ошибка"));
    }
}

} // namespace db::dbf
