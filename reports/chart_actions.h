#pragma once
// What the window's chart handlers do after their page switch: draw a chart on the bar chart, and
// redraw the chart that is shown.

#include "reports/charts.h"
#include "reports/summary_report.h"

#include <functional>

namespace db {
class Query;
}

namespace reports {

class BarChart;

// The body of actDiagramMainExecute, actDiagramFuelExecute and actDiagramRunExecute after the
// window has opened the charts group and page and set its header: sets the chart's caption,
// (mileage) calls `repaintNotebook`, runs the statements, then replaces the bars. A failing
// statement leaves the old bars.
void DrawChart(ChartKind kind, BarChart& barMain, db::Query& qryTemp, const ChartInput& input,
    const std::function<void()>& repaintNotebook = {});

// The window's three chart handlers, called with no sender.
struct ChartHandlers
{
    std::function<void()> actDiagramMainExecute;
    std::function<void()> actDiagramFuelExecute;
    std::function<void()> actDiagramRunExecute;
};

// On the charts page ("Графики"), runs the handler of each chart whose caption the chart shows,
// testing "Расходы", "Топливо" and "Пробег" one after the other; on any other page nothing.
void RedrawShownChart(const QString& activePageCaption, const BarChart& barMain, const ChartHandlers& handlers);

} // namespace reports
