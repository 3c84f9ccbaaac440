#pragma once
// rulmo-data ... export: a screen's rows, or every screen's, as CSV files.

#include "usage_error.h"

#include <QStringList>

class QTextStream;

namespace store {
class DataModule;
}

namespace data_cli {

// The usage lines of the subcommand.
QString ExportUsage();

// Checks `arguments` (those after "export") before the data is opened. Throws UsageError.
void CheckExportArguments(const QStringList& arguments);

// Writes the file, or the folder's files, and names each on `out`, one a line. Throws what the
// export throws.
void RunExport(store::DataModule& data, const QStringList& arguments, QTextStream& out);

} // namespace data_cli
