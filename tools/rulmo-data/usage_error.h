#pragma once
// rulmo-data's failures, whichever command meets them: the message on standard error and the
// exit code.

#include <QString>
#include <QStringList>

#include <functional>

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

// Runs a command's work: 0 with its output flushed, or the usage or data error reported as above.
int RunReportingErrors(const std::function<void()>& work, QTextStream& out, QTextStream& err);

// The value after the option at `index` (which moves on to it); a UsageError when there is none.
QString OptionValue(const QStringList& arguments, qsizetype& index);

} // namespace data_cli
