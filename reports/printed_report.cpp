/*
 * Builds the template's path under the program folder and answers the engine's questions about
 * named values from a plain struct of the window's contents.
 */
#include "reports/printed_report.h"

#include "system/program_paths.h"
#include "system/regional.h"

namespace reports {

QString MainTemplatePath(const QString& programFolder)
{
    return rulmo::sys::joinPath(
        rulmo::sys::joinPath(programFolder, QStringLiteral("reports")), QStringLiteral("main.frf"));
}

void repMainGetValue(const ReportHeaderValues& values, const QString& name, QVariant& value)
{
    // An unmatched name falls through, so the DATE and TIME that prepareReport() fills in
    // beforehand survive.
    if (name == QLatin1String("DateBegin"))
        value = rulmo::sys::formatShortDate(values.dateBegin);
    if (name == QLatin1String("DateEnd"))
        value = rulmo::sys::formatShortDate(values.dateEnd);
    if (name == QLatin1String("Trans"))
        value = values.trans;
    if (name == QLatin1String("lblRun"))
        value = values.reportText;
}

} // namespace reports
