#pragma once
// The one guard where Qt or SQLite calls into the program: whatever the program's code throws
// stops here and comes back as the text the user reads, so no exception unwinds through a frame
// that is not ours.

#include <QString>

#include <utility>

namespace rulmo {

// How a guarded call ended.
struct GuardOutcome
{
    enum class Ending {
        Completed,
        Abandoned, // stopped on purpose by the caller's silent exception; nothing to say
        Failed, // an error; `message` says what failed
        OutOfMemory, // also with a message; SQLite has a code of its own for it
    };
    Ending ending = Ending::Completed;
    QString message;

    bool completed() const { return ending == Ending::Completed; }
    bool failed() const { return ending == Ending::Failed || ending == Ending::OutOfMemory; }
};

// The text shown for an exception that is none of the program's own nor a standard one.
QString unknownErrorText();
// The text shown when memory ran out.
QString outOfMemoryText();

// What the exception being handled means to the user; only called inside a catch block.
GuardOutcome failureOfCurrentException() noexcept;

// Stands for "no exception ends a call silently".
struct NothingSilent
{
};

// Runs `work`; an exception of type `Silent` (a silent abandon, such as db::Abort) ends it as
// Abandoned, any other as Failed or OutOfMemory.
template <typename Silent = NothingSilent, typename Work> GuardOutcome runGuarded(Work&& work) noexcept
{
    try {
        std::forward<Work>(work)();
        return {};
    } catch (const Silent&) {
        return {GuardOutcome::Ending::Abandoned, {}};
    } catch (...) {
        return failureOfCurrentException();
    }
}

} // namespace rulmo
