// The monthly charts: bars computed from small databases, drawn on the chart widget, and the
// refresh that redraws the chart shown.

#include "report_fixture.h"

#include "reports/bar_chart.h"
#include "reports/chart_actions.h"
#include "reports/charts.h"
#include "reports/report_actions.h"
#include "reports/vehicle_mileage.h"
#include "tests/support/test_main.h"

#include <QApplication>

namespace {

using reports::ChartBar;
using reports::ChartKind;
using reports_test::ReportDatabase;

// Fills a small database with payments, fuel and odometer readings, opens it for a vehicle
// condition, and compares the computed monthly bars with sums worked out by hand. Later tests pass
// the same data through DrawChart to a real widget, checking caption, bars and the order in which
// they change. The last group runs the refresh with recording handlers to see which chart it
// redraws. Rows are added first, then openData is called, then the bars are computed.
const QString kVehicle1 = QStringLiteral("(TRID = 1 or TRID=0 )");
// True for every row, so it selects all vehicles.
const QString kEveryVehicle = QStringLiteral("(0=0)");

using Bars = std::vector<std::pair<QString, std::int64_t>>;

// Reduces bars to label and value, so that whole lists can be compared at once. The colour is
// checked on the way with EXPECT, which reports a wrong one and still lets the comparison run.
Bars plain(const std::vector<ChartBar>& bars)
{
    Bars result;
    for (const ChartBar& bar : bars) {
        EXPECT_EQ(bar.color, 255u);
        result.emplace_back(bar.label, bar.value);
    }
    return result;
}

class Charts : public ReportDatabase
{
protected:
    // The condition defaults to vehicle 1. A test over all vehicles has to pass kEveryVehicle here
    // as well as to openData.
    Bars bars(ChartKind kind, const QDate& start, const QDate& end, const QString& vehicle = kVehicle1)
    {
        return plain(reports::ComputeChartBars(kind, qryTemp(), reports::ChartInput {start, end, vehicle}));
    }
};

// Each table holds one row, and each row is ruled out for another reason: too early, one day too
// late, wrong vehicle. For mileage, a reading before the period is only a starting point and makes
// no bar by itself.
TEST_F(Charts, NoRowNoBar)
{
    addRun(1, QDate(2008, 1, 5), 100); // before the period
    addPay(1, QDate(2008, 6, 1), QStringLiteral("после"), 10); // after it
    addFuel(2, QDate(2008, 3, 5), 10, 100); // another vehicle
    openData(kVehicle1);
    for (ChartKind kind : {ChartKind::Expense, ChartKind::Fuel, ChartKind::Mileage}) {
        EXPECT_TRUE(bars(kind, QDate(2008, 3, 1), QDate(2008, 5, 31)).empty()) << static_cast<int>(kind);
        // The shared query has to be closed even when nothing was found.
        EXPECT_FALSE(qryTemp().isActive());
    }
}

TEST_F(Charts, LatestMonthFirstForExpensesAndFuel)
{
    addPay(1, QDate(2008, 3, 10), QStringLiteral("a"), 100);
    addPay(1, QDate(2008, 3, 20), QStringLiteral("b"), 50);
    // Vehicle 0 is included, because the condition also accepts TRID=0.
    addPay(0, QDate(2008, 5, 2), QStringLiteral("c"), 70);
    addFuel(1, QDate(2008, 5, 2), 10, 700);
    addFuel(1, QDate(2008, 3, 12), 10, 300);
    openData(kVehicle1);
    // March is 100 + 50 = 150. April has no rows and gets no bar, not a bar of zero.
    const Bars expected {{QStringLiteral("5.2008"), 70}, {QStringLiteral("3.2008"), 150}};
    EXPECT_EQ(bars(ChartKind::Expense, QDate(2008, 3, 1), QDate(2008, 5, 31)), expected);
    EXPECT_EQ(bars(ChartKind::Fuel, QDate(2008, 3, 1), QDate(2008, 5, 31)),
        (Bars {{QStringLiteral("5.2008"), 700}, {QStringLiteral("3.2008"), 300}}));
}

TEST_F(Charts, DayTotalsAreRoundedHalfToEvenBeforeTheMonthSum)
{
    addPay(1, QDate(2008, 4, 3), QStringLiteral("a"), 10.5);
    addPay(1, QDate(2008, 4, 9), QStringLiteral("b"), 6.25);
    addPay(1, QDate(2008, 4, 9), QStringLiteral("c"), 5.25); // day total 11.5
    addFuel(1, QDate(2008, 4, 1), 1, 10.4);
    addFuel(1, QDate(2008, 4, 2), 1, 10.4);
    openData(kVehicle1);
    // 10.5 becomes 10, and the 9th, 6.25 + 5.25 = 11.5, becomes 12, together 22. Rounding halves
    // up would give 23, rounding each payment by itself 10 + 6 + 5 = 21.
    EXPECT_EQ(bars(ChartKind::Expense, QDate(2008, 4, 1), QDate(2008, 4, 30)), (Bars {{QStringLiteral("4.2008"), 22}}));
    // Each day's 10.4 becomes 10, so the month is 20. Rounding only the month's total of 20.8
    // would give 21.
    EXPECT_EQ(bars(ChartKind::Fuel, QDate(2008, 4, 1), QDate(2008, 4, 30)), (Bars {{QStringLiteral("4.2008"), 20}}));
}

TEST_F(Charts, MonthTotalsBeyond32Bits)
{
    // A column holds at most 999 999 999,99: four payments make three thousand million.
    for (int day = 1; day <= 4; ++day)
        addPay(1, QDate(2008, 6, day), QStringLiteral("дом"), 750'000'000);
    // Fuel in 2008 only, so the fuel chart drawn for 2009 below finds no row.
    addFuel(1, QDate(2008, 6, 9), 1, 1);
    openData(kVehicle1);
    EXPECT_EQ(bars(ChartKind::Expense, QDate(2008, 1, 1), QDate(2008, 12, 31)),
        (Bars {{QStringLiteral("6.2008"), 3'000'000'000LL}}));
    reports::BarChart barMain;
    reports::DrawChart(ChartKind::Expense, barMain, qryTemp(), {QDate(2008, 1, 1), QDate(2008, 12, 31), kVehicle1});
    ASSERT_EQ(barMain.bars().size(), 1u);
    EXPECT_EQ(barMain.bars()[0].value, 3'000'000'000LL);
    EXPECT_FALSE(barMain.showsNoData());
    // An empty period: no bar, and the chart says there is nothing.
    reports::DrawChart(ChartKind::Fuel, barMain, qryTemp(), {QDate(2009, 1, 1), QDate(2009, 12, 31), kVehicle1});
    // The widget still held the expense bar, so the empty result has to remove it.
    EXPECT_TRUE(barMain.bars().empty());
    EXPECT_TRUE(barMain.showsNoData());
}

// Both payments share a date, so the statement, which groups by date, returns one row. Its month
// must still be written out though no later row closes it. The period also crosses a year's end.
TEST_F(Charts, SingleDateGivesThatDaysTotal)
{
    addPay(1, QDate(2007, 12, 31), QStringLiteral("a"), 100);
    addPay(1, QDate(2007, 12, 31), QStringLiteral("b"), 23);
    openData(kVehicle1);
    EXPECT_EQ(
        bars(ChartKind::Expense, QDate(2007, 12, 1), QDate(2008, 1, 31)), (Bars {{QStringLiteral("12.2007"), 123}}));
}

// Months run forward here, unlike the expense and fuel charts. Each bar is the month's last
// reading less the one before: 150 - 100, 200 - 150, 260 - 200.
TEST_F(Charts, MileageFromTheEarliestMonthOn)
{
    addRun(1, QDate(2007, 12, 20), 100); // the start reading
    addRun(1, QDate(2008, 1, 15), 150);
    addRun(1, QDate(2008, 2, 15), 200);
    addRun(1, QDate(2008, 3, 15), 260);
    addRun(1, QDate(2008, 4, 15), 400); // after the period
    addRun(2, QDate(2008, 2, 1), 9000); // another vehicle
    openData(kVehicle1);
    EXPECT_EQ(bars(ChartKind::Mileage, QDate(2008, 1, 1), QDate(2008, 3, 31)),
        (Bars {{QStringLiteral("1.2008"), 50}, {QStringLiteral("2.2008"), 50}, {QStringLiteral("3.2008"), 60}}));
}

TEST_F(Charts, MileageOfSingleReadingAndWithoutStartReading)
{
    addRun(1, QDate(2007, 12, 20), 100);
    addRun(1, QDate(2008, 2, 10), 180);
    addRun(1, QDate(2008, 2, 25), 230);
    openData(kVehicle1);
    // The period ends on 20 February, so the reading of the 25th is left out: 180 - 100 = 80.
    EXPECT_EQ(bars(ChartKind::Mileage, QDate(2008, 2, 1), QDate(2008, 2, 20)), (Bars {{QStringLiteral("2.2008"), 80}}));
    // Nothing before the period: the vehicle starts at its first reading, which adds nothing.
    EXPECT_EQ(
        bars(ChartKind::Mileage, QDate(2007, 12, 1), QDate(2008, 1, 31)), (Bars {{QStringLiteral("12.2007"), 0}}));
}

// The readings of the two vehicles alternate by date. Differences taken straight down the list
// would go from 1000 to 300, so the last reading has to be kept per vehicle. January is 100 + 0,
// February 100 + 40.
TEST_F(Charts, MileageOfEveryVehicleCountsEachVehicleOnItsOwn)
{
    addRun(1, QDate(2007, 12, 5), 900);
    addRun(1, QDate(2008, 1, 5), 1000);
    addRun(2, QDate(2008, 1, 6), 300);
    addRun(1, QDate(2008, 2, 5), 1100);
    addRun(2, QDate(2008, 2, 6), 340);
    openData(kEveryVehicle);
    // Vehicle 1: 1000 - 900, 1100 - 1000; vehicle 2 starts at 300: 0, then 340 - 300.
    EXPECT_EQ(bars(ChartKind::Mileage, QDate(2008, 1, 1), QDate(2008, 2, 28), kEveryVehicle),
        (Bars {{QStringLiteral("1.2008"), 100}, {QStringLiteral("2.2008"), 140}}));
}

TEST(ChartTexts, StatementsAndLabels)
{
    const reports::ChartInput input {QDate(2008, 3, 1), QDate(2008, 5, 31), QStringLiteral("(0=0)")};
    // Dates enter the statement as yyyymmdd numbers, which compare in calendar order. Joining the
    // lines lets the whole text be compared, line breaks included.
    EXPECT_EQ(reports::ChartStatement(ChartKind::Expense, input).join(QLatin1Char('\n')),
        QStringLiteral("SELECT pay.date1, SUM(pay.value1) as summa FROM pay where\n(pay.date1 >= 20080301 and \n"
                       " pay.date1 <= 20080531) and (0=0)\n group by pay.date1"));
    // rowid settles the order of readings that share a date.
    EXPECT_EQ(reports::ChartStatement(ChartKind::Mileage, input).join(QLatin1Char('\n')),
        QStringLiteral("SELECT date1, trid, [value] as summa FROM run where\n(date1 >= 20080301 and \n"
                       "date1 <= 20080531) and (0=0)\norder by date1, rowid"));
    // Strictly before the start, where the chart's own statement takes the start date in, so no
    // reading is counted in both.
    EXPECT_EQ(reports::EarlierReadingsStatement(input.periodStart, input.vehicleCondition),
        QStringLiteral("select trid, max(value) as value1 from run where date1 < 20080301 and (0=0) group by trid"));
    // The day is dropped and the month has no leading zero.
    EXPECT_EQ(reports::MonthLabel(20080315), QStringLiteral("3.2008"));
    EXPECT_EQ(reports::MonthLabel(20071201), QStringLiteral("12.2007"));
    EXPECT_EQ(reports::ChartHeader(ChartKind::Fuel), QStringLiteral("Графики - Топливо"));
}

TEST_F(Charts, DrawChartSetsCaptionAndReplacesBars)
{
    addPay(1, QDate(2008, 3, 10), QStringLiteral("a"), 100);
    addRun(1, QDate(2008, 2, 10), 200);
    addRun(1, QDate(2008, 3, 10), 500);
    openData(kVehicle1);
    reports::BarChart barMain;
    // A bar from an earlier drawing, which the first DrawChart has to replace.
    barMain.addBar(QStringLiteral("old"), 1, reports::kRed);
    const reports::ChartInput input {QDate(2008, 3, 1), QDate(2008, 3, 31), kVehicle1};

    reports::DrawChart(ChartKind::Expense, barMain, qryTemp(), input);
    EXPECT_EQ(barMain.caption(), QStringLiteral("Расходы"));
    ASSERT_EQ(barMain.bars().size(), 1u);
    EXPECT_EQ(barMain.bars()[0].label, QStringLiteral("3.2008"));
    EXPECT_EQ(barMain.bars()[0].value, 100);
    EXPECT_EQ(barMain.bars()[0].color, reports::kRed);

    int repaints = 0;
    // The callback runs once, when there are rows, and by then the new caption is already set.
    reports::DrawChart(ChartKind::Mileage, barMain, qryTemp(), input, [&] {
        ++repaints;
        EXPECT_EQ(barMain.caption(), QStringLiteral("Пробег")); // the caption comes first
    });
    EXPECT_EQ(repaints, 1);
    ASSERT_EQ(barMain.bars().size(), 1u);
    // 500 - 200: February lies before the period and serves as the starting reading.
    EXPECT_EQ(barMain.bars()[0].value, 300);

    // No row: the chart stays empty.
    reports::DrawChart(ChartKind::Fuel, barMain, qryTemp(), input, [&] { ++repaints; });
    // Still 1: with no row the callback is not called, though the caption changes and the old bars
    // go.
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(barMain.caption(), QStringLiteral("Топливо"));
    EXPECT_TRUE(barMain.bars().empty());
}

// The condition lacks its right-hand value, so the statement is refused and DrawChart throws. The
// caption is already the new one while the old bar remains, which fixes the order: caption, query,
// and only then the clearing of bars.
TEST_F(Charts, RejectedStatementKeepsTheOldBars)
{
    addPay(1, QDate(2008, 3, 10), QStringLiteral("a"), 100);
    openData(kVehicle1);
    reports::BarChart barMain;
    reports::DrawChart(ChartKind::Expense, barMain, qryTemp(), {QDate(2008, 3, 1), QDate(2008, 3, 31), kVehicle1});
    ASSERT_EQ(barMain.bars().size(), 1u);
    EXPECT_ANY_THROW(reports::DrawChart(
        ChartKind::Fuel, barMain, qryTemp(), {QDate(2008, 3, 1), QDate(2008, 3, 31), QStringLiteral("(TRID = )")}));
    EXPECT_EQ(barMain.caption(), QStringLiteral("Топливо"));
    ASSERT_EQ(barMain.bars().size(), 1u);
    EXPECT_EQ(barMain.bars()[0].value, 100);
}

// One row per table, with a different value for each chart, so the bar on the widget tells which
// one was drawn. The handlers capture this and are held by the fixture itself, so they do not
// outlive what they use.
class Refresh : public ReportDatabase
{
protected:
    void SetUp() override
    {
        ReportDatabase::SetUp();
        addPay(1, QDate(2008, 3, 10), QStringLiteral("a"), 100);
        addFuel(1, QDate(2008, 4, 10), 10, 250);
        addRun(1, QDate(2008, 3, 10), 500);
        openData(kVehicle1);
        m_input = reports::ChartInput {QDate(2008, 3, 1), QDate(2008, 4, 30), kVehicle1};
        // The window's handlers: page switch left out, then the chart drawn.
        m_handlers.actDiagramMainExecute = [this] { draw(ChartKind::Expense); };
        m_handlers.actDiagramFuelExecute = [this] { draw(ChartKind::Fuel); };
        m_handlers.actDiagramRunExecute = [this] { draw(ChartKind::Mileage); };
    }
    void draw(ChartKind kind)
    {
        // Noted before drawing, so a handler's call is recorded even if the drawing throws.
        m_drawn.append(reports::ChartCaption(kind));
        reports::DrawChart(kind, m_barMain, qryTemp(), m_input);
    }
    // Runs one refresh as if the given page were open and returns the report lines it wrote.
    QStringList refresh(const QString& pageCaption)
    {
        QStringList lines;
        reports::RefreshReport(qryTemp(), qryWork(), {m_input.periodStart, m_input.periodEnd, kVehicle1, 0},
            {[&lines](const QString& line) { lines.append(line); }, {}}, pageCaption, &m_barMain, m_handlers);
        return lines;
    }

    reports::BarChart m_barMain;
    reports::ChartInput m_input;
    reports::ChartHandlers m_handlers;
    // Captions of the charts drawn, in order. Tests clear it after drawing by hand, so that only
    // the refresh's own drawing is counted.
    QStringList m_drawn;
};

// The refresh is not told which chart to draw: it goes by the caption on the widget, set here by
// hand at first and by each drawing afterwards.
TEST_F(Refresh, OnTheChartsPageRedrawsTheChartShown)
{
    m_barMain.setCaption(QStringLiteral("Расходы")); // as the window starts
    // Nine report lines are written whether or not the charts page is open; the test for other
    // pages expects the same number.
    EXPECT_EQ(refresh(QStringLiteral("Графики")).size(), 9);
    EXPECT_EQ(m_drawn, QStringList {QStringLiteral("Расходы")});
    ASSERT_EQ(m_barMain.bars().size(), 1u);
    EXPECT_EQ(m_barMain.bars()[0].value, 100);

    m_drawn.clear();
    draw(ChartKind::Fuel);
    m_drawn.clear();
    refresh(QStringLiteral("Графики"));
    EXPECT_EQ(m_drawn, QStringList {QStringLiteral("Топливо")});
    EXPECT_EQ(m_barMain.bars()[0].value, 250);

    m_drawn.clear();
    draw(ChartKind::Mileage);
    m_drawn.clear();
    refresh(QStringLiteral("Графики"));
    EXPECT_EQ(m_drawn, QStringList {QStringLiteral("Пробег")});
    EXPECT_FALSE(qryTemp().isActive());
    // The shared query is left closed and without a statement.
    EXPECT_TRUE(qryTemp().sql().isEmpty());
}

// The caption names a chart, so the page alone has to keep the handlers from running.
TEST_F(Refresh, OnOtherPagesDrawsNoChart)
{
    m_barMain.setCaption(QStringLiteral("Расходы"));
    for (const char* page : {"Данные", "Отчеты"}) {
        EXPECT_EQ(refresh(QString::fromUtf8(page)).size(), 9);
        EXPECT_TRUE(m_drawn.isEmpty()) << page;
        EXPECT_TRUE(m_barMain.bars().empty());
    }
}

TEST_F(Refresh, TheThreeCaptionTestsAreSeparate)
{
    // A handler that leaves another chart's caption lets the next test run its handler too.
    m_barMain.setCaption(QStringLiteral("Расходы"));
    // Replaces the expense handler by one that draws nothing and only changes the caption. The
    // mileage test, which comes later, then matches and runs its own handler in the same refresh.
    // An else-if chain would record only the first caption.
    m_handlers.actDiagramMainExecute = [this] {
        m_drawn.append(QStringLiteral("Расходы"));
        m_barMain.setCaption(QStringLiteral("Пробег"));
    };
    refresh(QStringLiteral("Графики"));
    EXPECT_EQ(m_drawn, (QStringList {QStringLiteral("Расходы"), QStringLiteral("Пробег")}));
}

} // namespace

int main(int argc, char** argv)
{
    // The fixtures hold a chart widget, which needs a QApplication.
    return testsupport::runTests<QApplication>(argc, argv);
}
