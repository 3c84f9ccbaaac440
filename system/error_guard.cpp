/*
 * Sorts the exception being handled into a failed outcome with a text for the user; it is the last
 * step of runGuarded's catch-all branch.
 */
#include "system/error_guard.h"

#include "system/error.h"

#include <exception>
#include <new>

namespace rulmo {

QString unknownErrorText()
{
    return QStringLiteral("Неизвестная ошибка");
}

QString outOfMemoryText()
{
    return QStringLiteral("Недостаточно памяти");
}

GuardOutcome failureOfCurrentException() noexcept
{
    using Ending = GuardOutcome::Ending;
    // Rethrown once here, so that every guard sorts exceptions the same way.
    try {
        throw;
    } catch (const Error& error) {
        return {Ending::Failed, error.message()};
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is itself a std::exception, so it must be caught before that handler to
        // keep its own ending.
        return {Ending::OutOfMemory, outOfMemoryText()};
    } catch (const std::exception& error) {
        return {Ending::Failed, QString::fromUtf8(error.what())};
    } catch (...) {
        return {Ending::Failed, unknownErrorText()};
    }
}

} // namespace rulmo
