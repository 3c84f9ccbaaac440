// The chart widget: caption, clearing, bars in the order added with their colours and values.

#include "reports/bar_chart.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Drives the chart widget through its public calls, then looks inside it at the Qt Charts objects,
// so that the plotted data is checked as well as what the widget reports about itself. Three
// helpers fetch the stacked series and the two axes from the inner chart, and give null when no
// object of that type is there. Tests that depend on geometry first show the widget and let
// pending events run. Two others render it into an image and look at the pixels.
QStackedBarSeries* seriesOf(const reports::BarChart& chart)
{
    // value(0) gives null on an empty list, where first() would be undefined, and qobject_cast
    // passes the null on.
    return qobject_cast<QStackedBarSeries*>(chart.chartView()->chart()->series().value(0));
}

QBarCategoryAxis* categoriesOf(const reports::BarChart& chart)
{
    return qobject_cast<QBarCategoryAxis*>(chart.chartView()->chart()->axes(Qt::Horizontal).value(0));
}

// Typed as the base class QValueAxis, which is enough for range, step and title. The test of large
// values casts the result on to QCategoryAxis to read the label texts.
QValueAxis* valuesOf(const reports::BarChart& chart)
{
    return qobject_cast<QValueAxis*>(chart.chartView()->chart()->axes(Qt::Vertical).value(0));
}

// Red sits in the lowest byte and blue in the third, the reverse of Qt's own 0xRRGGBB. Three
// different bytes show any swap: 0x123456 splits into blue 0x12, green 0x34 and red 0x56.
TEST(BarChart, ColourNumberIsBlueGreenRed)
{
    EXPECT_EQ(reports::BarChart::toColor(255), QColor(255, 0, 0));
    EXPECT_EQ(reports::BarChart::toColor(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(reports::BarChart::toColor(0x00FF00), QColor(0, 255, 0));
    EXPECT_EQ(reports::BarChart::toColor(0x123456), QColor(0x56, 0x34, 0x12));
}

TEST(BarChart, CaptionIsTheChartTitle)
{
    reports::BarChart chart;
    chart.setCaption(QStringLiteral("Расходы"));
    EXPECT_EQ(chart.caption(), QStringLiteral("Расходы"));
    EXPECT_EQ(chart.chartView()->chart()->title(), QStringLiteral("Расходы"));
}

// The months are added in descending order, so a chart that sorted its categories would fail here.
TEST(BarChart, BarsStandInTheOrderAdded)
{
    reports::BarChart chart;
    chart.addBar(QStringLiteral("5.2008"), 1200, reports::kRed);
    chart.addBar(QStringLiteral("3.2008"), 300, reports::kRed);
    chart.addBar(QStringLiteral("1.2008"), -40, reports::kRed);

    ASSERT_EQ(chart.bars().size(), 3u);
    EXPECT_EQ(categoriesOf(chart)->categories(),
        (QStringList {QStringLiteral("5.2008"), QStringLiteral("3.2008"), QStringLiteral("1.2008")}));
    QStackedBarSeries* series = seriesOf(chart);
    ASSERT_EQ(series->count(), 1); // one colour, one set
    QBarSet* set = series->barSets().first();
    ASSERT_EQ(set->count(), 3);
    EXPECT_EQ(set->at(0), 1200);
    EXPECT_EQ(set->at(1), 300);
    EXPECT_EQ(set->at(2), -40);
    EXPECT_EQ(set->color(), QColor(255, 0, 0));
    // The value axis takes in the negative bar and the highest one.
    EXPECT_LE(valuesOf(chart)->min(), -40);
    EXPECT_GE(valuesOf(chart)->max(), 1200);
    // Each bar's value is written on it or beside it.
    const auto labels = chart.valueLabels();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].text, QStringLiteral("1 200"));
    EXPECT_EQ(labels[2].text, QStringLiteral("-40"));
}

// A shown chart of the given size with its bars, laid out.
void layOut(reports::BarChart& chart, const QSize& size)
{
    chart.resize(size);
    chart.show();
    // Showing and resizing leave events in the queue. They have to be handled before label
    // positions and visibility are read.
    QApplication::processEvents();
}

// 3 000 000 000 is above 2 147 483 647, the largest signed 32-bit value, so a narrowing anywhere
// between addBar and the label would change the number. The second bar is one three-millionth of
// the first, far below a pixel high.
TEST(BarChart, ValuesBeyond32BitsAndGroupedAxisNumbers)
{
    reports::BarChart chart;
    chart.addBar(QStringLiteral("1.2008"), 3'000'000'000LL, reports::kRed);
    chart.addBar(QStringLiteral("2.2008"), 1'000, reports::kRed);
    layOut(chart, {800, 500});
    EXPECT_EQ(chart.bars()[0].value, 3'000'000'000LL);
    EXPECT_EQ(seriesOf(chart)->barSets().first()->at(0), 3e9);
    // A QCategoryAxis shows label texts it is given, which is how the axis numbers can carry
    // grouped thousands.
    auto* axis = qobject_cast<QCategoryAxis*>(valuesOf(chart));
    ASSERT_NE(axis, nullptr);
    EXPECT_GE(axis->max(), 3e9);
    const QStringList numbers = axis->categoriesLabels();
    ASSERT_FALSE(numbers.isEmpty());
    // Both values are positive, so the axis starts at zero and no label may carry a minus sign.
    EXPECT_EQ(numbers.first(), QStringLiteral("0"));
    EXPECT_TRUE(numbers.contains(QStringLiteral("3 000 000 000"))) << numbers.join(QLatin1Char('|')).toStdString();
    for (const QString& number : numbers)
        EXPECT_FALSE(number.startsWith(QLatin1Char('-'))) << number.toStdString();
    const auto labels = chart.valueLabels();
    EXPECT_EQ(labels[0].text, QStringLiteral("3 000 000 000"));
    EXPECT_FALSE(labels[0].outside); // the high bar holds its number
    EXPECT_TRUE(labels[1].outside); // the low one is too short: its number stands above it
    EXPECT_TRUE(labels[0].visible && labels[1].visible);
    // Groups of three are counted from the right and the sign stays in front. 999 is a single
    // group and gets no separator.
    EXPECT_EQ(reports::BarChart::groupedNumber(-1234567), QStringLiteral("-1 234 567"));
    EXPECT_EQ(reports::BarChart::groupedNumber(999), QStringLiteral("999"));
}

TEST(BarChart, TenYearsOfMonthsThinTheirLabels)
{
    reports::BarChart chart;
    QStringList months;
    for (int i = 0; i < 120; ++i) {
        // i = 0 gives 1.1998 and i = 119 gives 12.2007. No label repeats, so indexOf below finds
        // exactly one place.
        months.append(QStringLiteral("%1.%2").arg(i % 12 + 1).arg(1998 + i / 12));
        chart.addBar(months.last(), 100 + i, reports::kRed);
    }
    layOut(chart, {800, 500});
    const QStringList shown = chart.shownMonthLabels();
    EXPECT_GT(shown.size(), 5);
    EXPECT_LT(shown.size(), 60);
    EXPECT_EQ(shown.first(), QStringLiteral("1.1998"));
    // Every k-th month, in order.
    const int every = static_cast<int>(months.indexOf(shown.value(1)));
    ASSERT_GT(every, 1);
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], months[i * every]);
    // The labels of a 120-month chart at full window size fit too.
    layOut(chart, {1600, 900});
    EXPECT_GE(chart.shownMonthLabels().size(), shown.size());
}

TEST(BarChart, BarsAddedToAShownChartAfterAClear)
{
    // As the window redraws a chart on its page: shown and laid out, cleared, then filled again.
    reports::BarChart chart;
    for (int i = 0; i < 30; ++i)
        chart.addBar(QStringLiteral("%1.2008").arg(i), 100 + i, reports::kRed);
    layOut(chart, {900, 500});
    // The first round replaces 30 bars by 40, the second replaces 40 by 40 with the same labels.
    for (int round = 0; round < 2; ++round) {
        chart.clear();
        // Lets the shown chart handle its events while it is empty, before the new bars arrive.
        QApplication::processEvents();
        for (int i = 0; i < 40; ++i)
            chart.addBar(QStringLiteral("%1.2009").arg(i), 1000 * i, reports::kRed);
        QApplication::processEvents();
        ASSERT_EQ(chart.valueLabels().size(), 40u);
        // The last bar has i = 39, hence 39 000. An older label left at the end of the list would
        // show here.
        EXPECT_EQ(chart.valueLabels().back().text, QStringLiteral("39 000"));
    }
}

// The empty state is left by the first bar and entered again by clear(). The value title is set
// while the axis is hidden and must still be there once it appears.
TEST(BarChart, EmptyChartSaysSoAndShowsNoAxis)
{
    reports::BarChart chart;
    chart.setCaption(QStringLiteral("Пробег"));
    chart.setValueTitle(QStringLiteral("км"));
    layOut(chart, {600, 400});
    EXPECT_TRUE(chart.showsNoData());
    EXPECT_FALSE(valuesOf(chart)->isVisible());
    EXPECT_FALSE(categoriesOf(chart)->isVisible());
    chart.addBar(QStringLiteral("1.2008"), 5, reports::kRed);
    EXPECT_FALSE(chart.showsNoData());
    EXPECT_TRUE(valuesOf(chart)->isVisible());
    EXPECT_EQ(valuesOf(chart)->titleText(), QStringLiteral("км"));
    chart.clear();
    EXPECT_TRUE(chart.showsNoData());
}

// Each colour has its own set, and each set has an entry for every bar, zero where the bar is of
// another colour. Stacking then gives the right heights: red holds 5, 0, 9 and blue 0, 7, 0.
TEST(BarChart, EachColourKeepsItsBars)
{
    reports::BarChart chart;
    chart.addBar(QStringLiteral("a"), 5, reports::kRed);
    chart.addBar(QStringLiteral("b"), 7, 0xFF0000);
    chart.addBar(QStringLiteral("c"), 9, reports::kRed);

    QStackedBarSeries* series = seriesOf(chart);
    ASSERT_EQ(series->count(), 2);
    QBarSet* red = series->barSets().at(0);
    QBarSet* blue = series->barSets().at(1);
    EXPECT_EQ(red->color(), QColor(255, 0, 0));
    EXPECT_EQ(blue->color(), QColor(0, 0, 255));
    ASSERT_EQ(red->count(), 3);
    ASSERT_EQ(blue->count(), 3);
    EXPECT_EQ(red->at(0) + blue->at(0), 5);
    EXPECT_EQ(blue->at(0), 0);
    EXPECT_EQ(blue->at(1), 7);
    EXPECT_EQ(red->at(1), 0);
    EXPECT_EQ(red->at(2), 9);
}

TEST(BarChart, ClearRemovesEveryBar)
{
    reports::BarChart chart;
    chart.setCaption(QStringLiteral("Пробег"));
    chart.addBar(QStringLiteral("1.2008"), 50, reports::kRed);
    chart.addBar(QStringLiteral("2.2008"), 60, 0x00FF00);
    chart.clear();
    EXPECT_TRUE(chart.bars().empty());
    // The sets themselves are gone, not just emptied.
    EXPECT_EQ(seriesOf(chart)->count(), 0);
    EXPECT_TRUE(categoriesOf(chart)->categories().isEmpty());
    EXPECT_EQ(chart.caption(), QStringLiteral("Пробег")); // the caption stays
    chart.addBar(QStringLiteral("3.2008"), 10, reports::kRed);
    EXPECT_EQ(categoriesOf(chart)->categories(), QStringList {QStringLiteral("3.2008")});
    // The new set starts at the first category: no zeros are left in front of it from the two bars
    // cleared.
    EXPECT_EQ(seriesOf(chart)->barSets().first()->count(), 1);
}

// One label lies flat and 24 stand upright. The test fixes only these two ends, not the number of
// bars at which the angle changes.
TEST(BarChart, ManyMonthsStandUpright)
{
    reports::BarChart chart;
    chart.addBar(QStringLiteral("1.2008"), 1, reports::kRed);
    EXPECT_EQ(categoriesOf(chart)->labelsAngle(), 0);
    for (int month = 2; month <= 24; ++month)
        chart.addBar(QStringLiteral("%1.2008").arg(month), month, reports::kRed);
    EXPECT_EQ(categoriesOf(chart)->labelsAngle(), -90);
}

TEST(BarChart, ValueAxisStepsByWholeNumbers)
{
    // Labels are printed as integers: a fractional step would repeat the same label.
    const std::vector<std::vector<int>> cases {{}, {0}, {1}, {3, 7}, {9344, 13868, 608}, {-40, 250}, {1234567}};
    for (const auto& values : cases) {
        reports::BarChart chart;
        // Both limits start at zero, so the axis has to include zero even when all values lie on
        // one side: for 3 and 7 its minimum may not be above 0.
        int low = 0;
        int high = 0;
        for (int value : values) {
            chart.addBar(QStringLiteral("1.2008"), value, reports::kRed);
            low = std::min(low, value);
            high = std::max(high, value);
        }
        const QValueAxis* axis = valuesOf(chart);
        const double step = axis->tickInterval();
        SCOPED_TRACE(values.size());
        EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
        EXPECT_GE(step, 1.0);
        EXPECT_EQ(step, std::floor(step));
        EXPECT_LE(axis->min(), low);
        EXPECT_GE(axis->max(), high);
        // Without values, or with a single zero, the data has no extent, yet the axis needs a
        // range above zero.
        EXPECT_GT(axis->max(), axis->min());
        // At most nine steps, so at most ten labels. For -40 and 250, an axis from -50 to 250 in
        // steps of 50 would have six.
        EXPECT_LE((axis->max() - axis->min()) / step, 9.0);
    }
}

TEST(BarChart, HoverShowsLabelAndValue)
{
    reports::BarChart chart;
    chart.resize(400, 300);
    // QToolTip::text() is empty unless a tip is visible, so the chart is shown first.
    chart.show();
    chart.addBar(QStringLiteral("3.2008"), 1234, reports::kRed);
    QStackedBarSeries* series = seriesOf(chart);
    // Emitting the signal by hand stands in for the mouse. The index 0 selects the bar, and the
    // tip prints its value without grouping.
    Q_EMIT series->hovered(true, 0, series->barSets().first());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("3.2008: 1234"));
    Q_EMIT series->hovered(false, 0, series->barSets().first());
}

TEST(BarChart, DrawsRedBars)
{
    reports::BarChart chart;
    chart.resize(400, 300);
    chart.addBar(QStringLiteral("3.2008"), 100, reports::kRed);
    chart.addBar(QStringLiteral("4.2008"), 80, reports::kRed);
    QImage image(chart.size(), QImage::Format_ARGB32);
    // White has a high green and blue part, so pixels the chart leaves unpainted are not counted
    // as red.
    image.fill(Qt::white);
    chart.render(&image);
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits leave some room around pure red for blended edges, while white, grey and
            // black fall outside.
            red += c.red() > 200 && c.green() < 40 && c.blue() < 40 ? 1 : 0;
        }
    }
    // The image has 120 000 pixels, so this asks for less than two percent of it.
    EXPECT_GT(red, 2000); // two bars of solid red
}

TEST(BarChart, FollowsThePaletteOfTheWindow)
{
    struct Case
    {
        const char* name;
        QColor base;
        QColor text;
    };
    const Case cases[] = {
        {"dark", QColor(0x20, 0x22, 0x25), QColor(0xE8, 0xE8, 0xE8)},
        {"light", QColor(Qt::white), QColor(Qt::black)},
        {"tinted", QColor(0xFF, 0xF8, 0xE0), QColor(0x30, 0x20, 0x10)},
    };
    // One chart goes through all the palettes, so every colour set by the previous case has to be
    // replaced.
    reports::BarChart chart;
    chart.resize(400, 300);
    chart.setCaption(QStringLiteral("Расходы"));
    chart.addBar(QStringLiteral("3.2008"), 100, reports::kRed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPalette palette = chart.palette();
        palette.setColor(QPalette::Base, c.base);
        palette.setColor(QPalette::Text, c.text);
        chart.setPalette(palette); // as a new application style or palette reaches the widget
        const QChart* inner = chart.chartView()->chart();
        EXPECT_EQ(inner->backgroundBrush().color(), c.base);
        EXPECT_EQ(inner->titleBrush().color(), c.text);
        for (const QAbstractAxis* axis : inner->axes())
            EXPECT_EQ(axis->labelsBrush().color(), c.text);
        // What is drawn: the chart's ground is the palette's, edge to edge.
        QImage image(chart.size(), QImage::Format_ARGB32);
        // Magenta is in none of the palettes, so a corner left unpainted would show. The points
        // checked lie two pixels in from each corner of the 400 by 300 image.
        image.fill(Qt::magenta);
        chart.render(&image);
        for (const QPoint at : {QPoint(2, 2), QPoint(397, 2), QPoint(2, 297), QPoint(397, 297)})
            EXPECT_EQ(image.pixelColor(at).rgb(), c.base.rgb()) << at.x() << "," << at.y();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Widgets need a QApplication, so the runner is instantiated with that class.
    return testsupport::runTests<QApplication>(argc, argv);
}
