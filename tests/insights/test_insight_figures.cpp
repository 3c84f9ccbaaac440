// The four insight pages' figures over the small two-car log of insight_fixture.h, per vehicle
// choice: the maintenance states, the consumption intervals, the places and the cost of ownership.

#include "insight_fixture.h"

#include "insights/fuel_economy.h"
#include "insights/insight_pages.h"
#include "insights/maintenance_due.h"
#include "insights/ownership_cost.h"
#include "insights/place_prices.h"

#include "db/query/query.h"
#include "reports/summary_report.h"
#include "store/screen_queries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include <optional>
#include <vector>

namespace {

using insights::DueState;
using insights_test::kEnd;
using insights_test::kStart;

class InsightFigures : public insights_test::InsightBase
{
protected:
    insights::InsightInput input(int vehicle) const { return {kStart, kEnd, vehicle}; }
};

struct DueCase
{
    QString vehicle;
    QString job;
    DueState state;
    std::optional<qint64> kmLeft;
    std::optional<qint64> daysLeft;
    QDate lastDone;
};

TEST_F(InsightFigures, MaintenanceStatePerVehicleChoice)
{
    const std::vector<std::pair<int, std::vector<DueCase>>> cases {
        {1,
            {
                // Overdue by distance (500 km past), not by time.
                {QStringLiteral("Лада"), QStringLiteral("Масло"), DueState::Overdue, -500, 60, QDate(2020, 3, 1)},
                // Overdue by time, not by distance.
                {QStringLiteral("Лада"), QStringLiteral("Ремень"), DueState::Overdue, 49500, -213, QDate(2019, 6, 1)},
                // A job of every vehicle, under the selected one.
                {QStringLiteral("Лада"), QStringLiteral("Антифриз"), DueState::Fine, std::nullopt, 385,
                    QDate(2020, 1, 20)},
            }},
        {2,
            {
                // Paid for as vehicle 0: counts for this vehicle; 500 of 10 000 km left.
                {QStringLiteral("Нива"), QStringLiteral("Фильтр"), DueState::Soon, 500, std::nullopt,
                    QDate(2020, 5, 1)},
                {QStringLiteral("Нива"), QStringLiteral("Антифриз"), DueState::NeverDone, std::nullopt, std::nullopt,
                    QDate()},
            }},
        {0,
            {
                {QStringLiteral("Лада"), QStringLiteral("Масло"), DueState::Overdue, -500, 60, QDate(2020, 3, 1)},
                {QStringLiteral("Лада"), QStringLiteral("Ремень"), DueState::Overdue, 49500, -213, QDate(2019, 6, 1)},
                {QStringLiteral("Нива"), QStringLiteral("Фильтр"), DueState::Soon, 500, std::nullopt,
                    QDate(2020, 5, 1)},
                {QStringLiteral("Лада"), QStringLiteral("Антифриз"), DueState::Fine, std::nullopt, 385,
                    QDate(2020, 1, 20)},
                // The job of every vehicle once per vehicle under "<Все>".
                {QStringLiteral("Нива"), QStringLiteral("Антифриз"), DueState::NeverDone, std::nullopt, std::nullopt,
                    QDate()},
            }},
    };
    for (const auto& [vehicle, expected] : cases) {
        SCOPED_TRACE(vehicle);
        const auto rows = insights::ComputeMaintenance(connection(), input(vehicle));
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(expected[i].job.toStdString());
            EXPECT_EQ(rows[i].vehicle, expected[i].vehicle);
            EXPECT_EQ(rows[i].job, expected[i].job);
            EXPECT_EQ(rows[i].state, expected[i].state);
            EXPECT_EQ(rows[i].kmLeft, expected[i].kmLeft);
            EXPECT_EQ(rows[i].daysLeft, expected[i].daysLeft);
            EXPECT_EQ(rows[i].lastDone, expected[i].lastDone);
        }
        const int overdue = vehicle == 2 ? 0 : 2;
        EXPECT_EQ(insights::OverdueJobCount(connection(), input(vehicle)), overdue);
    }
    // The payment after the period end is not yet done at the period end.
    const auto later = insights::ComputeMaintenance(connection(), {kStart, QDate(2021, 6, 30), 1});
    ASSERT_FALSE(later.empty());
    const auto oil = std::find_if(later.begin(), later.end(), [](const auto& r) { return r.job == QStringLiteral("Масло"); });
    EXPECT_EQ(oil->lastDone, QDate(2021, 2, 1));
}

// More readings for the maintenance page's distances: vehicle 0's (which count for every vehicle),
// a blank one, a lower second reading on a day, and jobs done before a vehicle's first reading,
// on a reading's day and between readings.
class MaintenanceReadings : public InsightFigures
{
protected:
    void fillLog() override
    {
        InsightFigures::fillLog();
        addRun(0, QDate(2020, 2, 1), 11000);
        add("run",
            {{"id", ++m_id}, {"trid", 1}, {"date2", QDate(2020, 6, 1)},
                {"date1", testsupport::dateKey(QDate(2020, 6, 1))}});
        addRun(1, QDate(2020, 6, 1), 11900);
        addRun(2, QDate(2020, 1, 10), 800);
        addRun(2, QDate(2020, 10, 5), 9000);
        add("work",
            {{"id", 14}, {"name", QStringLiteral("Свечи")}, {"run", 3000}, {"period", 0}, {"wtid", 1}, {"trid", 0}});
        addPay(1, QDate(2020, 2, 1), QStringLiteral("Свечи"), 100, 14, 3);
        addPay(2, QDate(2019, 1, 1), QStringLiteral("Свечи"), 100, 14, 3);
        addPay(1, QDate(2020, 6, 1), QStringLiteral("Свечи"), 100, 14, 3);
        addPay(2, QDate(2020, 10, 4), QStringLiteral("Свечи"), 100, 14, 3);
    }

    // The highest reading of a vehicle (and of vehicle 0) up to a day, by one plain statement.
    std::optional<std::int64_t> plainReading(std::int64_t vehicle, const QDate& day)
    {
        db::ResultSet rows = connection().query(
            QStringLiteral("select max([value]) from run where date1 <= %1 and (trid = %2 or trid = 0)")
                .arg(testsupport::dateKey(day))
                .arg(vehicle));
        if (!rows.next() || rows.isNull(0))
            return std::nullopt;
        return std::llround(rows.number(0));
    }
};

TEST_F(MaintenanceReadings, DistancesAreThoseOfThePlainHighestReadings)
{
    int withReading = 0;
    int withoutReading = 0;
    for (const int vehicle : {0, 1, 2}) {
        for (const QDate& end : {kEnd, QDate(2020, 6, 1), QDate(2020, 2, 15), QDate(2019, 12, 31)}) {
            SCOPED_TRACE(QStringLiteral("vehicle %1 to %2").arg(vehicle).arg(end.toString(Qt::ISODate)).toStdString());
            for (const insights::MaintenanceRow& row :
                insights::ComputeMaintenance(connection(), {kStart, end, vehicle})) {
                SCOPED_TRACE(row.job.toStdString() + " " + row.vehicle.toStdString());
                if (!row.lastDone.isValid()) {
                    EXPECT_FALSE(row.readingThen.has_value());
                    continue;
                }
                const auto then = plainReading(row.vehicleId, row.lastDone);
                const auto atEnd = plainReading(row.vehicleId, end);
                EXPECT_EQ(row.readingThen, then);
                EXPECT_EQ(row.kmSince, then && atEnd ? std::optional<std::int64_t>(*atEnd - *then) : std::nullopt);
                (then ? withReading : withoutReading) += 1;
            }
        }
    }
    EXPECT_GT(withReading, 10);
    EXPECT_GT(withoutReading, 0) << "a job done before the vehicle's first reading";
}

TEST_F(InsightFigures, MaintenanceStateBoundaries)
{
    struct Case
    {
        qint64 run;
        double years;
        std::optional<qint64> kmLeft;
        std::optional<qint64> daysLeft;
        DueState state;
    };
    const Case cases[] = {
        {10000, 0, 1000, std::nullopt, DueState::Soon}, // exactly 10 %
        {10000, 0, 1001, std::nullopt, DueState::Fine},
        {10000, 0, 0, std::nullopt, DueState::Soon},
        {10000, 0, -1, std::nullopt, DueState::Overdue},
        {0, 1, std::nullopt, 30, DueState::Soon},
        {0, 1, std::nullopt, 31, DueState::Fine},
        {0, 1, std::nullopt, -1, DueState::Overdue},
        {0, 0, std::nullopt, std::nullopt, DueState::Fine}, // no interval: never due
    };
    for (const Case& c : cases) {
        insights::MaintenanceRow row;
        row.lastDone = QDate(2020, 1, 1);
        row.intervalKm = c.run;
        row.intervalYears = c.years;
        row.kmLeft = c.kmLeft;
        row.daysLeft = c.daysLeft;
        EXPECT_EQ(insights::StateOf(row), c.state) << c.run << " " << c.kmLeft.value_or(0) << " " << c.daysLeft.value_or(0);
    }
}

TEST_F(InsightFigures, ConsumptionBetweenReadings)
{
    struct Interval
    {
        QString vehicle;
        QDate from;
        QDate to;
        qint64 distance;
        double litres;
        double money;
        std::optional<double> per100;
    };
    const std::vector<Interval> lada {
        // From the reading before the period; the fill-up on the later reading's day belongs here.
        {QStringLiteral("Лада"), QDate(2019, 6, 1), QDate(2020, 3, 1), 5000, 70, 3560, 1.4},
        // A fill-up with blank litres adds its money only.
        {QStringLiteral("Лада"), QDate(2020, 3, 1), QDate(2020, 6, 1), 2000, 100, 5500, 5.0},
        // No fuel: shown, left out of the averages.
        {QStringLiteral("Лада"), QDate(2020, 6, 1), QDate(2020, 9, 1), 3500, 0, 0, std::nullopt},
    };
    std::vector<Interval> all = lada;
    all.push_back({QStringLiteral("Нива"), QDate(2020, 4, 1), QDate(2020, 12, 1), 9500, 600, 30000, 600.0 / 95});

    const std::vector<std::tuple<int, std::vector<Interval>, qint64, double, double, double>> cases {
        {1, lada, 10500, 170, 100.0 * 170 / 7000, 5.0}, // the dry interval's distance counts, not in the average
        {0, all, 20000, 770, 100.0 * 770 / 16500, 600.0 / 95},
    };
    for (const auto& [vehicle, expected, distance, litres, average, worst] : cases) {
        SCOPED_TRACE(vehicle);
        const insights::Economy economy = insights::ComputeEconomy(connection(), input(vehicle));
        ASSERT_EQ(economy.rows.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& r = economy.rows[i];
            EXPECT_EQ(r.vehicle, expected[i].vehicle);
            EXPECT_EQ(r.from, expected[i].from);
            EXPECT_EQ(r.to, expected[i].to);
            EXPECT_EQ(r.distance, expected[i].distance);
            EXPECT_DOUBLE_EQ(r.litres, expected[i].litres);
            EXPECT_DOUBLE_EQ(r.money, expected[i].money);
            ASSERT_EQ(r.litresPer100().has_value(), expected[i].per100.has_value());
            if (expected[i].per100) {
                EXPECT_NEAR(*r.litresPer100(), *expected[i].per100, 1e-9);
            }
        }
        EXPECT_EQ(economy.totals.distance, distance);
        EXPECT_DOUBLE_EQ(economy.totals.litres, litres);
        EXPECT_NEAR(economy.totals.average.value_or(-1), average, 1e-9);
        EXPECT_NEAR(economy.totals.best.value_or(-1), 1.4, 1e-9);
        EXPECT_NEAR(economy.totals.worst.value_or(-1), worst, 1e-9);
    }
    // The chart: one bar per counted interval, in the order of the later reading's date.
    const auto bars = insights::EconomyBars(insights::ComputeEconomy(connection(), input(0)));
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0].label, QStringLiteral("01.03.20"));
    EXPECT_EQ(bars[1].label, QStringLiteral("01.06.20"));
    EXPECT_EQ(bars[2].label, QStringLiteral("01.12.20"));
    // A period without readings: no interval, no average.
    const insights::Economy empty = insights::ComputeEconomy(connection(), {QDate(2010, 1, 1), QDate(2010, 12, 31), 0});
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_FALSE(empty.totals.average.has_value());
}

TEST_F(InsightFigures, PricesByPlaceAndKind)
{
    const insights::PlacePrices prices = insights::ComputePlacePrices(connection(), input(0));
    struct Place
    {
        QString name;
        int fillUps;
        double litres;
        double fuelMoney;
        std::optional<double> average;
        std::optional<double> low;
        std::optional<double> high;
        int purchases;
        double purchaseMoney;
        QDate last;
    };
    const Place expected[] = {
        {QStringLiteral("АЗС Юг"), 2, 700, 35200, 35200.0 / 700, 50, 52, 0, 0, QDate(2020, 6, 1)},
        {QStringLiteral("АЗС Север"), 2, 70, 3560, 3560.0 / 70, 50, 52, 0, 0, QDate(2020, 3, 1)},
        // Rows without a place: blank litres give no price.
        {QStringLiteral("<Не указано>"), 1, 0, 300, std::nullopt, std::nullopt, std::nullopt, 1, 400,
            QDate(2020, 5, 1)},
        // A blank amount is a purchase of nothing.
        {QStringLiteral("Сервис"), 0, 0, 0, std::nullopt, std::nullopt, std::nullopt, 4, 7000, QDate(2020, 8, 1)},
        // No fill-up in the period: listed all the same.
        {QStringLiteral("Старая"), 0, 0, 0, std::nullopt, std::nullopt, std::nullopt, 0, 0, QDate()},
    };
    ASSERT_EQ(prices.places.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& r = prices.places[i];
        SCOPED_TRACE(expected[i].name.toStdString());
        EXPECT_EQ(r.place, expected[i].name);
        EXPECT_EQ(r.fillUps, expected[i].fillUps);
        EXPECT_DOUBLE_EQ(r.litres, expected[i].litres);
        EXPECT_DOUBLE_EQ(r.fuelMoney, expected[i].fuelMoney);
        ASSERT_EQ(r.averagePrice.has_value(), expected[i].average.has_value());
        if (r.averagePrice) {
            EXPECT_NEAR(*r.averagePrice, *expected[i].average, 1e-9);
        }
        EXPECT_EQ(r.lowestPrice, expected[i].low);
        EXPECT_EQ(r.highestPrice, expected[i].high);
        EXPECT_EQ(r.purchases, expected[i].purchases);
        EXPECT_DOUBLE_EQ(r.purchaseMoney, expected[i].purchaseMoney);
        EXPECT_EQ(r.lastVisit, expected[i].last);
    }
    ASSERT_EQ(prices.kinds.size(), 3u);
    EXPECT_EQ(prices.kinds[0].kind, QStringLiteral("АЗС"));
    EXPECT_DOUBLE_EQ(prices.kinds[0].total(), 38760);
    EXPECT_EQ(prices.kinds[1].kind, QStringLiteral("Сервис"));
    EXPECT_DOUBLE_EQ(prices.kinds[1].total(), 7000);
    EXPECT_EQ(prices.kinds[2].kind, QStringLiteral("<Не указан>"));
    EXPECT_DOUBLE_EQ(prices.kinds[2].total(), 700);

    // The totals' average price comes from the priced fill-ups only.
    const insights::InsightTable table = insights::PlaceTable(prices);
    EXPECT_NEAR(table.totals.cells[5].toDouble(), 38760.0 / 770, 1e-9);

    // Under one vehicle the other's fill-ups and the purchase without a vehicle are gone.
    const insights::PlacePrices lada = insights::ComputePlacePrices(connection(), input(1));
    ASSERT_GE(lada.places.size(), 2u);
    EXPECT_EQ(lada.places[0].place, QStringLiteral("АЗС Север")); // 50,86 a litre against 52,00 now
    EXPECT_EQ(lada.places[1].place, QStringLiteral("АЗС Юг"));
    EXPECT_DOUBLE_EQ(lada.places[1].litres, 100);
}

TEST_F(InsightFigures, CostOfOwnership)
{
    auto kindMoney = [](const insights::OwnershipRow& row, std::int64_t kind) {
        const auto found = row.purchasesByKind.find(kind);
        return found == row.purchasesByKind.end() ? 0.0 : found->second;
    };
    {
        const insights::Ownership lada = insights::ComputeOwnership(connection(), input(1));
        ASSERT_EQ(lada.rows.size(), 2u); // 2020 and the whole period
        for (const auto& row : lada.rows) {
            SCOPED_TRACE(row.year);
            EXPECT_DOUBLE_EQ(row.fuelMoney, 9060);
            EXPECT_DOUBLE_EQ(row.litres, 170);
            EXPECT_DOUBLE_EQ(kindMoney(row, 1), 1200);
            EXPECT_DOUBLE_EQ(kindMoney(row, 2), 800);
            EXPECT_DOUBLE_EQ(kindMoney(row, 0), 400); // a job of no particular kind
            EXPECT_DOUBLE_EQ(kindMoney(row, insights::kNoJobKind), 0); // the blank amount
            EXPECT_EQ(row.distance, 10500);
            EXPECT_NEAR(row.roublesPerKm().value_or(0), 11460.0 / 10500, 1e-9);
            EXPECT_NEAR(row.months, 366 * 12 / 365.25, 1e-9);
        }
        EXPECT_EQ(lada.kinds.back().second, QStringLiteral("без работы"));
    }
    {
        // The period starts before the first purchase: months count from the purchase.
        const insights::Ownership niva = insights::ComputeOwnership(connection(), input(2));
        ASSERT_EQ(niva.rows.size(), 2u);
        const auto& whole = niva.rows.back();
        EXPECT_EQ(whole.year, 0);
        EXPECT_DOUBLE_EQ(whole.total(), 30400);
        EXPECT_EQ(whole.distance, 9500); // from its first reading, not from 0
        EXPECT_NEAR(whole.months, 245 * 12 / 365.25, 1e-9);
        EXPECT_NEAR(whole.litresPerMonth().value_or(0), 600 / (245 * 12 / 365.25), 1e-9);
    }
    {
        // Every vehicle: the payments of vehicle 0 and of none form their own group.
        const insights::Ownership all = insights::ComputeOwnership(connection(), input(0));
        ASSERT_EQ(all.rows.size(), 6u);
        EXPECT_EQ(all.rows[1].vehicleId, 0);
        EXPECT_DOUBLE_EQ(all.rows[1].purchaseMoney(), 5400);
        EXPECT_DOUBLE_EQ(kindMoney(all.rows[1], insights::kNoJobKind), 5000);
        EXPECT_DOUBLE_EQ(all.rows[3].total(), 11060); // Лада: its own payments only
        EXPECT_DOUBLE_EQ(all.totals.total(), 46460);
        EXPECT_EQ(all.totals.distance, 20000);
    }
    {
        // Two calendar years: a row each, clipped to the period, and the whole period.
        const insights::Ownership years = insights::ComputeOwnership(connection(), {QDate(2019, 7, 1), kEnd, 1});
        ASSERT_EQ(years.rows.size(), 3u);
        EXPECT_EQ(years.rows[0].year, 2019);
        EXPECT_EQ(years.rows[0].distance, 0); // no reading in the second half of 2019
        EXPECT_EQ(years.rows[1].distance, 10500);
        EXPECT_EQ(years.rows[2].distance, 10500);
    }
}

TEST_F(InsightFigures, TablesAsTabSeparatedText)
{
    const auto result = insights::ComputeInsight(insights::InsightKind::Maintenance, connection(), input(1));
    EXPECT_EQ(result.overdue, 2);
    const QStringList lines = insights::TabSeparatedLines(result.tables.front());
    ASSERT_EQ(lines.size(), 5); // header, three jobs, totals
    EXPECT_EQ(lines[0].split(u'\t').size(), 13);
    // The forecast after the due date: 3 500 km in the 92 days to 1.9., the due point 500 km behind.
    EXPECT_EQ(lines[1],
        QStringLiteral("Масло\tДвигатель\tЛада\t5000\t1,00\t01.03.2020\t10000\t5500\t-500\t01.03.2021\t"
                       "19.08.2020\t60\tпросрочено"));
    EXPECT_EQ(lines[4], QStringLiteral("Итого: 3\t\t\t\t\t\t\t\t\t\t\t\tпросрочено: 2, скоро: 0"));
    for (const auto kind : insights::kInsightKinds)
        EXPECT_EQ(insights::InsightKindByCommandName(insights::InsightCommandName(kind)), kind);
    EXPECT_EQ(insights::InsightTitle(insights::InsightKind::Ownership), QStringLiteral("Анализ - Стоимость владения"));
}

// The window's refresh: the summary report, then the four pages. Named ahead, the pages' further
// columns (the places of fill-ups and purchases) come in the report's pass over each file; not
// named, those files are read a second time. The pages give the same tables either way.
TEST_F(InsightFigures, RefreshReadsEachFileOnceWhenPagesArePreparedAhead)
{
    // Files written just now are read again by each statement (another write could hide in the
    // same tick of the clock): these were written long ago.
    for (const QFileInfo& file : QDir(folder()).entryInfoList({QStringLiteral("*.dbf")}))
        std::filesystem::last_write_time(std::filesystem::path(file.filePath().toStdString()),
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    struct Refresh
    {
        std::uint64_t copies = 0;
        std::uint64_t passes = 0;
        QStringList pages;
    };
    auto refresh = [&](bool ahead) {
        db::Connection connection;
        connection.openFolder(folder());
        if (ahead)
            insights::PreparePagesAhead(connection);
        db::Query qryTemp(connection, QStringLiteral("qryTemp"));
        db::Query qryWork(connection, QStringLiteral("qryWork"));
        qryWork.sql() = store::WorkQueryText();
        qryWork.open();
        const reports::ReportOutput report
            = reports::ComputeSummaryReport(qryTemp, qryWork, {kStart, kEnd, QStringLiteral("(0=0)"), 10});
        Refresh result;
        result.pages << report.reportLines;
        for (const auto kind : insights::kInsightKinds)
            for (const auto& table : insights::ComputeInsight(kind, connection, input(0), kEnd).tables)
                result.pages << insights::TabSeparatedLines(table);
        result.copies = connection.copiesRead();
        result.passes = connection.filePasses();
        return result;
    };
    const Refresh ahead = refresh(true);
    const Refresh plain = refresh(false);
    EXPECT_EQ(ahead.passes, ahead.copies);
    EXPECT_EQ(plain.passes, plain.copies + 2); // fuel and pay again, for their places
    EXPECT_EQ(ahead.copies, plain.copies);
    EXPECT_EQ(ahead.pages, plain.pages);
    EXPECT_GT(ahead.pages.size(), 20);
}

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runTests<QCoreApplication>(argc, argv);
}
