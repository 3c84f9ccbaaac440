/*
 * Works out which maintenance jobs are due. ComputeMaintenanceDue pairs jobs with vehicles, finds
 * each pair's latest payment, then reads the odometer at that day and at the period end to derive
 * the figures and the state. CompleteMaintenance adds forecasts and sorts, and has to run after
 * it. MaintenanceTable and the counting of overdue rows work on rows already computed. Figures
 * that can't be known stay empty instead of zero, and the later steps test for that.
 */
#include "insights/maintenance_due.h"

#include "db/connection/connection.h"
#include "insights/insight_sql.h"
#include "insights/maintenance_forecast.h"
#include "store/dataset_helpers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace insights {

namespace {

struct Job
{
    std::int64_t id = 0;
    QString name;
    std::int64_t run = 0;
    double years = 0;
    std::int64_t kind = 0;
    std::int64_t vehicle = 0;
};

std::vector<Job> readJobs(db::Connection& connection)
{
    std::vector<Job> jobs;
    db::ResultSet rows = connection.query(QStringLiteral("select id, name, run, period, wtid, trid from work"));
    while (rows.next()) {
        const std::int64_t id = Reference(rows, 0);
        if (id == 0)
            continue;
        // A blank or negative interval becomes 0, so the later code needs just the test for > 0 to
        // know whether the interval exists.
        jobs.push_back({id, rows.isNull(1) ? QString() : rows.text(1),
            std::max<std::int64_t>(0, OptionalInteger(rows, 2).value_or(0)),
            std::max(0.0, OptionalReal(rows, 3).value_or(0)), Reference(rows, 4), Reference(rows, 5)});
    }
    return jobs;
}

// The highest reading of a vehicle (its own and vehicle 0's) up to each of some days, in one pass
// over its readings: a statement for each stretch from one day to the next, the highest of the
// stretches so far for each day.
std::map<QDate, std::optional<std::int64_t>> readingsUpTo(
    db::Connection& connection, std::int64_t vehicle, const std::set<QDate>& days)
{
    // The set yields its days in ascending order, which the stretches rely on. With days 01.03 and
    // 01.06, the first statement takes everything up to 01.03 and finds, say, 50000; the second
    // covers only the days after it up to 01.06 and finds 58000. If the second stretch held no
    // reading, 50000 would carry over.
    std::map<QDate, std::optional<std::int64_t>> readings;
    std::optional<double> highest;
    QString after; // the stretch begins after this day's key
    for (const QDate& day : days) {
        const QString upTo = store::DateToKeyText(day);
        db::ResultSet rows = connection.query(QStringLiteral("select max([value]) from run where ")
            + (after.isEmpty() ? QString() : QStringLiteral("date1 > ") + after + QStringLiteral(" and "))
            + QStringLiteral("date1 <= ") + upTo + QStringLiteral(" and ")
            + store::VehicleCondition(static_cast<int>(vehicle)));
        if (rows.next()) {
            if (const std::optional<double> stretch = OptionalReal(rows, 0))
                highest = highest ? std::max(*highest, *stretch) : *stretch;
        }
        // A running maximum can't fall, so a later day never gets a lower reading than an earlier
        // one; a day before the first reading gets nullopt.
        readings[day] = highest ? std::optional<std::int64_t>(std::llround(*highest)) : std::nullopt;
        after = upTo;
    }
    return readings;
}

// A time interval in years: whole years as calendar years, a fraction as months.
QDate addYears(const QDate& day, double years)
{
    // 1.5 years becomes one calendar year plus lround(0.5 * 12) = 6 months; Qt moves a day the
    // target month lacks to that month's last day.
    const double whole = std::floor(years);
    return day.addYears(static_cast<int>(whole)).addMonths(static_cast<int>(std::lround((years - whole) * 12)));
}

int stateRank(DueState state)
{
    // The declaration order of DueState is the sort order, so reordering the enum reorders the
    // page.
    return static_cast<int>(state);
}

} // namespace

QString DueStateText(DueState state)
{
    switch (state) {
    case DueState::Overdue:
        return QStringLiteral("просрочено");
    case DueState::Soon:
        return QStringLiteral("скоро");
    case DueState::Fine:
        return QStringLiteral("в норме");
    case DueState::NeverDone:
        break;
    }
    return QStringLiteral("не выполнялась");
}

DueState StateOf(const MaintenanceRow& row)
{
    if (!row.lastDone.isValid())
        return DueState::NeverDone;
    // An interval counts only when its remaining figure is known, so a distance interval without
    // readings is ignored. A job with no usable interval ends up Fine once it has been done.
    const bool byKm = row.intervalKm > 0 && row.kmLeft.has_value();
    const bool byTime = row.intervalYears > 0 && row.daysLeft.has_value();
    if ((byKm && *row.kmLeft < 0) || (byTime && *row.daysLeft < 0))
        return DueState::Overdue;
    // For a 10000 km interval, 1000 km left is Soon and 1001 is Fine; 0 km or 0 days left is still
    // Soon, not overdue.
    if ((byKm && static_cast<double>(*row.kmLeft) <= 0.1 * static_cast<double>(row.intervalKm))
        || (byTime && *row.daysLeft <= 30))
        return DueState::Soon;
    return DueState::Fine;
}

namespace {

// The latest payment of each job and vehicle up to the period end: (job, vehicle) -> day.
std::map<std::pair<std::int64_t, std::int64_t>, QDate> readLastPaid(db::Connection& connection, const InsightInput& input)
{
    // The period's start isn't used, so a payment made long before the period still counts.
    std::map<std::pair<std::int64_t, std::int64_t>, QDate> lastPaid;
    const store::PeriodKeys keys = StatementKeys(input);
    db::ResultSet rows = connection.query(QStringLiteral("select wid, trid, max(date1) from pay where wid <> 0 and date1 <= ")
        + keys.end + QStringLiteral(" and ") + keys.vehicle + QStringLiteral(" group by wid, trid"));
    while (rows.next()) {
        const QDate day = KeyDate(rows, 2);
        if (!day.isValid())
            continue;
        // Reference reads NULL as 0, so a NULL vehicle and vehicle 0 would come as two SQL groups
        // under one key, and max keeps the later day. A new entry starts as an invalid date, which
        // compares below any valid one.
        QDate& last = lastPaid[{Reference(rows, 0), Reference(rows, 1)}];
        last = std::max(last, day);
    }
    return lastPaid;
}

// The vehicles a job applies to.
std::vector<std::int64_t> vehiclesOf(
    const Job& job, const InsightInput& input, const std::map<std::int64_t, QString>& vehicles)
{
    std::vector<std::int64_t> ids;
    if (input.vehicle != 0) {
        if (job.vehicle == 0 || job.vehicle == input.vehicle)
            ids.push_back(input.vehicle);
    } else if (job.vehicle != 0) {
        ids.push_back(job.vehicle);
    } else {
        for (const auto& [id, name] : vehicles)
            if (id != 0)
                ids.push_back(id);
    }
    return ids;
}

} // namespace

std::vector<MaintenanceRow> ComputeMaintenance(
    db::Connection& connection, const InsightInput& input, const QDate& today)
{
    std::vector<MaintenanceRow> result = ComputeMaintenanceDue(connection, input);
    CompleteMaintenance(connection, result, today);
    return result;
}

// Runs in two passes: the first fixes every row's last payment and collects the days needed per
// vehicle, the second fills in the figures. That way a vehicle's readings are queried together for
// all its jobs rather than job by job.
std::vector<MaintenanceRow> ComputeMaintenanceDue(db::Connection& connection, const InsightInput& input)
{
    const std::map<std::int64_t, QString> vehicles = Names(connection, QStringLiteral("trans"));
    const std::map<std::int64_t, QString> kinds = Names(connection, QStringLiteral("wtype"));
    const std::vector<Job> jobs = readJobs(connection);
    const std::map<std::pair<std::int64_t, std::int64_t>, QDate> lastPaid = readLastPaid(connection, input);

    std::vector<MaintenanceRow> result;
    std::map<std::int64_t, std::set<QDate>> daysOf; // the days each vehicle's readings are needed at
    for (const Job& job : jobs) {
        for (const std::int64_t vehicle : vehiclesOf(job, input, vehicles)) {
            MaintenanceRow row;
            row.jobId = job.id;
            row.job = job.name;
            row.kind = kinds.contains(job.kind) ? kinds.at(job.kind) : QString();
            row.vehicleId = vehicle;
            row.vehicle = vehicles.contains(vehicle) ? vehicles.at(vehicle) : QString();
            row.intervalKm = job.run;
            row.intervalYears = job.years;
            // A payment of vehicle 0 counts for every vehicle.
            for (const std::int64_t paidBy : {vehicle, std::int64_t {0}}) {
                const auto found = lastPaid.find({job.id, paidBy});
                if (found != lastPaid.end() && (!row.lastDone.isValid() || found->second > row.lastDone))
                    row.lastDone = found->second;
            }
            if (row.lastDone.isValid()) {
                // Both days must go in: the second pass looks them up with at(), which throws for
                // a missing key.
                daysOf[vehicle].insert(row.lastDone);
                daysOf[vehicle].insert(input.periodEnd);
            }
            result.push_back(std::move(row));
        }
    }
    std::map<std::int64_t, std::map<QDate, std::optional<std::int64_t>>> readings;
    for (const auto& [vehicle, days] : daysOf)
        readings[vehicle] = readingsUpTo(connection, vehicle, days);
    for (MaintenanceRow& row : result) {
        if (row.lastDone.isValid()) {
            const auto& vehicleReadings = readings.at(row.vehicleId);
            row.readingThen = vehicleReadings.at(row.lastDone);
            const auto endReading = vehicleReadings.at(input.periodEnd);
            // Without a reading up to the last payment, kmSince and kmLeft stay empty. The
            // difference can't be negative, since readLastPaid takes no payment after the period
            // end.
            if (endReading && row.readingThen)
                row.kmSince = *endReading - *row.readingThen;
            // With 42000 then, 53500 at the end and a 10000 km interval, kmSince is 11500 and
            // kmLeft is -1500, so the job is overdue.
            if (row.intervalKm > 0 && row.kmSince)
                row.kmLeft = row.intervalKm - *row.kmSince;
            if (row.intervalYears > 0) {
                // A job done on 10.01.2023 with 1.5 years is due on 10.07.2024; at a period end of
                // 30.06.2024 that leaves 10 days. Past the due date daysTo is negative.
                row.dueDate = addYears(row.lastDone, row.intervalYears);
                row.daysLeft = input.periodEnd.daysTo(row.dueDate);
            }
        }
        row.state = StateOf(row);
    }
    return result;
}

void CompleteMaintenance(db::Connection& connection, std::vector<MaintenanceRow>& rows, const QDate& today)
{
    // Forecasts come before the sort because they can change a row's state, which is the first
    // sort key.
    AddForecasts(connection, rows, today.isValid() ? today : QDate::currentDate());
    std::stable_sort(rows.begin(), rows.end(), [](const MaintenanceRow& a, const MaintenanceRow& b) {
        if (a.state != b.state)
            return stateRank(a.state) < stateRank(b.state);
        if (a.vehicle != b.vehicle)
            return a.vehicle.localeAwareCompare(b.vehicle) < 0;
        return a.job.localeAwareCompare(b.job) < 0;
    });
}

InsightTable MaintenanceTable(const std::vector<MaintenanceRow>& rows)
{
    InsightTable table;
    table.name = QStringLiteral("tblMaintenance");
    table.columns = {{QStringLiteral("Работа"), ColumnKind::Text}, {QStringLiteral("Вид работы"), ColumnKind::Text},
        {QStringLiteral("Транспорт"), ColumnKind::Text}, {QStringLiteral("Интервал (км)"), ColumnKind::Integer},
        {QStringLiteral("Интервал (лет)"), ColumnKind::Decimal}, {QStringLiteral("Выполнена"), ColumnKind::Date},
        {QStringLiteral("Пробег тогда (км)"), ColumnKind::Integer},
        {QStringLiteral("Пройдено с тех пор (км)"), ColumnKind::Integer},
        {QStringLiteral("Осталось (км)"), ColumnKind::Integer}, {QStringLiteral("Срок"), ColumnKind::Date},
        {QStringLiteral("Прогноз"), ColumnKind::Date}, {QStringLiteral("Осталось дней"), ColumnKind::Integer},
        {QStringLiteral("Состояние"), ColumnKind::Text}};
    // An absent figure becomes a null QVariant, a blank cell, while a real 0 stays a value.
    auto optional = [](const auto& value) { return value ? QVariant::fromValue(static_cast<qlonglong>(*value)) : QVariant(); };
    int overdue = 0;
    int soon = 0;
    for (const MaintenanceRow& r : rows) {
        Row row;
        // The cells follow the order of table.columns above; a column added or moved needs the
        // same change here.
        row.cells = {r.job, r.kind, r.vehicle,
            r.intervalKm > 0 ? QVariant::fromValue(static_cast<qlonglong>(r.intervalKm)) : QVariant(),
            r.intervalYears > 0 ? QVariant(r.intervalYears) : QVariant(),
            r.lastDone.isValid() ? QVariant(r.lastDone) : QVariant(), optional(r.readingThen), optional(r.kmSince),
            optional(r.kmLeft), r.dueDate.isValid() ? QVariant(r.dueDate) : QVariant(),
            r.forecast.isValid() ? QVariant(r.forecast) : QVariant(), optional(r.daysLeft), DueStateText(r.state)};
        row.mark = r.state == DueState::Overdue ? RowMark::Overdue
            : r.state == DueState::Soon         ? RowMark::Soon
                                                : RowMark::None;
        overdue += r.state == DueState::Overdue;
        soon += r.state == DueState::Soon;
        table.rows.push_back(std::move(row));
    }
    table.totals.cells.assign(table.columns.size(), QVariant());
    table.totals.cells[0] = QStringLiteral("Итого: %1").arg(rows.size());
    table.totals.cells[table.columns.size() - 1] = QStringLiteral("просрочено: %1, скоро: %2").arg(overdue).arg(soon);
    return table;
}

int OverdueJobCount(const std::vector<MaintenanceRow>& rows)
{
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [](const MaintenanceRow& r) { return r.state == DueState::Overdue; }));
}

int OverdueJobCount(db::Connection& connection, const InsightInput& input)
{
    // Leaves out the forecasts and the sort, since neither changes how many rows are overdue.
    return OverdueJobCount(ComputeMaintenanceDue(connection, input));
}

QString OverdueLogLine(int overdue)
{
    return QStringLiteral("Просрочено работ: %1").arg(overdue);
}

} // namespace insights
