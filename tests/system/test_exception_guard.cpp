// The one guard where Qt and SQLite call into the program: each kind of exception ends the call
// with one outcome and the text the user reads, an unknown one in Russian; a caller's silent
// abandon says nothing.

#include "system/error.h"
#include "system/error_guard.h"
#include "tests/support/print_qt.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

using Ending = rulmo::GuardOutcome::Ending;

// Derives from nothing, so a guard that is not told of this type can only take it as an unknown
// exception.
struct Abandon
{
};

struct GuardCase
{
    const char* what;
    std::function<void()> work;
    Ending ending;
    QString message;
};

TEST(ExceptionGuard, EachKindOfExceptionEndsTheCallWithItsOutcomeAndText)
{
    // std::bad_alloc is a std::exception too, so its row shows that the guard tells it apart from
    // the general case; the int 42 is no exception class and has no text of its own to pass on.
    const GuardCase cases[] = {
        {"nothing thrown", [] {}, Ending::Completed, {}},
        {"an error of ours", [] { throw rulmo::FileError(QStringLiteral("Файл a.dbf поврежден")); }, Ending::Failed,
            QStringLiteral("Файл a.dbf поврежден")},
        {"a conversion error", [] { throw rulmo::ConversionError(QStringLiteral("Поле DATE1: «31.02»")); },
            Ending::Failed, QStringLiteral("Поле DATE1: «31.02»")},
        {"memory ran out", [] { throw std::bad_alloc(); }, Ending::OutOfMemory, QStringLiteral("Недостаточно памяти")},
        {"a standard exception", [] { throw std::out_of_range("index"); }, Ending::Failed, QStringLiteral("index")},
        {"an unknown exception", [] { throw 42; }, Ending::Failed, QStringLiteral("Неизвестная ошибка")},
        {"the caller's silent abandon", [] { throw Abandon {}; }, Ending::Abandoned, {}},
    };
    for (const GuardCase& c : cases) {
        const rulmo::GuardOutcome outcome = rulmo::runGuarded<Abandon>(c.work);
        EXPECT_EQ(outcome.ending, c.ending) << c.what;
        EXPECT_EQ(outcome.message, c.message) << c.what;
        EXPECT_EQ(outcome.completed(), c.ending == Ending::Completed) << c.what;
        // Running out of memory counts as a failure as well, while an abandon is neither completed
        // nor failed: for it this check and the one above both expect false.
        EXPECT_EQ(outcome.failed(), c.ending == Ending::Failed || c.ending == Ending::OutOfMemory) << c.what;
    }
}

TEST(ExceptionGuard, WithoutASilentTypeAnAbandonIsAnUnknownError)
{
    // The same throw as in the table's last row, but no type is named as template argument, so it
    // ends as Failed with a text instead of Abandoned without one.
    const rulmo::GuardOutcome outcome = rulmo::runGuarded([] { throw Abandon {}; });
    EXPECT_EQ(outcome.ending, Ending::Failed);
    EXPECT_EQ(outcome.message, rulmo::unknownErrorText());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
