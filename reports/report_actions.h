#pragma once
// The report's refresh, the report page's print button and the printed report written as PDF.

#include "reports/chart_actions.h"
#include "reports/printed_report.h"
#include "reports/summary_report.h"

#include <QString>

class QWidget;

namespace reports {

class ReportEngine;

// Loads the template afresh into `repMain` (a missing or unreadable one throws rulmo::FileError
// and no preview opens), prepares the report and shows it in the preview window.
void btnPrintClick(ReportEngine& repMain, const QString& programFolder, QWidget* parent);

// The printed report of `values` with the template of `programFolder`, written as PDF to `path`
// (rulmo::FileError when the template or the file cannot be read or written).
void WriteReportPdf(const QString& programFolder, const ReportHeaderValues& values, const QString& path);

// The refresh after the window has applied its filters: the report into `sink`, the chart shown
// redrawn (`barMain` is null while no chart was drawn yet), and `qryTemp` closed with its text
// cleared.
void RefreshReport(db::Query& qryTemp, db::Query& qryWork, const ReportInput& input, const ReportSink& sink,
    const QString& activePageCaption, const BarChart* barMain, const ChartHandlers& handlers);

} // namespace reports
