#pragma once
// rulmo-data's import of other trackers' exports: Fuelio, Fuelly, Drivvo, Spritmonitor, LubeLogger
// and aCar files (or a zip of them) into the base of a program folder, all in one transaction.

#include <QStringList>

class QTextStream;

namespace data_cli {

// Runs `import-app FILE... [--vehicle NAME] [--dry-run]` on `programFolder`; `arguments` starts
// after "import-app". Prints the plan per file, then what was written. Returns 0 written (or
// planned, with --dry-run), 1 nothing written (a line that cannot be read, an unknown file, an
// error of the data; the message on `err` names file and line), 2 a wrong command line.
int RunImportAppCommand(const QString& programFolder, const QStringList& arguments, QTextStream& out, QTextStream& err);

QString ImportAppUsageText();
QString ImportAppHelpText();

} // namespace data_cli
