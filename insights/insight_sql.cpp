/*
 * Reads result columns so that NULL stays distinct from zero until a caller chooses a default. The
 * other readers build on OptionalInteger, and Names uses them to load a whole look-up table into
 * memory.
 */
#include "insights/insight_sql.h"

#include <cmath>

namespace insights {

std::optional<double> OptionalReal(const db::ResultSet& rows, int column)
{
    if (rows.isNull(column))
        return std::nullopt;
    return rows.number(column);
}

std::optional<std::int64_t> OptionalInteger(const db::ResultSet& rows, int column)
{
    if (rows.isNull(column))
        return std::nullopt;
    // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3.
    return static_cast<std::int64_t>(std::llround(rows.number(column)));
}

std::int64_t Reference(const db::ResultSet& rows, int column)
{
    return OptionalInteger(rows, column).value_or(0);
}

QDate KeyDate(const db::ResultSet& rows, int column)
{
    const auto key = OptionalInteger(rows, column);
    if (!key)
        return {};
    // 20240509 splits into 2024, 5 and 9.
    return QDate(static_cast<int>(*key / 10000), static_cast<int>(*key / 100 % 100), static_cast<int>(*key % 100));
}

std::map<std::int64_t, QString> Names(db::Connection& connection, const QString& table)
{
    std::map<std::int64_t, QString> names;
    db::ResultSet rows = connection.query(QStringLiteral("select id, name from ") + table);
    while (rows.next()) {
        // A row without an id is skipped; one without a name keeps an empty name.
        if (!rows.isNull(0))
            names[Reference(rows, 0)] = rows.isNull(1) ? QString() : rows.text(1);
    }
    return names;
}

} // namespace insights
