#pragma once
// rulmo-data's import command: loads fill-ups, odometer readings or purchases from a CSV file
// into the base of a program folder, through the same code as the window's import dialog.

#include <QStringList>

class QTextStream;

namespace data_cli {

// Runs `import KIND FILE [options]` on the program folder `programFolder`; `arguments` starts
// after "import". Returns the exit code: 0 written, 1 a refused row or an error of the data or
// the files (nothing written; message on `err`), 2 a wrong command line.
int RunImportCommand(const QString& programFolder, const QStringList& arguments, QTextStream& out, QTextStream& err);

QString ImportUsageText();

} // namespace data_cli
