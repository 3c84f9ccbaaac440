#pragma once
// Reading the rows of the insight pages' statements: values that may be blank (NULL) are kept
// apart from zero, and the look-up lists (vehicles, places, kinds) come as id -> name.

#include "db/connection/connection.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace insights {

std::optional<double> OptionalReal(const db::ResultSet& rows, int column);
std::optional<std::int64_t> OptionalInteger(const db::ResultSet& rows, int column);
// A reference column: NULL reads as 0, "no particular row", as the reserved rows stand for.
std::int64_t Reference(const db::ResultSet& rows, int column);
// A date key column (yyyymmdd) as a date; NULL or a malformed key gives an invalid date.
QDate KeyDate(const db::ResultSet& rows, int column);

// id -> name of a reference table ("trans", "place", "ptype", "wtype").
std::map<std::int64_t, QString> Names(db::Connection& connection, const QString& table);

} // namespace insights
