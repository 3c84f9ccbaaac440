#pragma once
// The SQLite virtual-table module "dbf": one table per dBase file. Reading works on an
// in-memory columnar copy of the columns in use, built on first use and rebuilt when the file
// changes; equality, IN and range constraints on whole-number columns are answered through
// sorted indexes. Writes are checked when the statement hands them over and written to the
// file when the statement ends, so a refused value leaves the file untouched.

#include "dbase/dbf_base.h"

#include <QString>

#include <cstdint>
#include <memory>

struct sqlite3;

namespace db::dbf {

// Shared by the tables of one connection.
struct ModuleContext
{
    // Raised by the connection before each statement: a table looks at its file's size and time
    // once per statement, not once per lookup.
    std::uint64_t statement = 1;
    // Copies read whole from their files (a table's first use, or a file that changed): what a
    // statement pays most for, counted for tests and measurements.
    std::uint64_t copiesRead = 0;
    // Passes over table files: copies read, and further columns read into a copy.
    std::uint64_t filePasses = 0;
    // The base transaction of the statement (or the explicit transaction) that writes: begun by
    // the first table that writes, ended when the last of them commits or rolls back.
    std::unique_ptr<dbase::BaseTransaction> transaction;
    int writingTables = 0;
    // A commit that failed once the engine could no longer be told (every file was put back):
    // the connection reports it as the statement's error.
    QString commitFailure;
};

// Registers the module on a connection; the context lives as long as the module.
// Returns the context (owned by SQLite).
ModuleContext* registerModule(sqlite3* db);

// The statement that makes `tableName` a table over the file `path`.
QString createTableStatement(const QString& tableName, const QString& path);

// The declared SQL type of the columns of a field type (INTEGER, REAL, DATE, TEXT, BOOLEAN,
// DATETIME), as sqlite3_column_decltype reports them.
QString declaredType(char fieldType, int length, int decimals);

} // namespace db::dbf
