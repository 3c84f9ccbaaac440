#pragma once
// rulmo-data ... export: a screen's rows, or every screen's, as CSV files.

#include <QStringList>

class QTextStream;

namespace store {
class DataModule;
}

namespace data_cli {

// A wrong command line: the message for standard error, exit code 2.
struct UsageError
{
    QString message;
};

// The usage lines of the subcommand.
QString ExportUsage();

// Checks `arguments` (those after "export") before the data is opened. Throws UsageError.
void CheckExportArguments(const QStringList& arguments);

// Writes the file, or the folder's files, and names each on `out`, one a line. Throws what the
// export throws.
void RunExport(store::DataModule& data, const QStringList& arguments, QTextStream& out);

} // namespace data_cli
