/*
 * Projects from odometer readings when each job's distance interval runs out, then picks the job's
 * next date. AddForecasts drives it: per vehicle, the day readings become a pace, and per row that
 * pace and the job's due point become a day. Distances stay in whole tenths of a kilometre, so
 * only the last division rounds.
 */
#include "insights/maintenance_forecast.h"

#include "db/connection/connection.h"
#include "insights/insight_sql.h"
#include "store/dataset_helpers.h"

#include <cmath>
#include <map>

namespace insights {

namespace {

constexpr qint64 kReferenceDays = 90;
constexpr qint64 kSoonDays = 30;

// ⌈a / b⌉ for b > 0 and any sign of a.
std::int64_t ceilDivide(std::int64_t a, std::int64_t b)
{
    const std::int64_t quotient = a / b;
    // C++ division truncates toward zero, so only a positive remainder needs the extra one: 7 / 2
    // gives 3, then 4, while -7 / 2 gives -3, already the ceiling.
    return quotient + ((a % b) > 0 ? 1 : 0);
}

} // namespace

std::vector<DayReading> DayReadings(db::Connection& connection, std::int64_t vehicle, const QDate& today)
{
    std::vector<DayReading> readings;
    db::ResultSet rows = connection.query(
        QStringLiteral("select date1, max([value]) from run where trid = %1 and date1 <= ").arg(vehicle)
        + store::DateToKeyText(today) + QStringLiteral(" group by date1 order by date1"));
    while (rows.next()) {
        const QDate day = KeyDate(rows, 0);
        const auto value = OptionalReal(rows, 1);
        if (day.isValid() && value)
            readings.push_back({day, static_cast<std::int64_t>(std::llround(*value * 10))});
    }
    return readings;
}

std::optional<DailyPace> PaceOf(const std::vector<DayReading>& readings)
{
    if (readings.size() < 2)
        return std::nullopt;
    const DayReading& last = readings.back();
    const DayReading* reference = &readings.front();
    // Walks back from the day before the last, so the first hit is the latest day old enough. With
    // days 0, 20, 100 and 120, day 100 is too near and day 20 is taken.
    for (auto it = readings.rbegin() + 1; it != readings.rend(); ++it) {
        if (it->day.daysTo(last.day) >= kReferenceDays) {
            reference = &*it;
            break;
        }
    }
    const std::int64_t days = reference->day.daysTo(last.day);
    const std::int64_t tenths = last.tenths - reference->tenths;
    if (days <= 0 || tenths <= 0)
        return std::nullopt;
    return DailyPace {last.day, last.tenths, tenths, days};
}

QDate ForecastDate(const DailyPace& pace, std::int64_t duePointKm)
{
    // Due at 10000 km with 98500 tenths read leaves 1500 tenths; at 4500 tenths in 90 days that is
    // 30 days.
    const std::int64_t toGo = duePointKm * 10 - pace.lastTenths;
    return pace.lastDay.addDays(ceilDivide(toGo * pace.days, pace.tenths));
}

QDate NextDate(const MaintenanceRow& row)
{
    if (row.dueDate.isValid() && row.forecast.isValid())
        return std::min(row.dueDate, row.forecast);
    return row.dueDate.isValid() ? row.dueDate : row.forecast;
}

void AddForecasts(db::Connection& connection, std::vector<MaintenanceRow>& rows, const QDate& today)
{
    // An empty pace is kept too, so a vehicle without one is queried only once.
    std::map<std::int64_t, std::optional<DailyPace>> paces;
    for (MaintenanceRow& row : rows) {
        if (row.lastDone.isValid() && row.intervalKm > 0 && row.readingThen) {
            auto found = paces.find(row.vehicleId);
            if (found == paces.end())
                found = paces.emplace(row.vehicleId, PaceOf(DayReadings(connection, row.vehicleId, today))).first;
            if (found->second)
                row.forecast = ForecastDate(*found->second, *row.readingThen + row.intervalKm);
        }
        row.nextDate = NextDate(row);
        // A forecast already past gives a negative count and also qualifies; states other than
        // Fine are left alone.
        if (row.state == DueState::Fine && row.forecast.isValid() && today.daysTo(row.forecast) <= kSoonDays)
            row.state = DueState::Soon;
    }
}

} // namespace insights
