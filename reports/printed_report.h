#pragma once
// What the printed report asks the program for: its template and the window's values. Qt Core
// only, so that the command line computes them without the printing engine.

#include <QDate>
#include <QString>
#include <QVariant>

namespace reports {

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

} // namespace reports
