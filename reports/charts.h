#pragma once
// The three monthly charts (expenses, fuel, mileage) computed as bars from the data source:
// one bar per calendar month of the period that has rows, in the order the chart shows them.

#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

namespace db {
class Query;
}

namespace reports {

enum class ChartKind { Expense, Fuel, Mileage };

struct ChartBar
{
    QString label; // month and year: "3.2008"
    std::int64_t value = 0; // a total beyond 2^31 roubles is carried whole
    std::uint32_t color = 255; // 0x00BBGGRR: pure red
};

struct ChartInput
{
    QDate periodStart;
    QDate periodEnd;
    QString vehicleCondition;
};

// "Расходы", "Топливо", "Пробег": the chart's caption, by which a refresh knows what is shown.
QString ChartCaption(ChartKind kind);
// "руб" or "км": the unit of the chart's values, the title of its value axis.
QString ChartUnit(ChartKind kind);
// "Графики - Расходы" and so on: the page title.
QString ChartHeader(ChartKind kind);

// The statements, as lines. The mileage chart also runs EarlierReadingsStatement (vehicle_mileage.h)
// for where each vehicle stood at the period start.
QStringList ChartStatement(ChartKind kind, const ChartInput& input);

// "3.2008" for a date key of March 2008.
QString MonthLabel(int dateKey);

// Runs the chart's statements on `qryTemp` and builds the bars: expenses and fuel from the latest
// month back, mileage from the earliest month on, each reading counting its rise over the previous
// reading of its own vehicle. No row: no bar. `qryTemp` is closed afterwards.
std::vector<ChartBar> ComputeChartBars(ChartKind kind, db::Query& qryTemp, const ChartInput& input);

} // namespace reports
