#pragma once
// The forecast of the maintenance page: the day a job's distance interval comes due at the
// vehicle's recent daily distance, and a job's next date, the earlier of its due date and the
// forecast. Counted from "today", which the window takes from the system and rulmo-report from
// its command line.

#include "insights/maintenance_due.h"

#include <QDate>

#include <cstdint>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace insights {

// A vehicle's odometer on one day: the day's highest reading, in tenths of a kilometre (the
// readings keep one decimal, and whole tenths keep the forecast's arithmetic exact).
struct DayReading
{
    QDate day;
    std::int64_t tenths = 0;
};

// The vehicle's recent pace: from the reference day to the last day.
struct DailyPace
{
    QDate lastDay;
    std::int64_t lastTenths = 0;
    std::int64_t tenths = 0; // driven from the reference day to the last day, above 0
    std::int64_t days = 0; // between them, above 0
};

// The readings of one vehicle (its own rows only) dated on or before `today`, one per day, in
// date order.
std::vector<DayReading> DayReadings(db::Connection& connection, std::int64_t vehicle, const QDate& today);

// The pace over `readings` (one per day, in date order): the last day against the latest day at
// least 90 days before it, or against the earliest day when none is that old. None with fewer
// than two days, or when the distance between them is not above 0.
std::optional<DailyPace> PaceOf(const std::vector<DayReading>& readings);

// The day the reading reaches `duePointKm` at the pace: the last day plus the whole days needed,
// rounded up; a day before the last one when the point is already passed.
QDate ForecastDate(const DailyPace& pace, std::int64_t duePointKm);

// The earlier of the row's due date and forecast; invalid when it has neither.
QDate NextDate(const MaintenanceRow& row);

// Fills in the forecast and the next date of every row, with the readings up to `today`, and
// makes a job "скоро" when its forecast comes at most 30 days after today (a due date's nearness
// is already counted from the period end).
void AddForecasts(db::Connection& connection, std::vector<MaintenanceRow>& rows, const QDate& today);

} // namespace insights
