#pragma once
// The report's refresh, the report page's print button and the values the printed report asks the
// program for.

#include "reports/chart_actions.h"
#include "reports/summary_report.h"

#include <QDate>
#include <QString>
#include <QVariant>

class QWidget;

namespace reports {

class ReportEngine;

// What the printed report shows of the window, read when the engine asks.
struct ReportHeaderValues
{
    QDate dateBegin; // the period fields
    QDate dateEnd;
    QString trans; // the vehicle field's text
    QString reportText; // the report area's whole text
};

// The template beside the program: folder + "/reports/main.frf".
QString MainTemplatePath(const QString& programFolder);

// Answers "DateBegin", "DateEnd" (short date format), "Trans" and "lblRun", compared exactly;
// the value of any other name is left as it is.
void repMainGetValue(const ReportHeaderValues& values, const QString& name, QVariant& value);

// Loads the template afresh into `repMain` (a missing or unreadable one throws rulmo::FileError
// and no preview opens), prepares the report and shows it in the preview window.
void btnPrintClick(ReportEngine& repMain, const QString& programFolder, QWidget* parent);

// The refresh after the window has applied its filters: the report into `sink`, the chart shown
// redrawn (`barMain` is null while no chart was drawn yet), and `qryTemp` closed with its text
// cleared.
void RefreshReport(db::Query& qryTemp, db::Query& qryWork, const ReportInput& input, const ReportSink& sink,
    const QString& activePageCaption, const BarChart* barMain, const ChartHandlers& handlers);

} // namespace reports
