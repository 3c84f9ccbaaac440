#pragma once
// rulmo-data: the data of a program folder in and out as files, by the same code as the window.

#include <QStringList>

class QTextStream;

namespace data_cli {

// Runs the command line `arguments` (without the program name). Returns the exit code:
// 0 done, 1 an error of the data or the files (message on `err`), 2 a wrong command line.
int RunDataCli(const QStringList& arguments, QTextStream& out, QTextStream& err);

QString UsageText();

} // namespace data_cli
