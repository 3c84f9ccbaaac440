#include "app/main_window.h"

#include "reports/bar_chart.h"
#include "reports/chart_actions.h"
#include "reports/report_inputs.h"
#include "store/data_module.h"

#include <QAction>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

// The charts group: the monthly bar charts of expenses, fuel and mileage (actDiagramMain,
// actDiagramFuel, actDiagramRun) on the chart page.

namespace app {

void MainWindow::connectCharts()
{
    connectAction(actDiagramMain, [this] { actDiagramMainExecute(); });
    connectAction(actDiagramFuel, [this] { actDiagramFuelExecute(); });
    connectAction(actDiagramRun, [this] { actDiagramRunExecute(); });
}

void MainWindow::drawChart(reports::ChartKind kind)
{
    // The chart is made when the first one is drawn: a window that shows none spends nothing on it.
    if (barMain == nullptr) {
        barMain = new reports::BarChart(pgDiagramMain);
        barMain->setObjectName(QStringLiteral("barMain"));
        barMain->setCaption(QStringLiteral("Расходы"));
        layDiagram->addWidget(barMain);
    }
    showPage(scrDiagram, pgDiagramMain, reports::ChartHeader(kind));
    reports::DrawChart(
        kind, *barMain, m_data->qryTemp, reports::ChartInputFromState(m_state), [this] { ntbMain->repaint(); });
}

void MainWindow::actDiagramMainExecute()
{
    drawChart(reports::ChartKind::Expense);
}

void MainWindow::actDiagramFuelExecute()
{
    drawChart(reports::ChartKind::Fuel);
}

void MainWindow::actDiagramRunExecute()
{
    drawChart(reports::ChartKind::Mileage);
}

} // namespace app
