/*
 * Adds up what each vehicle cost in the period and lays the result out as a table.
 * ComputeOwnership first runs all the statements into one shared OwnershipData, keyed by the
 * vehicle that GroupVehicle returns. spanRow then cuts from it one row per calendar year and one
 * for the whole period. The totals take only the whole-period rows, so no year is counted twice.
 * OwnershipTable does no summing over vehicles; it formats the rows it is given.
 */
#include "insights/ownership_cost.h"

#include "db/connection/connection.h"
#include "insights/insight_sql.h"
#include "store/dataset_helpers.h"

#include <algorithm>
#include <set>

namespace insights {

namespace {

struct Reading
{
    QDate day;
    std::int64_t value = 0;
};

// What a vehicle's readings say about a span: from its highest reading before the span (or, with
// none, its first reading in the span) to its highest reading up to the span's end.
std::int64_t distanceIn(const std::optional<std::int64_t>& before, const std::vector<Reading>& inPeriod,
    const QDate& from, const QDate& to)
{
    // Both ends begin at the highest reading before the period, so a vehicle read earlier but not
    // in the span gets a distance of 0.
    std::optional<std::int64_t> start = before;
    std::optional<std::int64_t> firstInSpan;
    std::optional<std::int64_t> end = before;
    for (const Reading& reading : inPeriod) {
        // Stopping here relies on the readings being in date order.
        if (reading.day > to)
            break;
        // Readings in the period but before this span raise the start. With 1000 before the
        // period, 1500 in 2023 and 2100 in 2024, the 2024 span starts at 1500 and gives 600.
        if (reading.day < from)
            start = start ? std::max(*start, reading.value) : reading.value;
        else if (!firstInSpan)
            firstInSpan = reading.value;
        // The end takes in every reading that could set the start, so the difference cannot fall
        // below 0 even when a later reading is lower.
        end = end ? std::max(*end, reading.value) : reading.value;
    }
    // With nothing earlier, the distance counts from the first reading in the span, so a single
    // reading gives 0.
    if (!start)
        start = firstInSpan;
    if (!start || !end)
        return 0;
    return *end - *start;
}

} // namespace

double OwnershipRow::purchaseMoney() const
{
    double sum = 0;
    for (const auto& [kind, money] : purchasesByKind)
        sum += money;
    return sum;
}

std::optional<double> OwnershipRow::roublesPerKm() const
{
    // No distance means no rate, which also keeps the division away from zero; the table shows a
    // blank cell.
    if (distance <= 0)
        return std::nullopt;
    return total() / static_cast<double>(distance);
}

std::optional<double> OwnershipRow::roublesPerMonth() const
{
    if (months <= 0)
        return std::nullopt;
    return total() / months;
}

std::optional<double> OwnershipRow::litresPerMonth() const
{
    if (months <= 0)
        return std::nullopt;
    return litres / months;
}

double MonthsBetween(const QDate& from, const QDate& to)
{
    // A reversed span gives 0. That is what a year which ended before the first purchase comes to,
    // as its start is moved up to the purchase day.
    if (!from.isValid() || !to.isValid() || from > to)
        return 0;
    // The added day counts both ends: 1 January to 31 December 2023 is 365 days, or about 11.99
    // months, and a leap year about 12.02.
    return static_cast<double>(from.daysTo(to) + 1) * 12.0 / 365.25;
}

namespace {

struct Money
{
    double fuel = 0;
    double litres = 0;
    std::map<std::int64_t, double> purchases;
};

// What the statements give for the period, by the vehicle each row is counted under.
struct OwnershipData
{
    std::map<std::int64_t, std::map<int, Money>> money; // vehicle -> year -> money
    // Collected over all vehicles, because every row of the table has the same purchase columns.
    std::set<std::int64_t> kindsUsed;
    std::map<std::int64_t, QDate> firstPurchase;
    std::map<std::int64_t, std::optional<std::int64_t>> before; // the highest reading before the period
    std::map<std::int64_t, std::vector<Reading>> readings; // those in the period, in date order
};

std::map<std::int64_t, std::int64_t> readKindOfJob(db::Connection& connection)
{
    std::map<std::int64_t, std::int64_t> kindOfJob; // job -> its kind; job 0 is no job
    // Job 0 stays out of the map, so a payment that refers to 0 finds nothing here and is counted
    // as having no job.
    db::ResultSet rows = connection.query(QStringLiteral("select id, wtid from work"));
    while (rows.next())
        if (!rows.isNull(0) && Reference(rows, 0) != 0)
            kindOfJob[Reference(rows, 0)] = Reference(rows, 1);
    return kindOfJob;
}

void readMoney(db::Connection& connection, const InsightInput& input, const QString& within, OwnershipData& data)
{
    {
        // Dividing the date key by 10000 leaves the year, 20240315 giving 2024. The inner block
        // ends this result set before the next statements run.
        db::ResultSet rows = connection.query(
            QStringLiteral("select trid, cast(date1 / 10000 as integer) as y, sum(sum1), sum(volume) from fuel") + within
            + QStringLiteral(" group by trid, y"));
        while (rows.next()) {
            // Amounts are added, not assigned, because GroupVehicle may bring several trid groups
            // under one vehicle and year.
            Money& m = data.money[GroupVehicle(input, rows.isNull(0), Reference(rows, 0))]
                                 [static_cast<int>(OptionalInteger(rows, 1).value_or(0))];
            m.fuel += OptionalReal(rows, 2).value_or(0);
            m.litres += OptionalReal(rows, 3).value_or(0);
        }
    }
    const std::map<std::int64_t, std::int64_t> kindOfJob = readKindOfJob(connection);
    db::ResultSet rows = connection.query(
        QStringLiteral("select trid, cast(date1 / 10000 as integer) as y, wid, sum(value1) from pay") + within
        + QStringLiteral(" group by trid, y, wid"));
    while (rows.next()) {
        Money& m = data.money[GroupVehicle(input, rows.isNull(0), Reference(rows, 0))]
                             [static_cast<int>(OptionalInteger(rows, 1).value_or(0))];
        const auto job = kindOfJob.find(Reference(rows, 2));
        // A job that is not in the map counts as no job. A job whose own kind is 0 keeps kind 0
        // and so stays apart from kNoJobKind.
        const std::int64_t kind = job == kindOfJob.end() ? kNoJobKind : job->second;
        m.purchases[kind] += OptionalReal(rows, 3).value_or(0);
        data.kindsUsed.insert(kind);
    }
}

void readFirstPurchases(
    db::Connection& connection, const InsightInput& input, const QString& vehicleCondition, OwnershipData& data)
{
    // There is no date limit here: ownership may have begun long before the period, and only the
    // vehicle condition applies.
    db::ResultSet rows = connection.query(
        QStringLiteral("select trid, min(date1) from pay where ") + vehicleCondition + QStringLiteral(" group by trid"));
    while (rows.next()) {
        const QDate day = KeyDate(rows, 1);
        // The entry is created even when the day is invalid, so readers must check the date's
        // validity and not just its presence.
        QDate& first = data.firstPurchase[GroupVehicle(input, rows.isNull(0), Reference(rows, 0))];
        if (day.isValid() && (!first.isValid() || day < first))
            first = day;
    }
}

void readReadings(db::Connection& connection, const InsightInput& input, const store::PeriodKeys& keys,
    const QString& within, OwnershipData& data)
{
    {
        // Kept apart from the period's readings, as only the highest value is needed to start the
        // distance. A vehicle found only here gets no row.
        db::ResultSet rows = connection.query(QStringLiteral("select trid, max([value]) from run where date1 < ")
            + keys.start + QStringLiteral(" and ") + keys.vehicle + QStringLiteral(" group by trid"));
        while (rows.next()) {
            const auto value = OptionalInteger(rows, 1);
            if (!value)
                continue;
            auto& highest = data.before[GroupVehicle(input, rows.isNull(0), Reference(rows, 0))];
            highest = highest ? std::max(*highest, *value) : *value;
        }
    }
    // distanceIn needs the date order, and rowid settles which of a day's readings comes first.
    // Leaving nulls out keeps them from turning into readings of 0 below.
    db::ResultSet rows = connection.query(QStringLiteral("select trid, date1, [value] from run") + within
        + QStringLiteral(" and [value] is not null order by date1, rowid"));
    while (rows.next())
        data.readings[GroupVehicle(input, rows.isNull(0), Reference(rows, 0))].push_back(
            {KeyDate(rows, 1), OptionalInteger(rows, 2).value_or(0)});
}

// A vehicle's row for a year (0: the whole period) over the span from..to.
OwnershipRow spanRow(OwnershipData& data, std::int64_t vehicle, const QString& name, const QDate& owned, int year,
    const QDate& from, const QDate& to)
{
    OwnershipRow row;
    row.vehicleId = vehicle;
    row.vehicle = name;
    row.year = year;
    row.from = from;
    row.to = to;
    // Indexing adds an empty entry for a vehicle that has readings but no money, which is why data
    // is not const.
    for (const auto& [y, m] : data.money[vehicle]) {
        // Year 0 lets every year through, so the whole-period row sums them all.
        if (year != 0 && y != year)
            continue;
        row.fuelMoney += m.fuel;
        row.litres += m.litres;
        for (const auto& [kind, amount] : m.purchases)
            row.purchasesByKind[kind] += amount;
    }
    row.distance = distanceIn(data.before[vehicle], data.readings[vehicle], from, to);
    // Without a dated purchase the months stay 0 and the monthly figures blank. A vehicle first
    // paid for on 1 July 2024 has 184 days in that year, about 6.05 months.
    if (owned.isValid())
        row.months = MonthsBetween(std::max(owned, from), to);
    return row;
}

// Months are left out on purpose of the sum: two vehicles owned through the same year make about
// 12 months, not 24. ComputeOwnership sets them afterwards.
void addToTotals(OwnershipRow& totals, const OwnershipRow& whole)
{
    totals.fuelMoney += whole.fuelMoney;
    totals.litres += whole.litres;
    for (const auto& [kind, amount] : whole.purchasesByKind)
        totals.purchasesByKind[kind] += amount;
    totals.distance += whole.distance;
}

// The kinds of job that have money, by name, and no job last.
std::vector<std::pair<std::int64_t, QString>> kindColumns(
    const std::set<std::int64_t>& kindsUsed, const std::map<std::int64_t, QString>& kindNames)
{
    std::vector<std::pair<std::int64_t, QString>> kinds;
    for (const std::int64_t kind : kindsUsed)
        if (kind != kNoJobKind)
            kinds.emplace_back(kind, kindNames.contains(kind) ? kindNames.at(kind) : QString());
    std::sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.second.localeAwareCompare(b.second) < 0; });
    // Added after the sort, so that it stays last whatever the other names are.
    if (kindsUsed.contains(kNoJobKind))
        kinds.emplace_back(kNoJobKind, QStringLiteral("без работы"));
    return kinds;
}

} // namespace

Ownership ComputeOwnership(db::Connection& connection, const InsightInput& input)
{
    const store::PeriodKeys keys = StatementKeys(input);
    // One condition shared by the fuel, pay and run statements, so money and distance cover the
    // same days and vehicles.
    const QString within = QStringLiteral(" where date1 >= ") + keys.start + QStringLiteral(" and date1 <= ")
        + keys.end + QStringLiteral(" and ") + keys.vehicle;
    const std::map<std::int64_t, QString> vehicleNames = Names(connection, QStringLiteral("trans"));
    const std::map<std::int64_t, QString> kindNames = Names(connection, QStringLiteral("wtype"));

    OwnershipData data;
    readMoney(connection, input, within, data);
    readFirstPurchases(connection, input, keys.vehicle, data);
    readReadings(connection, input, keys, within, data);

    // A vehicle is listed when it has money or a reading in the period; either one is enough.
    std::set<std::int64_t> vehicles;
    for (const auto& [id, years] : data.money)
        vehicles.insert(id);
    for (const auto& [id, list] : data.readings)
        vehicles.insert(id);

    Ownership ownership;
    ownership.totals.vehicle = QStringLiteral("Итого");
    ownership.totals.from = input.periodStart;
    ownership.totals.to = input.periodEnd;
    QDate earliestOwnership;
    for (const std::int64_t vehicle : vehicles) {
        const QString name = vehicleNames.contains(vehicle) ? vehicleNames.at(vehicle) : QString();
        const QDate owned = data.firstPurchase.contains(vehicle) ? data.firstPurchase.at(vehicle) : QDate();
        // The first and last years are cut to the period: from 15 November 2023 to 10 February
        // 2025 gives three rows, the first covering only 15 November to 31 December.
        for (int year = input.periodStart.year(); year <= input.periodEnd.year(); ++year)
            ownership.rows.push_back(spanRow(data, vehicle, name, owned, year,
                std::max(input.periodStart, QDate(year, 1, 1)), std::min(input.periodEnd, QDate(year, 12, 31))));
        const OwnershipRow whole = spanRow(data, vehicle, name, owned, 0, input.periodStart, input.periodEnd);
        addToTotals(ownership.totals, whole);
        if (owned.isValid() && (!earliestOwnership.isValid() || owned < earliestOwnership))
            earliestOwnership = owned;
        ownership.rows.push_back(whole);
    }
    // The fleet's months run from the earliest first purchase among the listed vehicles, or from
    // the period's start when that is later.
    if (earliestOwnership.isValid())
        ownership.totals.months = MonthsBetween(std::max(earliestOwnership, input.periodStart), input.periodEnd);
    ownership.kinds = kindColumns(data.kindsUsed, kindNames);
    return ownership;
}

InsightTable OwnershipTable(const Ownership& ownership)
{
    InsightTable table;
    table.name = QStringLiteral("tblOwnership");
    // The order of the columns here must match the order in which the cells lambda below fills
    // them; both walk ownership.kinds for the middle part.
    table.columns = {{QStringLiteral("Транспорт"), ColumnKind::Text}, {QStringLiteral("Год"), ColumnKind::Text},
        {QStringLiteral("Топливо (руб)"), ColumnKind::Money}};
    for (const auto& [kind, name] : ownership.kinds)
        table.columns.push_back({QStringLiteral("Покупки: ") + name, ColumnKind::Money});
    table.columns.insert(table.columns.end(),
        {{QStringLiteral("Всего (руб)"), ColumnKind::Money}, {QStringLiteral("Пробег (км)"), ColumnKind::Integer},
            {QStringLiteral("руб/км"), ColumnKind::Money}, {QStringLiteral("Месяцев владения"), ColumnKind::Decimal},
            {QStringLiteral("руб/месяц"), ColumnKind::Money}, {QStringLiteral("л/месяц"), ColumnKind::Decimal}});
    auto optional = [](const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(); };
    // Used for the vehicle rows and for the totals, so the totals' rates come from summed money
    // and distance and are not averages of the rows' rates.
    auto cells = [&](const OwnershipRow& r, const QString& vehicle, const QString& year) {
        std::vector<QVariant> cells {vehicle, year, r.fuelMoney};
        for (const auto& [kind, name] : ownership.kinds) {
            const auto found = r.purchasesByKind.find(kind);
            // A kind the vehicle has no purchases of shows 0, while a rate that cannot be worked
            // out is left blank.
            cells.push_back(found == r.purchasesByKind.end() ? 0.0 : found->second);
        }
        cells.insert(cells.end(),
            {r.total(), QVariant::fromValue(static_cast<qlonglong>(r.distance)), optional(r.roublesPerKm()),
                r.months > 0 ? QVariant(r.months) : QVariant(), optional(r.roublesPerMonth()),
                optional(r.litresPerMonth())});
        return cells;
    };
    for (const OwnershipRow& r : ownership.rows)
        table.rows.push_back(
            {cells(r, r.vehicle, r.year == 0 ? QStringLiteral("весь период") : QString::number(r.year)), RowMark::None});
    table.totals.cells = cells(ownership.totals, QStringLiteral("Итого"), QStringLiteral("весь период"));
    return table;
}

} // namespace insights
