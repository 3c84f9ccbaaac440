// rulmo-report: prints the summary report or a chart of a rulmo program folder, a page, the due
// dates or the reminder. Qt Core only, so that a report starts as fast as the pass it makes; the
// printed report (--pdf) needs the printing engine and is written by rulmo-report-pdf, which this
// program becomes for it.

#include "report_cli.h"

#include "system/command_line.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

// The printing program: beside this one (the build and the program folder) or in the installed
// program's libexec folder.
QString printingProgram()
{
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString& candidate :
        {here.filePath(QStringLiteral("rulmo-report-pdf")), here.filePath(QStringLiteral("../libexec/rulmo/rulmo-report-pdf"))}) {
        if (QFileInfo(candidate).isExecutable())
            return QDir::cleanPath(candidate);
    }
    return {};
}

// Runs the same command line as the printing program; returns only when it could not.
int becomePrintingProgram(int argc, char** argv, QTextStream& err)
{
    const QString program = printingProgram();
    if (program.isEmpty()) {
        err << "rulmo-report: печатный отчёт не записать: нет программы rulmo-report-pdf рядом с rulmo-report\n";
        return 1;
    }
    const QByteArray path = QFile::encodeName(program);
    std::vector<char*> arguments {const_cast<char*>(path.constData())};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    arguments.push_back(nullptr);
    ::execv(path.constData(), arguments.data());
    err << "rulmo-report: не удалось запустить " << program << ": " << QString::fromLocal8Bit(std::strerror(errno))
        << "\n";
    return 1;
}

} // namespace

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
    QCoreApplication application(argc, argv);
    if (pdf)
        return becomePrintingProgram(argc, argv, err);
    return reports_cli::RunReportCli(arguments, out, err);
}
