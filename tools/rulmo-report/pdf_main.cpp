// rulmo-report-pdf: rulmo-report with the printed report (--pdf), which needs fonts and so a GUI
// application; without a display it draws offscreen. rulmo-report runs it for --pdf.

#include "report_cli.h"

#include "reports/report_actions.h"
#include "system/command_line.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (const auto option = rulmo::sys::standardOption(argc, argv); option != rulmo::sys::StandardOption::None)
        return rulmo::sys::answerStandardOption(option, "rulmo-report", reports_cli::UsageText());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return reports_cli::RunReportCli(arguments, out, err, reports::WriteReportPdf);
}
