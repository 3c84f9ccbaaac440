// Distances per vehicle: the mileage chart's bars and the period distance of report lines 1 and 6
// count each reading against the previous reading of its own vehicle, and a vehicle without a
// reading before the period from its first reading in it.

#include "report_fixture.h"

#include "reports/charts.h"
#include "reports/summary_report.h"
#include "tests/support/test_main.h"

#include <QCoreApplication>

#include <numeric>

namespace {

using reports::ChartKind;
using reports_test::ReportDatabase;

const QString kEveryVehicle = QStringLiteral("(0=0)");
// For id 2 this gives "(TRID = 2 or TRID=0 )", so rows of vehicle 0 join each single vehicle's
// result.
QString vehicle(int id)
{
    return QStringLiteral("(TRID = %1 or TRID=0 )").arg(id);
}

// The value is the odometer's standing, not a distance; distances come from the differences
// between readings of one vehicle.
struct Reading
{
    int trid;
    QDate date;
    double value;
};

// One row of the table: the readings to store, the period and vehicle condition to ask for, and
// the two results that must agree. The bars should add up to the distance at the end of
// mileageLine.
struct Case
{
    const char* name;
    std::vector<Reading> readings;
    QDate start;
    QDate end;
    QString vehicle;
    // Month label without a leading zero, such as "1.2008", and the kilometres of that month
    // summed over the vehicles.
    std::vector<std::pair<QString, int>> bars;
    QString mileageLine;
};

class VehicleMileage : public ReportDatabase
{
protected:
    // Turns the bars into plain pairs, which can be compared with the expected list in one check.
    std::vector<std::pair<QString, int>> bars(const Case& c)
    {
        std::vector<std::pair<QString, int>> result;
        for (const reports::ChartBar& bar :
            reports::ComputeChartBars(ChartKind::Mileage, qryTemp(), {c.start, c.end, c.vehicle}))
            result.emplace_back(bar.label, bar.value);
        return result;
    }
    // Job 0 is passed because only the mileage and consumption lines are looked at here.
    QStringList report(const QDate& start, const QDate& end, const QString& vehicleCondition)
    {
        return reports::ComputeSummaryReport(qryTemp(), qryWork(), {start, end, vehicleCondition, 0}).reportLines;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<Case>& cases()
{
    // Car 1 drives 50 km in January and 50 in February. Car 2 has no reading before 2008, so 18300
    // is its base and only 18500 - 18300 = 200 counts. January is thus 250, February 50, and the
    // total 200 + 18500 = 18700.
    static const std::vector<Reading> twoCars {{1, QDate(2007, 12, 20), 100}, {1, QDate(2008, 1, 10), 150},
        {2, QDate(2008, 1, 5), 18300}, {2, QDate(2008, 1, 20), 18500}, {1, QDate(2008, 2, 12), 200}};
    static const QDate y2008(2008, 1, 1);
    static const QDate y2008End(2008, 12, 31);
    // In the case of two readings on 3 March, 500 is the base, 450 gives -50 and 700 gives 250, so
    // a negative bar is kept and the sum is 200. In the interleaved case January is 1000 + 200 for
    // car 1 and 500 for car 2, or 1700. In the last case vehicle 0 adds 30 - 10 = 20 beside the 50
    // of vehicle 1.
    static const std::vector<Case> table {
        {"two cars, the second without an earlier reading", twoCars, y2008, y2008End, kEveryVehicle,
            {{QStringLiteral("1.2008"), 250}, {QStringLiteral("2.2008"), 50}},
            QStringLiteral("Итого пробег (км): 18700, за период: 300")},
        {"the car bought used alone", twoCars, y2008, y2008End, vehicle(2), {{QStringLiteral("1.2008"), 200}},
            QStringLiteral("Итого пробег (км): 18500, за период: 200")},
        {"the car with an earlier reading alone", twoCars, y2008, y2008End, vehicle(1),
            {{QStringLiteral("1.2008"), 50}, {QStringLiteral("2.2008"), 50}},
            QStringLiteral("Итого пробег (км): 200, за период: 100")},
        {"a single reading and nothing before it", {{1, QDate(2008, 3, 3), 18300}}, y2008, y2008End, vehicle(1),
            {{QStringLiteral("3.2008"), 0}}, QStringLiteral("Итого пробег (км): 18300, за период: 0")},
        {"readings of one date in file order", {{3, QDate(2008, 3, 3), 500}, {3, QDate(2008, 3, 3), 450},
            {3, QDate(2008, 4, 1), 700}}, y2008, y2008End, kEveryVehicle,
            {{QStringLiteral("3.2008"), -50}, {QStringLiteral("4.2008"), 250}},
            QStringLiteral("Итого пробег (км): 700, за период: 200")},
        {"interleaved readings never subtract another car's", {{1, QDate(2007, 6, 1), 40000},
            {2, QDate(2007, 6, 2), 5000}, {1, QDate(2008, 1, 3), 41000}, {2, QDate(2008, 1, 4), 5500},
            {1, QDate(2008, 1, 30), 41200}, {2, QDate(2008, 2, 2), 6000}}, y2008, y2008End, kEveryVehicle,
            {{QStringLiteral("1.2008"), 1700}, {QStringLiteral("2.2008"), 500}},
            QStringLiteral("Итого пробег (км): 47200, за период: 2200")},
        {"vehicle 0 counts as a vehicle of its own", {{0, QDate(2007, 1, 1), 10}, {0, QDate(2008, 5, 1), 30},
            {1, QDate(2008, 5, 2), 900}, {1, QDate(2008, 6, 2), 950}}, y2008, y2008End, vehicle(1),
            {{QStringLiteral("5.2008"), 20}, {QStringLiteral("6.2008"), 50}},
            QStringLiteral("Итого пробег (км): 980, за период: 70")},
    };
    return table;
}

class VehicleMileageCases : public VehicleMileage, public ::testing::WithParamInterface<Case>
{
};

TEST_P(VehicleMileageCases, BarsAndPeriodDistance)
{
    const Case& c = GetParam();
    // Stored in table order, which matters for two readings of one date: swapping 500 and 450
    // would change the bars.
    for (const Reading& r : c.readings)
        addRun(r.trid, r.date, r.value);
    openData(c.vehicle);
    EXPECT_EQ(bars(c), c.bars);
    const QStringList lines = report(c.start, c.end, c.vehicle);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], c.mileageLine);
}

INSTANTIATE_TEST_SUITE_P(Readings, VehicleMileageCases, ::testing::ValuesIn(cases()),
    [](const ::testing::TestParamInfo<Case>& info) {
        QString name = QString::fromUtf8(info.param.name);
        // GoogleTest takes only letters, digits and underscores in a parameter name, so blanks,
        // commas and apostrophes are replaced. The results must stay distinct, which limits how
        // alike two case names may be.
        for (QChar& c : name)
            if (!c.isLetterOrNumber())
                c = QLatin1Char('_');
        return name.toStdString();
    });

TEST_F(VehicleMileage, PeriodConsumptionIsDividedByTheDistanceDriven)
{
    addRun(1, QDate(2007, 12, 20), 100);
    addRun(1, QDate(2008, 2, 12), 200);
    addRun(2, QDate(2008, 1, 5), 18300);
    addRun(2, QDate(2008, 1, 20), 18500);
    // The first purchase fixes the base of the overall figure at 100, the only reading so far. The
    // end is 200 + 18500 = 18700, so 15 litres over 18600 km give 0,08, against 5,00 over the
    // period's 300 km.
    addPay(1, QDate(2007, 12, 20), QStringLiteral("Покупка"), 10);
    addFuel(1, QDate(2008, 1, 10), 15, 600);
    openData(kEveryVehicle);
    const QStringList lines = report(QDate(2008, 1, 1), QDate(2008, 12, 31), kEveryVehicle);
    ASSERT_GE(lines.size(), 6);
    // 300 km driven in the period (100 + 200), not 18 600.
    EXPECT_EQ(lines[5], QStringLiteral("Средний расход топлива на 100 км (л):     0,08, за период:     5,00"));
}

// A base of several cars over years, periods cut across their readings: the bars add up to the
// period distance of line 1, for every vehicle and for each one.
TEST_F(VehicleMileage, BarsAddUpToThePeriodDistance)
{
    // Indexed by vehicle id; the loop produces ids 1 to 3 only, so element 0 is a filler.
    int odometer[4] = {0, 12000, 18300, 500};
    for (int day = 0; day < 3 * 365; day += 9) {
        const QDate date = QDate(2006, 3, 1).addDays(day);
        // The vehicles take turns every 9 days, so each one is read every 27 days and its readings
        // are interleaved with the others'.
        const int trid = 1 + (day / 9) % 3;
        if (trid == 2 && date < QDate(2007, 5, 1))
            continue; // bought used in May 2007
        // Adds between 150 and 390 km, so the readings of a vehicle only rise.
        odometer[trid] += 150 + (day % 7) * 40;
        addRun(trid, date, odometer[trid]);
    }
    // These rows match all four conditions. Their 22 km fall into the two periods that contain 8
    // August 2007.
    addRun(0, QDate(2006, 8, 8), 77);
    addRun(0, QDate(2007, 8, 8), 99);
    // The first period starts before any reading, the second before the first reading of vehicle
    // 2, the third runs past the last reading, and the fourth is a single month.
    const std::vector<std::pair<QDate, QDate>> periods {{QDate(2006, 1, 1), QDate(2006, 12, 31)},
        {QDate(2007, 4, 15), QDate(2007, 9, 3)}, {QDate(2007, 5, 1), QDate(2009, 12, 31)},
        {QDate(2008, 7, 1), QDate(2008, 7, 31)}};
    for (const QString& condition : {kEveryVehicle, vehicle(1), vehicle(2), vehicle(3)}) {
        openData(condition);
        for (const auto& [start, end] : periods) {
            const auto chart = reports::ComputeChartBars(ChartKind::Mileage, qryTemp(), {start, end, condition});
            // The starting value sets the type of the sum, so it is 64 bits wide from the first
            // step.
            const qint64 barSum = std::accumulate(chart.begin(), chart.end(), qint64 {0},
                [](qint64 sum, const reports::ChartBar& bar) { return sum + bar.value; });
            const QStringList lines = report(start, end, condition);
            ASSERT_FALSE(lines.isEmpty());
            // Takes the text after the marker: "300" from a line ending in "за период: 300".
            const QString distance = lines[0].section(QStringLiteral("за период: "), 1);
            EXPECT_EQ(distance, QString::number(barSum)) << condition.toStdString() << " " << start.toString().toStdString();
            // Guards against two empty results agreeing on 0. Vehicle 2 has no reading in 2006,
            // but the one of vehicle 0 still yields a bar, of height 0.
            EXPECT_FALSE(chart.empty());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runTests<QCoreApplication>(argc, argv);
}
