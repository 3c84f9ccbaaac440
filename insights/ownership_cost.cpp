#include "insights/ownership_cost.h"

#include "db/connection.h"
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
    std::optional<std::int64_t> start = before;
    std::optional<std::int64_t> firstInSpan;
    std::optional<std::int64_t> end = before;
    for (const Reading& reading : inPeriod) {
        if (reading.day > to)
            break;
        if (reading.day < from)
            start = start ? std::max(*start, reading.value) : reading.value;
        else if (!firstInSpan)
            firstInSpan = reading.value;
        end = end ? std::max(*end, reading.value) : reading.value;
    }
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
    if (!from.isValid() || !to.isValid() || from > to)
        return 0;
    return static_cast<double>(from.daysTo(to) + 1) * 12.0 / 365.25;
}

Ownership ComputeOwnership(db::Connection& connection, const InsightInput& input)
{
    const auto [b, e, v] = StatementKeys(input);
    const QString within = QStringLiteral(" where date1 >= ") + b + QStringLiteral(" and date1 <= ") + e
        + QStringLiteral(" and ") + v;
    const std::map<std::int64_t, QString> vehicleNames = Names(connection, QStringLiteral("trans"));
    const std::map<std::int64_t, QString> kindNames = Names(connection, QStringLiteral("wtype"));

    std::map<std::int64_t, std::int64_t> kindOfJob; // job -> its kind; job 0 is no job
    {
        db::ResultSet rows = connection.query(QStringLiteral("select id, wtid from work"));
        while (rows.next())
            if (!rows.isNull(0) && Reference(rows, 0) != 0)
                kindOfJob[Reference(rows, 0)] = Reference(rows, 1);
    }

    struct Money
    {
        double fuel = 0;
        double litres = 0;
        std::map<std::int64_t, double> purchases;
    };
    std::map<std::int64_t, std::map<int, Money>> money; // vehicle -> year -> money
    std::set<std::int64_t> kindsUsed;
    {
        db::ResultSet rows = connection.query(
            QStringLiteral("select trid, cast(date1 / 10000 as integer) as y, sum(sum1), sum(volume) from fuel") + within
            + QStringLiteral(" group by trid, y"));
        while (rows.next()) {
            Money& m = money[GroupVehicle(input, rows.isNull(0), Reference(rows, 0))]
                            [static_cast<int>(OptionalInteger(rows, 1).value_or(0))];
            m.fuel += OptionalReal(rows, 2).value_or(0);
            m.litres += OptionalReal(rows, 3).value_or(0);
        }
    }
    {
        db::ResultSet rows = connection.query(
            QStringLiteral("select trid, cast(date1 / 10000 as integer) as y, wid, sum(value1) from pay") + within
            + QStringLiteral(" group by trid, y, wid"));
        while (rows.next()) {
            Money& m = money[GroupVehicle(input, rows.isNull(0), Reference(rows, 0))]
                            [static_cast<int>(OptionalInteger(rows, 1).value_or(0))];
            const auto job = kindOfJob.find(Reference(rows, 2));
            const std::int64_t kind = job == kindOfJob.end() ? kNoJobKind : job->second;
            m.purchases[kind] += OptionalReal(rows, 3).value_or(0);
            kindsUsed.insert(kind);
        }
    }
    std::map<std::int64_t, QDate> firstPurchase;
    {
        db::ResultSet rows = connection.query(
            QStringLiteral("select trid, min(date1) from pay where ") + v + QStringLiteral(" group by trid"));
        while (rows.next()) {
            const QDate day = KeyDate(rows, 1);
            QDate& first = firstPurchase[GroupVehicle(input, rows.isNull(0), Reference(rows, 0))];
            if (day.isValid() && (!first.isValid() || day < first))
                first = day;
        }
    }
    std::map<std::int64_t, std::optional<std::int64_t>> before;
    std::map<std::int64_t, std::vector<Reading>> readings;
    {
        db::ResultSet rows = connection.query(QStringLiteral("select trid, max([value]) from run where date1 < ") + b
            + QStringLiteral(" and ") + v + QStringLiteral(" group by trid"));
        while (rows.next()) {
            const auto value = OptionalInteger(rows, 1);
            if (!value)
                continue;
            auto& highest = before[GroupVehicle(input, rows.isNull(0), Reference(rows, 0))];
            highest = highest ? std::max(*highest, *value) : *value;
        }
    }
    {
        db::ResultSet rows = connection.query(QStringLiteral("select trid, date1, [value] from run") + within
            + QStringLiteral(" and [value] is not null order by date1, rowid"));
        while (rows.next())
            readings[GroupVehicle(input, rows.isNull(0), Reference(rows, 0))].push_back(
                {KeyDate(rows, 1), OptionalInteger(rows, 2).value_or(0)});
    }

    std::set<std::int64_t> vehicles;
    for (const auto& [id, years] : money)
        vehicles.insert(id);
    for (const auto& [id, list] : readings)
        vehicles.insert(id);

    Ownership ownership;
    ownership.totals.vehicle = QStringLiteral("Итого");
    ownership.totals.from = input.periodStart;
    ownership.totals.to = input.periodEnd;
    QDate earliestOwnership;
    for (const std::int64_t vehicle : vehicles) {
        const QString name = vehicleNames.contains(vehicle) ? vehicleNames.at(vehicle) : QString();
        const QDate owned = firstPurchase.contains(vehicle) ? firstPurchase.at(vehicle) : QDate();
        auto span = [&](int year, const QDate& from, const QDate& to) {
            OwnershipRow row;
            row.vehicleId = vehicle;
            row.vehicle = name;
            row.year = year;
            row.from = from;
            row.to = to;
            for (const auto& [y, m] : money[vehicle]) {
                if (year != 0 && y != year)
                    continue;
                row.fuelMoney += m.fuel;
                row.litres += m.litres;
                for (const auto& [kind, amount] : m.purchases)
                    row.purchasesByKind[kind] += amount;
            }
            row.distance = distanceIn(before[vehicle], readings[vehicle], from, to);
            if (owned.isValid())
                row.months = MonthsBetween(std::max(owned, from), to);
            return row;
        };
        for (int year = input.periodStart.year(); year <= input.periodEnd.year(); ++year)
            ownership.rows.push_back(span(year, std::max(input.periodStart, QDate(year, 1, 1)),
                std::min(input.periodEnd, QDate(year, 12, 31))));
        const OwnershipRow whole = span(0, input.periodStart, input.periodEnd);
        OwnershipRow& t = ownership.totals;
        t.fuelMoney += whole.fuelMoney;
        t.litres += whole.litres;
        for (const auto& [kind, amount] : whole.purchasesByKind)
            t.purchasesByKind[kind] += amount;
        t.distance += whole.distance;
        if (owned.isValid() && (!earliestOwnership.isValid() || owned < earliestOwnership))
            earliestOwnership = owned;
        ownership.rows.push_back(whole);
    }
    if (earliestOwnership.isValid())
        ownership.totals.months = MonthsBetween(std::max(earliestOwnership, input.periodStart), input.periodEnd);

    for (const std::int64_t kind : kindsUsed)
        if (kind != kNoJobKind)
            ownership.kinds.emplace_back(kind, kindNames.contains(kind) ? kindNames.at(kind) : QString());
    std::sort(ownership.kinds.begin(), ownership.kinds.end(),
        [](const auto& a, const auto& b) { return a.second.localeAwareCompare(b.second) < 0; });
    if (kindsUsed.contains(kNoJobKind))
        ownership.kinds.emplace_back(kNoJobKind, QStringLiteral("без работы"));
    return ownership;
}

InsightTable OwnershipTable(const Ownership& ownership)
{
    InsightTable table;
    table.name = QStringLiteral("tblOwnership");
    table.columns = {{QStringLiteral("Транспорт"), ColumnKind::Text}, {QStringLiteral("Год"), ColumnKind::Text},
        {QStringLiteral("Топливо (руб)"), ColumnKind::Money}};
    for (const auto& [kind, name] : ownership.kinds)
        table.columns.push_back({QStringLiteral("Покупки: ") + name, ColumnKind::Money});
    table.columns.insert(table.columns.end(),
        {{QStringLiteral("Всего (руб)"), ColumnKind::Money}, {QStringLiteral("Пробег (км)"), ColumnKind::Integer},
            {QStringLiteral("руб/км"), ColumnKind::Money}, {QStringLiteral("Месяцев владения"), ColumnKind::Decimal},
            {QStringLiteral("руб/месяц"), ColumnKind::Money}, {QStringLiteral("л/месяц"), ColumnKind::Decimal}});
    auto optional = [](const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(); };
    auto cells = [&](const OwnershipRow& r, const QString& vehicle, const QString& year) {
        std::vector<QVariant> cells {vehicle, year, r.fuelMoney};
        for (const auto& [kind, name] : ownership.kinds) {
            const auto found = r.purchasesByKind.find(kind);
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
