#include "reports/report_actions.h"

#include "db/query/query.h"
#include "reports/report_engine.h"
#include "reports/report_preview.h"
#include "system/program_paths.h"
#include "system/regional.h"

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

QString MainTemplatePath(const QString& programFolder)
{
    return rulmo::sys::joinPath(
        rulmo::sys::joinPath(programFolder, QStringLiteral("reports")), QStringLiteral("main.frf"));
}

void repMainGetValue(const ReportHeaderValues& values, const QString& name, QVariant& value)
{
    if (name == QLatin1String("DateBegin"))
        value = rulmo::sys::formatShortDate(values.dateBegin);
    if (name == QLatin1String("DateEnd"))
        value = rulmo::sys::formatShortDate(values.dateEnd);
    if (name == QLatin1String("Trans"))
        value = values.trans;
    if (name == QLatin1String("lblRun"))
        value = values.reportText;
}

void btnPrintClick(ReportEngine& repMain, const QString& programFolder, QWidget* parent)
{
    repMain.loadFromFile(MainTemplatePath(programFolder));
    ReportPreview preview(repMain, repMain.prepareReport(), parent);
    preview.exec();
}

} // namespace reports
