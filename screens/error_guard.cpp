/*
 * Runs the work and folds its outcome into one boolean; a failure's message goes to the reporter
 * or, when that is empty, to Qt's warning log.
 */
#include "screens/error_guard.h"

#include "db/query/query.h"
#include "system/error_guard.h"

#include <QDebug>

namespace screens {

bool runGuarded(const ErrorReporter& report, const std::function<void()>& work)
{
    const rulmo::GuardOutcome outcome = rulmo::runGuarded<db::Abort>(work);
    if (outcome.failed()) {
        if (report)
            report(rulmo::Error(outcome.message));
        else
            qWarning("%s", qUtf8Printable(outcome.message));
    }
    return outcome.completed();
}

} // namespace screens
