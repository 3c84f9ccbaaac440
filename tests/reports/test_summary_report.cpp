// The summary report over small databases: the lines, the stand-ins for missing rows, the
// warning of the log and the job section.

#include "report_fixture.h"

#include "reports/summary_report.h"
#include "store/dataset_helpers.h"
#include "system/error.h"
#include "tests/support/test_main.h"

#include <QCoreApplication>

namespace {

using reports_test::ReportDatabase;

// The second half of the condition lets the rows of vehicle 0 count for vehicle 1: with the rows
// of addOwnedCar its purchases up to 30 April 2008 are 1000.50 + 500.25 + 100 = 1600.75.
const QString kVehicle1 = QStringLiteral("(TRID = 1 or TRID=0 )");
const QString kEveryVehicle = QStringLiteral("(0=0)");

reports::ReportInput input(const QDate& start, const QDate& end, const QString& vehicle, int job)
{
    return reports::ReportInput {start, end, vehicle, job};
}

// Each test adds its rows first, then calls openData, then runs the report. The row helpers only
// fill the database, so a test may add rows of its own after addOwnedCar as long as openData comes
// later.
class SummaryReport : public ReportDatabase
{
protected:
    // Two vehicles; the report follows vehicle 1, whose rows and those of vehicle 0 count.
    void addOwnedCar()
    {
        addTrans(0, QStringLiteral("Все"));
        addTrans(1, QStringLiteral("Лада"));
        addTrans(2, QStringLiteral("Газель"));
        // Row 0 is what the report falls back to when the selected job is not in the list. Its two
        // zero intervals keep the remaining distance and years out of the line.
        addWork(0, QStringLiteral("<нет>"), 0, 0, 0);
        // After the name come the interval in kilometres, the interval in years and the vehicle:
        // this job is due after 5000 km or 1 year.
        addWork(5, QStringLiteral("Замена масла"), 5000, 1, 1);
        addWork(8, QStringLiteral("Чужая работа"), 300, 3, 2);

        // For a period of March and April 2008, 1500 is the last reading before the start, 2600
        // the last one up to the end, and 3000 must be ignored. That gives 2600 in total and 2600
        // - 1500 = 1100 for the period.
        addRun(1, QDate(2008, 1, 10), 1000);
        addRun(1, QDate(2008, 2, 20), 1500);
        addRun(1, QDate(2008, 3, 15), 2000);
        addRun(1, QDate(2008, 4, 20), 2600);
        addRun(1, QDate(2008, 5, 10), 3000);
        // The only reading of vehicle 2 lies inside that period, so it adds 50000 to the total
        // over every vehicle but nothing to the distance.
        addRun(2, QDate(2008, 3, 1), 50000);

        addPay(1, QDate(2008, 1, 10), QStringLiteral("Масло"), 1000.50, 5);
        addPay(1, QDate(2008, 3, 20), QStringLiteral("Фильтр"), 500.25);
        // The earliest payment of all belongs to vehicle 2 and names job 5 too. A report on
        // vehicle 1 that let it through would show another first purchase.
        addPay(2, QDate(2007, 1, 1), QStringLiteral("Чужое"), 999, 5);
        addPay(0, QDate(2008, 4, 1), QStringLiteral("Общее"), 100);

        // Vehicle 1 takes 40 + 30 + 21 = 91 litres for 1870 in all, of which 51 litres for 1070
        // fall in March and April.
        addFuel(1, QDate(2008, 2, 1), 40, 800);
        addFuel(1, QDate(2008, 3, 10), 30, 630);
        addFuel(1, QDate(2008, 4, 10), 21, 440);
        addFuel(2, QDate(2008, 3, 10), 50, 1000);
    }

    reports::ReportOutput run(const reports::ReportInput& reportInput)
    {
        return reports::ComputeSummaryReport(qryTemp(), qryWork(), reportInput);
    }
};

// Amounts are written in the money format "# ### ### ### ##0.00", whose blanks stand also
// before the first digit: "    0,00", "   1 600,75".
TEST_F(SummaryReport, EmptyDatabase)
{
    openData(kEveryVehicle);
    // With no payment the ownership time runs from the substitute date 01.01.2000 to the period's
    // end, 01.01.2008: 8 years of 365 days plus the leap days of 2000 and 2004 make 2922 days.
    const reports::ReportOutput out = run(input(QDate(2007, 12, 1), QDate(2008, 1, 1), kEveryVehicle, 0));
    // Zero fill-ups give averages of 0,00 instead of a division by zero, while the consumption
    // line stops after its colon because there is no distance to divide by.
    const QStringList expected {
        QStringLiteral("Итого пробег (км): 0, за период: 0"),
        QStringLiteral("Первая покупка: 01.01.2000 (<неопределено>)"),
        QStringLiteral("Время владения: 8 г (2922 д)"),
        QStringLiteral("Итого затрат (руб):     0,00, за период:     0,00"),
        QStringLiteral("Итого затрат на бензин (руб):     0,00, за период:     0,00 (    0,00 л.)"),
        QStringLiteral("Средний расход топлива на 100 км (л): "),
        QStringLiteral("Работа \"\" ни разу не исполнялась с 01.01.2000. "),
        QStringLiteral("Итого заправок: 0, в среднем объем (л):     0,00, в среднем сумма (руб):     0,00"),
        QStringLiteral("Заправок за период: 0, в среднем объем (л):     0,00, в среднем сумма (руб):     0,00"),
    };
    EXPECT_EQ(out.reportLines, expected);
    EXPECT_EQ(out.logLines,
        QStringList {QStringLiteral("ВНИМАНИЕ! Дата первой покупки неопределена и установлена на 01.01.2000 !!!")});
    // The report must hand the shared temporary query back closed and with its statement text
    // cleared.
    EXPECT_FALSE(qryTemp().isActive());
    EXPECT_TRUE(qryTemp().sql().isEmpty());
}

TEST_F(SummaryReport, EveryLineForOneVehicle)
{
    addOwnedCar();
    openData(kVehicle1);
    const reports::ReportOutput out = run(input(QDate(2008, 3, 1), QDate(2008, 4, 30), kVehicle1, 5));
    // Ownership from 10.01 to 30.04 is 21 + 29 + 31 + 30 = 111 days. Consumption since the first
    // purchase is 91 litres over 2600 - 1000 = 1600 km, or 5,69; for the period it is 51 litres
    // over 1100 km, or 4,64. The job has 5000 - 1600 = 3400 km left, and since 111 days hold no
    // full year, its whole interval of 1 year.
    const QStringList expected {
        QStringLiteral("Итого пробег (км): 2600, за период: 1100"),
        QStringLiteral("Первая покупка: 10.01.2008 (Масло)"),
        QStringLiteral("Время владения: 3 м 20 д (111 д)"),
        QStringLiteral("Итого затрат (руб):    1 600,75, за период:     600,25"),
        QStringLiteral("Итого затрат на бензин (руб):    1 870,00, за период:    1 070,00 (    51,00 л.)"),
        QStringLiteral("Средний расход топлива на 100 км (л):     5,69, за период:     4,64"),
        QStringLiteral("Работа \"Замена масла\" была выполнена последний раз 10.01.2008 на пробеге 1000, "
                       "остался пробег: 3400, осталось лет: 1"),
        QStringLiteral("Итого заправок: 3, в среднем объем (л):     30,33, в среднем сумма (руб):     623,33"),
        QStringLiteral("Заправок за период: 2, в среднем объем (л):     25,50, в среднем сумма (руб):     535,00"),
    };
    EXPECT_EQ(out.reportLines, expected);
    // The log stays empty because a first purchase was found, so no substitute date was needed.
    EXPECT_TRUE(out.logLines.isEmpty());
}

// The figures are read once and typed; the report's lines are written from them alone.
TEST_F(SummaryReport, FiguresHoldTheNumbersTheLinesAreWrittenFrom)
{
    addOwnedCar();
    openData(kVehicle1);
    const reports::ReportInput reportInput = input(QDate(2008, 3, 1), QDate(2008, 4, 30), kVehicle1, 5);
    const reports::SummaryFigures f = reports::ComputeSummaryFigures(qryTemp(), qryWork(), reportInput);
    EXPECT_EQ(f.endReading, 2600);
    EXPECT_EQ(f.periodDistance, 1100);
    EXPECT_TRUE(f.firstPurchaseKnown);
    EXPECT_EQ(f.firstPurchaseDate, QDate(2008, 1, 10));
    // The reading at the first purchase is the base of the overall consumption: 2600 - 1000 leaves
    // 1600 km.
    EXPECT_EQ(f.firstPurchaseReading, 1000);
    EXPECT_DOUBLE_EQ(f.totalPurchases, 1600.75);
    EXPECT_DOUBLE_EQ(f.periodFuelVolume, 51);
    ASSERT_TRUE(f.periodConsumption.has_value());
    // The figure keeps its full precision, about 4.636; rounding to 4,64 belongs to the written
    // line.
    EXPECT_DOUBLE_EQ(*f.periodConsumption, 100.0 * 51 / 1100);
    EXPECT_EQ(f.jobName, QStringLiteral("Замена масла"));
    // A missing key turns into an invalid date, so the comparison fails without reading an empty
    // optional.
    EXPECT_EQ(f.lastJobKey.has_value() ? store::KeyToDate(*f.lastJobKey) : QDate(), QDate(2008, 1, 10));
    EXPECT_EQ(f.jobDistanceLeft, std::optional<std::int64_t>(3400));
    EXPECT_EQ(f.jobYearsLeft, std::optional<std::int64_t>(1));
    // Stops the test here if either value is missing, since the next checks dereference both.
    ASSERT_TRUE(f.fillUpsToEnd.has_value() && f.periodFillUps.has_value());
    EXPECT_EQ(f.fillUpsToEnd->count, 3);
    EXPECT_EQ(f.periodFillUps->count, 2);
    EXPECT_EQ(reports::SummaryLines(f), run(reportInput).reportLines);

    // Over no distance there is no consumption, and the line leaves it out.
    const reports::SummaryFigures empty
        = reports::ComputeSummaryFigures(qryTemp(), qryWork(), input(QDate(2009, 1, 1), QDate(2009, 2, 1), kVehicle1, 8));
    // The last reading is from May 2008, so a period in 2009 has a distance of 0.
    EXPECT_FALSE(empty.periodConsumption.has_value());
    // No payment names job 8 in these rows, so there is no last date for it.
    EXPECT_FALSE(empty.lastJobKey.has_value());
}

TEST_F(SummaryReport, EveryVehicleSumsTheHighestReadingOfEach)
{
    addOwnedCar();
    openData(kEveryVehicle);
    const reports::ReportOutput out = run(input(QDate(2008, 3, 1), QDate(2008, 4, 30), kEveryVehicle, 5));
    ASSERT_GE(out.reportLines.size(), 2);
    // Start: 1500 (vehicle 1) + 50000 (vehicle 2, first read in the period); end: 2600 + 50000.
    EXPECT_EQ(out.reportLines[0], QStringLiteral("Итого пробег (км): 52600, за период: 1100"));
    // Without a vehicle filter the payment of vehicle 2 from 2007 comes before the purchases of
    // vehicle 1.
    EXPECT_EQ(out.reportLines[1], QStringLiteral("Первая покупка: 01.01.2007 (Чужое)"));
}

TEST_F(SummaryReport, PeriodEndingOnTheFirstPurchaseHasNoOwnershipTime)
{
    addOwnedCar();
    openData(kVehicle1);
    // The ends are 0 days and -1 day from the first purchase. Both leave the time blank, and the
    // second also shows that the search for the first purchase does not stop at the period's end:
    // otherwise the year 2000 would stand in and give eight years.
    for (const QDate& end : {QDate(2008, 1, 10), QDate(2008, 1, 9)}) {
        const reports::ReportOutput out = run(input(QDate(2008, 1, 1), end, kVehicle1, 5));
        ASSERT_GE(out.reportLines.size(), 3);
        EXPECT_EQ(out.reportLines[2], QStringLiteral("Время владения: "));
    }
}

TEST_F(SummaryReport, ReadingsOnlyInsideThePeriod)
{
    addRun(1, QDate(2008, 3, 5), 150);
    addRun(1, QDate(2008, 4, 5), 300);
    addPay(1, QDate(2008, 3, 5), QStringLiteral("Покупка"), 10);
    openData(kVehicle1);
    const reports::ReportOutput out = run(input(QDate(2008, 3, 1), QDate(2008, 4, 30), kVehicle1, 0));
    ASSERT_FALSE(out.reportLines.isEmpty());
    // No reading before the period: the distance counts from the first reading in it.
    EXPECT_EQ(out.reportLines[0], QStringLiteral("Итого пробег (км): 300, за период: 150"));
}

TEST_F(SummaryReport, OnlyThePeriodDistance)
{
    // The first purchase is on the day of the last reading, so the distance since it is 0.
    addRun(1, QDate(2008, 2, 1), 1000);
    addRun(1, QDate(2008, 3, 10), 1500);
    addPay(1, QDate(2008, 3, 10), QStringLiteral("Покупка"), 10);
    // 25 litres over the period's 1500 - 1000 = 500 km make 5,00, although the overall figure in
    // the same line stays blank.
    addFuel(1, QDate(2008, 3, 12), 25, 500);
    openData(kVehicle1);
    const reports::ReportOutput out = run(input(QDate(2008, 3, 1), QDate(2008, 4, 30), kVehicle1, 0));
    ASSERT_GE(out.reportLines.size(), 6);
    EXPECT_EQ(out.reportLines[0], QStringLiteral("Итого пробег (км): 1500, за период: 500"));
    EXPECT_EQ(out.reportLines[5], QStringLiteral("Средний расход топлива на 100 км (л): , за период:     5,00"));
}

TEST_F(SummaryReport, JobPaidAfterThePeriodEnd)
{
    addOwnedCar();
    // Neither the last payment of a job nor the reading beside it is cut off at the period's end:
    // 3000 was read on 10 May, after 30 April. For a job done after the end the remaining distance
    // and years are left out.
    addPay(1, QDate(2008, 5, 15), QStringLiteral("Масло снова"), 900, 5);
    openData(kVehicle1);
    const reports::ReportOutput out = run(input(QDate(2008, 3, 1), QDate(2008, 4, 30), kVehicle1, 5));
    ASSERT_GE(out.reportLines.size(), 7);
    EXPECT_EQ(out.reportLines[6],
        QStringLiteral("Работа \"Замена масла\" была выполнена последний раз 15.05.2008 на пробеге 3000"));
}

TEST_F(SummaryReport, OverdueJobs)
{
    addOwnedCar();
    // A zero interval in years means that only the distance part is written; job 7 below is the
    // opposite case, with years and no distance.
    addWork(6, QStringLiteral("ТО"), 1000, 0, 1);
    addWork(7, QStringLiteral("Антифриз"), 0, 2, 0);
    addPay(1, QDate(2008, 1, 10), QStringLiteral("ТО-1"), 2000, 6);
    // Booked on vehicle 0, yet found for vehicle 1 through the shared part of the condition.
    addPay(0, QDate(2005, 1, 10), QStringLiteral("Антифриз"), 300, 7);
    openData(kVehicle1);
    struct Case
    {
        int job;
        QString line;
    };
    const Case cases[] = {
        // 1600 km since the service against an interval of 1000.
        {6,
            QStringLiteral(
                "Работа \"ТО\" была выполнена последний раз 10.01.2008 на пробеге 1000, остался пробег: -600")},
        // 1206 days are 3 full years against an interval of 2; no reading up to that day.
        {7,
            QStringLiteral(
                "Работа \"Антифриз\" была выполнена последний раз 10.01.2005 на пробеге 0, осталось лет: -1")},
    };
    for (const Case& c : cases) {
        const reports::ReportOutput out = run(input(QDate(2008, 3, 1), QDate(2008, 4, 30), kVehicle1, c.job));
        ASSERT_GE(out.reportLines.size(), 7);
        EXPECT_EQ(out.reportLines[6], c.line) << c.job;
    }
}

TEST_F(SummaryReport, SelectedJobOutsideTheFilteredJobList)
{
    addOwnedCar();
    // Job 8 has intervals of its own, 300 km and 3 years, but the expected line shows nothing
    // remaining: the intervals come from row 0 along with the name.
    addPay(1, QDate(2008, 3, 1), QStringLiteral("Работа другой машины"), 50, 8);
    openData(kVehicle1);
    const reports::ReportOutput out = run(input(QDate(2008, 3, 1), QDate(2008, 4, 30), kVehicle1, 8));
    ASSERT_GE(out.reportLines.size(), 7);
    // Job 8 belongs to vehicle 2: the name comes from the row with id 0, the dates from job 8's payments.
    EXPECT_EQ(
        out.reportLines[6], QStringLiteral("Работа \"<нет>\" была выполнена последний раз 01.03.2008 на пробеге 1500"));
}

TEST_F(SummaryReport, JobListWithoutReservedRowStandsOnItsFirstRow)
{
    addWork(3, QStringLiteral("Шины"), 0, 0, 0);
    addWork(4, QStringLiteral("Свечи"), 0, 0, 0);
    addPay(1, QDate(2008, 1, 5), QStringLiteral("Покупка"), 10);
    openData(kVehicle1);
    // No row has id 99 and none has id 0, so the name is that of the first row. The dates still
    // follow job 99, which was never paid, so the line gives the first purchase date instead.
    const reports::ReportOutput out = run(input(QDate(2008, 3, 1), QDate(2008, 4, 30), kVehicle1, 99));
    ASSERT_GE(out.reportLines.size(), 7);
    EXPECT_EQ(out.reportLines[6], QStringLiteral("Работа \"Шины\" ни разу не исполнялась с 05.01.2008. "));
}

TEST_F(SummaryReport, JobQueryReturnsToItsRow)
{
    addOwnedCar();
    openData(kVehicle1);
    // The report moves the job query to find the selected job and must put it back, because the
    // query belongs to the caller. The position is set away from the first row so that a plain
    // rewind would show.
    ASSERT_TRUE(store::LocateByValue(qryWork(), QStringLiteral("id"), 5));
    run(input(QDate(2008, 3, 1), QDate(2008, 4, 30), kVehicle1, 0));
    EXPECT_EQ(qryWork().value(u"id").toInt(), 5);

    // The reverse case: the query stands on row 0 while the report has to look up job 5.
    qryWork().first();
    run(input(QDate(2008, 3, 1), QDate(2008, 4, 30), kVehicle1, 5));
    EXPECT_EQ(qryWork().value(u"id").toInt(), 0);
}

TEST_F(SummaryReport, RejectedStatementKeepsTheLinesMadeSoFar)
{
    addOwnedCar();
    openData(kVehicle1);
    QStringList lines;
    // Lines go to the sink one by one as they are made, so those already delivered outlive an
    // exception, which a returned result would not.
    reports::ReportSink sink {[&lines](const QString& line) { lines.append(line); }, {}};
    // A vehicle condition the data source cannot read: the first statement fails, the error leaves
    // the report and nothing is written.
    EXPECT_ANY_THROW(reports::ComputeSummaryReport(
        qryTemp(), qryWork(), input(QDate(2008, 3, 1), QDate(2008, 4, 30), QStringLiteral("(TRID = )"), 5), sink));
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(SummaryReport, AStatementRejectedLaterKeepsTheLinesOfTheStepsBefore)
{
    addOwnedCar();
    // The query is opened for vehicle 1, but the sums follow the condition in the report input.
    // That one accepts the readings of both vehicles, hence 2600 + 50000 = 52600 below.
    openData(kVehicle1);
    QStringList lines;
    reports::ReportSink sink {[&lines](const QString& line) { lines.append(line); }, {}};
    // The readings have a column "value", the payments none: the mileage line is written, then
    // the first purchase's statement fails.
    EXPECT_THROW(reports::ComputeSummaryReport(qryTemp(), qryWork(),
                     input(QDate(2008, 3, 1), QDate(2008, 4, 30), QStringLiteral("(value >= 0)"), 5), sink),
        rulmo::DataSourceError);
    EXPECT_EQ(lines, QStringList {QStringLiteral("Итого пробег (км): 52600, за период: 1100")});
}

// A half goes to the even neighbour, so 10.5 gives 10 but 11.5 gives 12. An invalid variant and a
// typed null both read as 0, and 123456789012 needs more than 32 bits.
TEST(ReadInteger, RoundsHalvesToEvenAndReadsNullAsZero)
{
    struct Case
    {
        QVariant value;
        std::int64_t expected;
    };
    const Case cases[] = {
        {QVariant(), 0},
        {QVariant(QMetaType(QMetaType::Double)), 0},
        {10.5, 10},
        {11.5, 12},
        {-2.5, -2},
        {2.4999, 2},
        {2.5001, 3},
        {qlonglong(123456789012), 123456789012},
        {QStringLiteral("7"), 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reports::ReadInteger(c.value), c.expected) << c.value.toString().toStdString();
    // Text that is no number raises an error instead of passing for 0, which is kept for null.
    EXPECT_THROW(reports::ReadInteger(QStringLiteral("abc")), rulmo::ConversionError);
}

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runTests<QCoreApplication>(argc, argv);
}
