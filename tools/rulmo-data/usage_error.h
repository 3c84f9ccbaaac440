#pragma once
// rulmo-data's wrong command lines, whichever command finds them.

#include <QString>

namespace data_cli {

// A wrong command line: the message for standard error, exit code 2.
struct UsageError
{
    QString message;
};

} // namespace data_cli
