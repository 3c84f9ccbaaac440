#include "app/main_window.h"

#include "insights/insight_pages.h"
#include "reports/bar_chart.h"
#include "reports/chart_actions.h"
#include "reports/report_actions.h"
#include "reports/report_engine.h"
#include "reports/report_inputs.h"
#include "screens/header_picker.h"
#include "store/data_module.h"
#include "store/program_state.h"

#include <QAction>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>

// The reports group: the summary report page (actReportMain) with its job picker (btnWork), the
// refresh (actRefresh, F5, BitBtn10) and the printed report (btnPrint).

namespace app {

void MainWindow::connectReports()
{
    connectAction(actReportMain, [this] { actReportMainExecute(); });
    workPicker
        = new screens::HeaderPicker(edtWork, btnWork, centralWidget(), QStringLiteral("cbxWork"), centralWidget());
    workPicker->setList(&m_data->qryWork);
    workPicker->setValue(&m_state.selectedJob);
    workPicker->setErrorReporter([this](const std::exception& error) { reportModuleError(error); });
    btnWork->setEnabled(true);

    repMain = std::make_unique<reports::ReportEngine>();
    connectAction(actRefresh, [this] { actRefreshClick(); });
    connectButton(btnPrint, [this] { btnPrintClick(); });
}

void MainWindow::actReportMainExecute()
{
    showPage(scrReport, pgReportMain, QStringLiteral("Отчеты - Основной"));
}

void MainWindow::actRefreshClick()
{
    SetDateFilter();
    m_data->qryTemp.close();
    memReport->clear();
    reports::ChartHandlers charts;
    charts.actDiagramMainExecute = [this] { actDiagramMainExecute(); };
    charts.actDiagramFuelExecute = [this] { actDiagramFuelExecute(); };
    charts.actDiagramRunExecute = [this] { actDiagramRunExecute(); };
    reports::ReportSink sink;
    sink.reportLine = [this](const QString& line) { memReport->appendPlainText(line); };
    sink.logLine = [this](const QString& line) { log(line); };
    // The report is read from its first line, also when the refresh stops half-way.
    struct ShowFromTop
    {
        QPlainTextEdit* text;
        ~ShowFromTop() { text->moveCursor(QTextCursor::Start); }
    } showFromTop {memReport};
    // An insight page shown is computed after the report and reads further columns of its
    // tables: named first, they come in the same pass over each file. The pages out of sight
    // read theirs when they are shown; the maintenance page reads none beyond the report's.
    if (insightPageShown())
        insights::PreparePagesAhead(m_data->connODBC);
    reports::RefreshReport(m_data->qryTemp, m_data->qryWork, reports::ReportInputFromState(m_state), sink,
        activePageCaption(), barMain, charts);
    refreshInsightPages();
}

void MainWindow::btnPrintClick()
{
    // The values are read when the engine asks for them, as the window shows them then.
    repMain->onGetValue = [this](const QString& name, QVariant& value) {
        const reports::ReportHeaderValues values {
            edtDateBegin->date(), edtDateEnd->date(), edtTrans->text(), memReport->toPlainText()};
        reports::repMainGetValue(values, name, value);
    };
    reports::btnPrintClick(*repMain, m_state.resourceFolder, this);
}

} // namespace app
