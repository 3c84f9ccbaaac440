/*
 * Works out fuel use per vehicle between successive distance readings. ComputeEconomy loads the
 * readings, makes a row of each neighbouring pair, adds the fill-ups to those rows and then sums
 * them. The spans hold indexes into economy.rows, so rows must not be inserted, removed or
 * reordered between addIntervals and addFillUps. EconomyTable and EconomyBars only read the
 * finished result.
 */
#include "insights/fuel_economy.h"

#include "db/connection/connection.h"
#include "insights/insight_sql.h"
#include "store/dataset_helpers.h"

#include <algorithm>
#include <map>

namespace insights {

namespace {

struct Reading
{
    QDate day;
    std::int64_t value = 0;
};

} // namespace

// Fuel per 100 km, for instance 40 litres over 500 km gives 8.0. The division relies on counts()
// turning away a zero distance.
std::optional<double> EconomyRow::litresPer100() const
{
    if (!counts())
        return std::nullopt;
    return 100.0 * litres / static_cast<double>(distance);
}

std::optional<double> EconomyRow::roublesPerKm() const
{
    if (!counts())
        return std::nullopt;
    return money / static_cast<double>(distance);
}

namespace {

using Readings = std::map<std::int64_t, std::vector<Reading>>; // vehicle -> its readings
using Spans = std::map<std::int64_t, std::pair<std::size_t, std::size_t>>; // vehicle: its rows [first, last)

// Each vehicle's readings: the latest one before the period, then those in it, in date order
// and, on one date, in the order they were entered.
Readings readReadings(db::Connection& connection, const InsightInput& input, const store::PeriodKeys& keys)
{
    // The first query packs date and rowid into one number, so max() compares dates first and
    // rowids only on a tie: day 11 with row 1 beats day 10 with row 9. This holds while rowids
    // stay below 4294967296. The block also ends the first result set before the second query
    // starts.
    Readings readings;
    {
        // SQLite gives the other columns of a max() aggregate from the row that holds the maximum.
        db::ResultSet rows = connection.query(QStringLiteral("select trid, max(cast(date1 as integer) * 4294967296 + rowid), date1, [value] from run where date1 < ") + keys.start
            + QStringLiteral(" and ") + keys.vehicle + QStringLiteral(" and [value] is not null group by trid"));
        while (rows.next()) {
            // GroupVehicle may put several trid groups under one key. Then just the latest reading
            // is kept as the starting point; on equal days the first one met stays.
            auto& series = readings[GroupVehicle(input, rows.isNull(0), Reference(rows, 0))];
            const Reading reading {KeyDate(rows, 2), OptionalInteger(rows, 3).value_or(0)};
            if (series.empty())
                series.push_back(reading);
            else if (reading.day > series.front().day)
                series.front() = reading;
        }
    }
    // The period includes both its ends, and the query above stops before its start, so no reading
    // is taken twice. Appending in date order keeps the earlier starting reading at the front, as
    // addIntervals and the search in addFillUps expect.
    db::ResultSet rows = connection.query(QStringLiteral("select trid, date1, [value] from run where date1 >= ") + keys.start
        + QStringLiteral(" and date1 <= ") + keys.end + QStringLiteral(" and ") + keys.vehicle
        + QStringLiteral(" and [value] is not null order by date1, rowid"));
    while (rows.next())
        readings[GroupVehicle(input, rows.isNull(0), Reference(rows, 0))].push_back(
            {KeyDate(rows, 1), OptionalInteger(rows, 2).value_or(0)});
    return readings;
}

// One row per pair of successive readings of a vehicle; gives the earliest reading's day (at
// most the period's start).
QDate addIntervals(const Readings& readings, const std::map<std::int64_t, QString>& names, const QDate& periodStart,
    Economy& economy, Spans& spans)
{
    QDate earliest = periodStart;
    for (const auto& [vehicle, series] : readings) {
        // A vehicle's rows are stored side by side, so a pair of indexes is enough to find them
        // again. A single reading yields no row and an empty span.
        const std::size_t first = economy.rows.size();
        for (std::size_t i = 1; i < series.size(); ++i) {
            EconomyRow row;
            row.vehicleId = vehicle;
            row.vehicle = names.contains(vehicle) ? names.at(vehicle) : QString();
            row.from = series[i - 1].day;
            row.to = series[i].day;
            // Readings 1000, 1400 and 1900 give distances 400 and 500. A reading lower than the
            // one before gives a negative distance; the row is kept, and sumTotals leaves it out
            // of the total distance.
            row.distance = series[i].value - series[i - 1].value;
            economy.rows.push_back(row);
        }
        // An invalid QDate compares less than a valid one, so without the check it would become
        // the earliest day.
        if (!series.empty() && series.front().day.isValid())
            earliest = std::min(earliest, series.front().day);
        spans[vehicle] = {first, economy.rows.size()};
    }
    return earliest;
}

// Fill-ups go to the interval whose later reading is the first on or after their day and whose
// earlier reading is before it.
void addFillUps(db::Connection& connection, const InsightInput& input, const store::PeriodKeys& keys,
    const QDate& earliest, const Spans& spans, Economy& economy)
{
    // The lower bound is strict because an interval takes only fill-ups made after the day of its
    // earlier reading.
    db::ResultSet fills = connection.query(QStringLiteral("select trid, date1, volume, sum1 from fuel where date1 > ")
        + store::DateToKeyText(earliest) + QStringLiteral(" and date1 <= ") + keys.end + QStringLiteral(" and ")
        + keys.vehicle);
    while (fills.next()) {
        // A fill-up of a vehicle with no readings has no span and is dropped.
        const auto span = spans.find(GroupVehicle(input, fills.isNull(0), Reference(fills, 0)));
        const QDate day = KeyDate(fills, 1);
        if (span == spans.end() || !day.isValid())
            continue;
        const auto begin = economy.rows.begin() + static_cast<std::ptrdiff_t>(span->second.first);
        const auto end = economy.rows.begin() + static_cast<std::ptrdiff_t>(span->second.second);
        // The binary search needs the `to` dates ascending within the span. With readings on days
        // 1, 10, 10 and 20, a fill-up on day 10 goes to 1–10, and one on day 12 to 10–20.
        auto interval = std::lower_bound(begin, end, day, [](const EconomyRow& row, const QDate& d) { return row.to < d; });
        // This steps on only when the fill-up is not later than the vehicle's first reading; the
        // following intervals start no earlier, so the search runs to the end and the fill-up is
        // dropped.
        while (interval != end && interval->from >= day)
            ++interval;
        if (interval == end || interval->from >= day)
            continue;
        // A missing volume or sum adds nothing, yet the fill-up is still counted.
        interval->litres += OptionalReal(fills, 2).value_or(0);
        interval->money += OptionalReal(fills, 3).value_or(0);
        ++interval->fillUps;
    }
}

// Litres and money are summed over every row, but the average, best and worst use just the rows
// that count. The total litres and distance therefore need not reproduce the average.
void sumTotals(Economy& economy)
{
    EconomyTotals& totals = economy.totals;
    double countedLitres = 0;
    std::int64_t countedDistance = 0;
    for (const EconomyRow& row : economy.rows) {
        totals.litres += row.litres;
        totals.money += row.money;
        if (row.distance > 0)
            totals.distance += row.distance;
        if (!row.counts())
            continue;
        countedDistance += row.distance;
        countedLitres += row.litres;
        const double rate = *row.litresPer100();
        totals.best = totals.best ? std::min(*totals.best, rate) : rate;
        totals.worst = totals.worst ? std::max(*totals.worst, rate) : rate;
    }
    // The average is weighted by distance: 40 litres over 500 km and 10 over 100 km give 8.33, not
    // the 9.0 midway between 8.0 and 10.0.
    if (countedDistance > 0)
        totals.average = 100.0 * countedLitres / static_cast<double>(countedDistance);
}

} // namespace

Economy ComputeEconomy(db::Connection& connection, const InsightInput& input)
{
    const store::PeriodKeys keys = StatementKeys(input);
    const std::map<std::int64_t, QString> names = Names(connection, QStringLiteral("trans"));
    const Readings readings = readReadings(connection, input, keys);
    Economy economy;
    Spans spans;
    // The first interval may begin before the period, so fuel is fetched from that earlier day on;
    // otherwise its litres would be too low.
    const QDate earliest = addIntervals(readings, names, input.periodStart, economy, spans);
    addFillUps(connection, input, keys, earliest, spans, economy);
    sumTotals(economy);
    return economy;
}

InsightTable EconomyTable(const Economy& economy)
{
    InsightTable table;
    table.name = QStringLiteral("tblEconomy");
    table.columns = {{QStringLiteral("Транспорт"), ColumnKind::Text}, {QStringLiteral("С"), ColumnKind::Date},
        {QStringLiteral("По"), ColumnKind::Date}, {QStringLiteral("Пробег (км)"), ColumnKind::Integer},
        {QStringLiteral("Заправок"), ColumnKind::Integer}, {QStringLiteral("Топливо (л)"), ColumnKind::Decimal},
        {QStringLiteral("Сумма (руб)"), ColumnKind::Money}, {QStringLiteral("л/100 км"), ColumnKind::Decimal},
        {QStringLiteral("руб/км"), ColumnKind::Money}};
    // A missing figure becomes an empty QVariant, which keeps it distinct from a real 0.
    auto optional = [](const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(); };
    for (const EconomyRow& r : economy.rows) {
        Row row;
        row.cells = {r.vehicle, r.from, r.to, QVariant::fromValue(static_cast<qlonglong>(r.distance)), r.fillUps,
            r.litres, r.money, optional(r.litresPer100()), optional(r.roublesPerKm())};
        table.rows.push_back(std::move(row));
    }
    const EconomyTotals& t = economy.totals;
    QString caption = QStringLiteral("Итого");
    // sumTotals sets best and worst together, so testing one allows both to be read.
    if (t.best)
        caption += QStringLiteral(" (лучший %1, худший %2 л/100 км)")
                       .arg(DisplayText(*t.best, ColumnKind::Decimal), DisplayText(*t.worst, ColumnKind::Decimal));
    table.totals.cells = {caption, QVariant(), QVariant(), QVariant::fromValue(static_cast<qlonglong>(t.distance)),
        QVariant(), t.litres, t.money, optional(t.average), QVariant()};
    return table;
}

std::vector<EconomyBar> EconomyBars(const Economy& economy)
{
    std::vector<const EconomyRow*> counted;
    for (const EconomyRow& row : economy.rows)
        if (row.counts())
            counted.push_back(&row);
    // Rows come grouped by vehicle, so they are sorted by end date to make one time line. The
    // pointers stay valid because economy is not changed here.
    std::stable_sort(counted.begin(), counted.end(), [](const EconomyRow* a, const EconomyRow* b) { return a->to < b->to; });
    std::vector<EconomyBar> bars;
    for (const EconomyRow* row : counted)
        bars.push_back({row->to.toString(u"dd.MM.yy"), *row->litresPer100()});
    return bars;
}

} // namespace insights
