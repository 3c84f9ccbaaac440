/*
 * Maps each page kind to its caption, title and command-line name, and runs the matching
 * computation. ComputeInsight calls the page's Compute function once and builds the result's
 * tables, and for the consumption page its bars, from those figures. A new kind needs a case in
 * each switch and an entry in kInsightKinds, or the look-up by name won't find it.
 */
#include "insights/insight_pages.h"

#include "insights/maintenance_due.h"
#include "insights/ownership_cost.h"
#include "insights/place_prices.h"

#include "db/connection/connection.h"

namespace insights {

QString InsightCaption(InsightKind kind)
{
    switch (kind) {
    case InsightKind::Maintenance:
        return QStringLiteral("Обслуживание");
    case InsightKind::Economy:
        return QStringLiteral("Расход");
    case InsightKind::Places:
        return QStringLiteral("Места");
    case InsightKind::Ownership:
        // The last kind leaves the switch and takes the return below, so the function returns a
        // value on every path without a default label.
        break;
    }
    return QStringLiteral("Стоимость владения");
}

QString InsightTitle(InsightKind kind)
{
    return QStringLiteral("Анализ - ") + InsightCaption(kind);
}

QString InsightCommandName(InsightKind kind)
{
    switch (kind) {
    case InsightKind::Maintenance:
        return QStringLiteral("maintenance");
    case InsightKind::Economy:
        return QStringLiteral("economy");
    case InsightKind::Places:
        return QStringLiteral("places");
    case InsightKind::Ownership:
        break;
    }
    return QStringLiteral("ownership");
}

std::optional<InsightKind> InsightKindByCommandName(const QString& name)
{
    // Goes through InsightCommandName so the two directions can't disagree; the match is exact and
    // case-sensitive, and an unknown or empty name gives nullopt.
    for (const InsightKind kind : kInsightKinds)
        if (InsightCommandName(kind) == name)
            return kind;
    return std::nullopt;
}

void PreparePagesAhead(db::Connection& connection)
{
    // The places page alone reads the place columns; the others read what the report reads.
    connection.prepareAhead({QStringLiteral("select pid, trid, date1, volume, sum1 from fuel"),
        QStringLiteral("select pid, trid, date1, value1, wid from pay"),
        QStringLiteral("select trid, date1, [value] from run")});
}

InsightResult ComputeInsight(
    InsightKind kind, db::Connection& connection, const InsightInput& input, const QDate& today)
{
    InsightResult result;
    switch (kind) {
    case InsightKind::Maintenance:
        return MaintenanceResult(ComputeMaintenance(connection, input, today));
    case InsightKind::Economy: {
        const Economy economy = ComputeEconomy(connection, input);
        result.tables.push_back(EconomyTable(economy));
        result.bars = EconomyBars(economy);
        break;
    }
    case InsightKind::Places: {
        const PlacePrices prices = ComputePlacePrices(connection, input);
        result.tables.push_back(PlaceTable(prices));
        result.tables.push_back(PlaceKindTable(prices));
        break;
    }
    case InsightKind::Ownership:
        result.tables.push_back(OwnershipTable(ComputeOwnership(connection, input)));
        break;
    }
    return result;
}

InsightResult MaintenanceResult(std::vector<MaintenanceRow> rows)
{
    InsightResult result;
    // The count and the table read the rows, so both come before the move empties the vector.
    result.overdue = OverdueJobCount(rows);
    result.tables.push_back(MaintenanceTable(rows));
    result.maintenance = std::move(rows);
    return result;
}

} // namespace insights
