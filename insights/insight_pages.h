#pragma once
// The four insight pages by kind: their titles, their command-line names, and their figures as
// tables (and the consumption chart), computed by the one code the window and rulmo-report share.

#include "insights/fuel_economy.h"
#include "insights/insight_input.h"
#include "insights/insight_table.h"
#include "insights/maintenance_due.h"

#include <QString>

#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace insights {

enum class InsightKind { Maintenance, Economy, Places, Ownership };

inline constexpr InsightKind kInsightKinds[] = {
    InsightKind::Maintenance, InsightKind::Economy, InsightKind::Places, InsightKind::Ownership};

// "Обслуживание", "Расход", "Места", "Стоимость владения": the menu item and button caption.
QString InsightCaption(InsightKind kind);
// The page title in the header: "Анализ - " + the caption.
QString InsightTitle(InsightKind kind);
// "maintenance", "economy", "places", "ownership".
QString InsightCommandName(InsightKind kind);
std::optional<InsightKind> InsightKindByCommandName(const QString& name);

struct InsightResult
{
    std::vector<InsightTable> tables; // the page's main table first
    std::vector<EconomyBar> bars; // the consumption page only
    int overdue = 0; // the maintenance page only
    std::vector<MaintenanceRow> maintenance; // the maintenance page's rows, for its calendar
};

// Tells the log tables the columns the four pages read (db::Connection::prepareAhead), so that a
// refresh computing the report and then the pages reads each table file once for them all.
void PreparePagesAhead(db::Connection& connection);

// `today`: the day the maintenance page's forecast counts from; an invalid one is the system date.
InsightResult ComputeInsight(
    InsightKind kind, db::Connection& connection, const InsightInput& input, const QDate& today = QDate());
// The maintenance page's figures from its rows as ComputeMaintenance gives them.
InsightResult MaintenanceResult(std::vector<MaintenanceRow> rows);

} // namespace insights
