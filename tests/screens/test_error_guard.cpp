// The guard of the screens' handlers: whatever a handler throws stops at it and is reported
// once, an unknown exception in Russian; an abandoned record rule is reported nowhere.

#include "db/query/query.h"
#include "screens/error_guard.h"
#include "system/error.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

struct GuardCase
{
    const char* what;
    std::function<void()> work;
    bool completes;
    QStringList reported;
};

TEST(ErrorGuard, StopsEveryExceptionAndReportsItOnce)
{
    const GuardCase cases[] = {
        {"nothing thrown", [] {}, true, {}},
        {"an error of ours", [] { throw rulmo::FileError(QStringLiteral("Файл a.dbf поврежден")); }, false,
            {QStringLiteral("Файл a.dbf поврежден")}},
        {"a standard exception", [] { throw std::out_of_range("index"); }, false, {QStringLiteral("index")}},
        {"memory ran out", [] { throw std::bad_alloc(); }, false, {QStringLiteral("Недостаточно памяти")}},
        {"an unknown exception", [] { throw 42; }, false, {QStringLiteral("Неизвестная ошибка")}},
        {"an abandoned record rule", [] { throw db::Abort {}; }, false, {}},
    };
    for (const GuardCase& c : cases) {
        QStringList reported;
        const bool completed = screens::runGuarded(
            [&reported](const std::exception& e) { reported << QString::fromUtf8(e.what()); }, c.work);
        EXPECT_EQ(completed, c.completes) << c.what;
        EXPECT_EQ(reported, c.reported) << c.what;
    }
}

} // namespace
