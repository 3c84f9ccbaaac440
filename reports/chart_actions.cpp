/*
 * Draws one of the monthly charts on the bar chart and redraws the one on view. The caption is the
 * only state the two functions share: DrawChart writes it, and RedrawShownChart compares it with
 * ChartCaption to pick the handler to run.
 */
#include "reports/chart_actions.h"

#include "db/query/query.h"
#include "reports/bar_chart.h"

namespace reports {

void DrawChart(ChartKind kind, BarChart& barMain, db::Query& qryTemp, const ChartInput& input,
    const std::function<void()>& repaintNotebook)
{
    barMain.setCaption(ChartCaption(kind));
    barMain.setValueTitle(ChartUnit(kind));
    if (kind == ChartKind::Mileage && repaintNotebook)
        repaintNotebook();
    // Computed in full before clear(), so that an exception from a statement skips the clearing.
    const std::vector<ChartBar> bars = ComputeChartBars(kind, qryTemp, input);
    barMain.clear();
    // Expenses and fuel arrive latest month first, mileage earliest first, and the chart keeps
    // that order.
    for (const ChartBar& bar : bars)
        barMain.addBar(bar.label, bar.value, bar.color);
}

void RedrawShownChart(const QString& activePageCaption, const BarChart& barMain, const ChartHandlers& handlers)
{
    if (activePageCaption != QStringLiteral("Графики"))
        return;
    // Each handler sets the caption to its own name, so at most one test holds after the first.
    if (barMain.caption() == ChartCaption(ChartKind::Expense) && handlers.actDiagramMainExecute)
        handlers.actDiagramMainExecute();
    if (barMain.caption() == ChartCaption(ChartKind::Fuel) && handlers.actDiagramFuelExecute)
        handlers.actDiagramFuelExecute();
    if (barMain.caption() == ChartCaption(ChartKind::Mileage) && handlers.actDiagramRunExecute)
        handlers.actDiagramRunExecute();
}

} // namespace reports
