/*
 * Joins the report computation, the chart and the print engine into the window's actions; both
 * printing paths load the template anew and prepare it before they show or export it.
 */
#include "reports/report_actions.h"

#include "db/query/query.h"
#include "reports/report_engine.h"
#include "reports/report_preview.h"

namespace reports {

void RefreshReport(db::Query& qryTemp, db::Query& qryWork, const ReportInput& input, const ReportSink& sink,
    const QString& activePageCaption, const BarChart* barMain, const ChartHandlers& handlers)
{
    ComputeSummaryReport(qryTemp, qryWork, input, sink);
    if (barMain != nullptr)
        RedrawShownChart(activePageCaption, *barMain, handlers);
    qryTemp.close();
    qryTemp.sql().clear();
}

void btnPrintClick(ReportEngine& repMain, const QString& programFolder, QWidget* parent)
{
    repMain.loadFromFile(MainTemplatePath(programFolder));
    ReportPreview preview(repMain, repMain.prepareReport(), parent);
    preview.exec();
}

void WriteReportPdf(const QString& programFolder, const ReportHeaderValues& values, const QString& path)
{
    ReportEngine repMain;
    repMain.loadFromFile(MainTemplatePath(programFolder));
    // Must be set before prepareReport(), which asks for the values. The handler holds `values` by
    // reference and is done before this function returns.
    repMain.onGetValue = [&values](const QString& name, QVariant& value) { repMainGetValue(values, name, value); };
    repMain.prepareReport().exportPdf(path);
}

} // namespace reports
