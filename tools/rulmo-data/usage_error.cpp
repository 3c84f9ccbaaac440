/*
 * Turns the exceptions of a command's work into messages and exit codes: 0, 1 for data, 2 for the
 * command line. Exceptions of other types pass through.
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
    // Output printed earlier then appears before the message when both streams share a terminal.
    out.flush();
    err << u"rulmo-data: "_s << error.message() << u"\n"_s;
    err.flush();
    return 1;
}

int RunReportingErrors(const std::function<void()>& work, QTextStream& out, QTextStream& err)
{
    try {
        work();
        out.flush();
        return 0;
    } catch (const UsageError& error) {
        return ReportUsageError(error, err);
    } catch (const rulmo::Error& error) {
        return ReportDataError(error, out, err);
    }
}

QString OptionValue(const QStringList& arguments, qsizetype& index)
{
    // With three arguments and index 2 this throws, leaving the index unmoved.
    if (index + 1 >= arguments.size())
        throw UsageError {u"у %1 нет значения"_s.arg(arguments[index])};
    return arguments[++index];
}

} // namespace data_cli
