#pragma once
// rulmo-report: the summary report, a chart's bars or the printed report of a program folder,
// computed by the same code as the window, for scripts and for checking.

#include "reports/printed_report.h"

#include <QStringList>

#include <functional>

class QTextStream;

namespace reports_cli {

// Writes the printed report of a program folder's resources as PDF: the printing engine, which
// needs a GUI application, is given by the program that has one.
using PdfWriter = std::function<void(
    const QString& programFolder, const reports::ReportHeaderValues& values, const QString& path)>;

// Runs the command line `arguments` (without the program name). Returns the exit code:
// 0 done, 1 an error of the data or the files (message on `err`), 2 a wrong command line.
// Without `writePdf`, --pdf is an error of the program (the report is printed all the same).
int RunReportCli(const QStringList& arguments, QTextStream& out, QTextStream& err, const PdfWriter& writePdf = {});

QString UsageText();

} // namespace reports_cli
