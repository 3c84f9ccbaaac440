#pragma once
// rulmo-data's "backup" and "restore": the database of a program folder written into one archive,
// or put back from one, by the same code as the window's "Резервная копия…" and "Восстановить из
// копии…".

#include <QStringList>

class QTextStream;

namespace data_cli {

// Each returns the exit code: 0 done (the archive named on `out`), 1 an error of the data or the
// files (message on `err`; a restore that fails changes nothing).
int RunBackup(const QString& programFolder, const QString& archivePath, QTextStream& out, QTextStream& err);
int RunRestore(const QString& programFolder, const QString& archivePath, QTextStream& out, QTextStream& err);

// The command lines of the two commands, and what each does, for --help.
QString BackupUsage();
QString BackupHelp();

// Throws UsageError unless `arguments` (after the command) are one archive file.
void CheckBackupArguments(const QString& command, const QStringList& arguments);

} // namespace data_cli
