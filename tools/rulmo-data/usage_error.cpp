/*
 * Writes a failure to the error stream and returns the exit code for main.
 */
#include "usage_error.h"

#include "system/error.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace data_cli {

int ReportUsageError(const UsageError& error, QTextStream& err)
{
    err << u"rulmo-data: "_s << error.message << u"\n"_s << u"Подробнее: rulmo-data --help\n"_s;
    err.flush();
    return 2;
}

int ReportDataError(const rulmo::Error& error, QTextStream& out, QTextStream& err)
{
    // Output already produced goes out first, so on a terminal the message follows it.
    out.flush();
    err << u"rulmo-data: "_s << error.message() << u"\n"_s;
    err.flush();
    return 1;
}

} // namespace data_cli
