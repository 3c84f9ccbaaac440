#pragma once
// "Расход": for each vehicle, the intervals between its consecutive odometer readings whose later
// reading lies in the period (the first one starting at the reading before the period), with the
// fuel filled on the days after the earlier reading up to and including the later one. An interval
// with no distance or no fuel is shown but left out of the averages.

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

struct EconomyRow
{
    std::int64_t vehicleId = 0;
    QString vehicle;
    QDate from;
    QDate to;
    std::int64_t distance = 0;
    double litres = 0;
    double money = 0;
    int fillUps = 0;
    bool counts() const { return distance > 0 && litres > 0; }
    std::optional<double> litresPer100() const;
    std::optional<double> roublesPerKm() const;
};

struct EconomyTotals
{
    std::int64_t distance = 0; // of every interval that has a distance
    double litres = 0; // of every interval
    double money = 0;
    std::optional<double> average; // 100 * litres / distance over the intervals that count
    std::optional<double> best;
    std::optional<double> worst;
};

struct Economy
{
    std::vector<EconomyRow> rows; // by vehicle, then in date order
    EconomyTotals totals;
};

Economy ComputeEconomy(db::Connection& connection, const InsightInput& input);

InsightTable EconomyTable(const Economy& economy);

// L/100 km of each interval that counts, in the order of the later reading's date: the chart.
struct EconomyBar
{
    QString label; // "dd.MM.yy" of the later reading
    double litresPer100 = 0;
};
std::vector<EconomyBar> EconomyBars(const Economy& economy);

} // namespace insights
