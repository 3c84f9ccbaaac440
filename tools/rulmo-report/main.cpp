// rulmo-report: prints the summary report or a chart of a rulmo program folder, or writes its
// printed report as PDF.

#include "report_cli.h"

#include "system/command_line.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QStringList arguments;
    bool pdf = false;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
        pdf = pdf || arguments.back() == QLatin1String("--pdf");
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (const auto option = rulmo::sys::standardOption(argc, argv); option != rulmo::sys::StandardOption::None)
        return rulmo::sys::answerStandardOption(option, "rulmo-report", reports_cli::UsageText());
    // The printed report needs fonts, and so a GUI application; without a display it draws offscreen.
    std::unique_ptr<QCoreApplication> application;
    if (pdf) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
            && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    return reports_cli::RunReportCli(arguments, out, err);
}
