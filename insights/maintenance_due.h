#pragma once
// "Обслуживание": every maintenance job for every vehicle it applies to, with where it stands at
// the period end: last done (the latest payment for the job dated up to the period end), the
// reading then, the distance and days left, and a state. A job of vehicle 0 applies to every
// vehicle; the reserved job 0 is no job.

#include "insights/insight_input.h"
#include "insights/insight_table.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace insights {

enum class DueState { Overdue, Soon, Fine, NeverDone };

// "просрочено", "скоро", "в норме", "не выполнялась".
QString DueStateText(DueState state);

struct MaintenanceRow
{
    std::int64_t jobId = 0;
    QString job;
    QString kind; // the job's kind (wtype)
    std::int64_t vehicleId = 0;
    QString vehicle;
    std::int64_t intervalKm = 0; // 0: no distance interval
    double intervalYears = 0; // 0: no time interval
    QDate lastDone; // invalid: never done up to the period end
    std::optional<std::int64_t> readingThen; // the vehicle's highest reading up to lastDone
    std::optional<std::int64_t> kmSince; // from readingThen to the highest reading up to the period end
    std::optional<std::int64_t> kmLeft; // intervalKm - kmSince, when there is a distance interval
    QDate dueDate; // lastDone + intervalYears, when there is a time interval
    std::optional<std::int64_t> daysLeft; // from the period end to dueDate
    QDate forecast; // "Прогноз": the day the distance interval comes due at the recent pace
    QDate nextDate; // the earlier of dueDate and forecast
    DueState state = DueState::NeverDone;
};

// The state of a job from its figures: overdue when the distance left is below 0 or the due
// date has passed; soon when at most 10 % of the distance interval or 30 days are left.
DueState StateOf(const MaintenanceRow& row);

// Overdue rows first, then soon, fine and never done; by vehicle and job within a state. The
// forecast counts from `today` (see maintenance_forecast.h); an invalid one is the system date.
std::vector<MaintenanceRow> ComputeMaintenance(
    db::Connection& connection, const InsightInput& input, const QDate& today = QDate());
// ComputeMaintenance in two steps, for a reader that needs the overdue jobs at once and the rest
// later: the jobs and their states at the period end (no forecast, in no particular order), then
// the forecasts (which may make a job due soon, never overdue) and the order.
std::vector<MaintenanceRow> ComputeMaintenanceDue(db::Connection& connection, const InsightInput& input);
void CompleteMaintenance(db::Connection& connection, std::vector<MaintenanceRow>& rows, const QDate& today = QDate());

InsightTable MaintenanceTable(const std::vector<MaintenanceRow>& rows);

// How many rows are overdue: the line "Просрочено работ: N" of the log.
int OverdueJobCount(const std::vector<MaintenanceRow>& rows);
int OverdueJobCount(db::Connection& connection, const InsightInput& input);
QString OverdueLogLine(int overdue); // "Просрочено работ: N"

} // namespace insights
