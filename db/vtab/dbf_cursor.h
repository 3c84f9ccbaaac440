#pragma once
// The cursor of the dBase virtual tables: the rows of one scan or index lookup of a statement,
// walked in record order or in the order of the index, and the values of their columns.

#include <sqlite3.h>

namespace db::dbf {

// The module's cursor entry points (see makeModule).
int xOpen(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out);
int xClose(sqlite3_vtab_cursor* cursor);
int xFilter(sqlite3_vtab_cursor* cursor, int idxNum, const char* idxStr, int argc, sqlite3_value** argv);
int xNext(sqlite3_vtab_cursor* cursor);
int xEof(sqlite3_vtab_cursor* cursor);
int xColumn(sqlite3_vtab_cursor* cursor, sqlite3_context* ctx, int i);
int xRowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* out);

} // namespace db::dbf
