#pragma once
// rulmo-data's failures, whichever command meets them: the message on standard error and the
// exit code.

#include <QString>

class QTextStream;

namespace rulmo {
class Error;
}

namespace data_cli {

// A wrong command line: the message for standard error, exit code 2.
struct UsageError
{
    QString message;
};

// Writes the usage error with a pointer to --help; returns 2.
int ReportUsageError(const UsageError& error, QTextStream& err);

// Flushes what was written so far and writes the error of the data or the files; returns 1.
int ReportDataError(const rulmo::Error& error, QTextStream& out, QTextStream& err);

} // namespace data_cli
