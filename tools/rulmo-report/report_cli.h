#pragma once
// rulmo-report: the summary report, a chart's bars or the printed report of a program folder,
// computed by the same code as the window, for scripts and for checking.

#include <QStringList>

class QTextStream;

namespace reports_cli {

// Runs the command line `arguments` (without the program name). Returns the exit code:
// 0 done, 1 an error of the data or the files (message on `err`), 2 a wrong command line.
int RunReportCli(const QStringList& arguments, QTextStream& out, QTextStream& err);

QString UsageText();

} // namespace reports_cli
