#include "screens/error_guard.h"

#include "db/query.h"

#include <QDebug>

#include <stdexcept>

namespace screens {

bool runGuarded(const ErrorReporter& report, const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const db::Abort&) {
        return false;
    } catch (const std::exception& e) {
        if (report)
            report(e);
        else
            qWarning("%s", e.what());
    } catch (...) {
        const std::runtime_error unknown("Неизвестная ошибка");
        if (report)
            report(unknown);
        else
            qWarning("%s", unknown.what());
    }
    return false;
}

} // namespace screens
