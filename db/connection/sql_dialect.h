#pragma once
// The program writes its statements in the dialect of the dBase ODBC driver; SQLite runs them.
// This file turns the few constructs SQLite reads differently into SQLite's form, and reads the
// select list of a statement for the column spellings.

#include <QString>

#include <vector>

namespace db {

// "delete * from" becomes "delete from"; "select top N ..." becomes "select ... LIMIT N" (the
// limit placed at the end of that select); digits written straight against a keyword
// ("20080101and") are parted from it by a blank. String literals, quoted names and comments are
// left untouched.
QString adaptStatement(const QString& sql);

// One entry of the outermost select list.
struct SelectItem
{
    bool star = false; // "*" or "t.*"
    QString column; // the item is a bare column reference without alias: its name as written, unquoted
};

// The items of the outermost select list of a statement in SQLite's dialect; empty when the
// statement is not a select or its list cannot be read.
std::vector<SelectItem> selectListItems(const QString& sql);

// The statement's first line, for messages.
QString firstLine(const QString& sql);

} // namespace db
