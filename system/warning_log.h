#pragma once
// Warnings about the user's files that do not stop the work (a table whose header counts other
// records than the file holds): each said once in a run, to the window's log while the window
// listens, otherwise on standard error, as the command-line tools report.

#include <QString>

#include <functional>

namespace rulmo {

// Says the warning, unless the same text was already said in this run.
void warn(const QString& text);

// While it lives, warnings go to `listener` instead of standard error (to the newest listener,
// when several live). Warnings are said on the thread that finds them.
class WarningListener final
{
public:
    explicit WarningListener(std::function<void(const QString&)> listener);
    ~WarningListener();
    WarningListener(const WarningListener&) = delete;
    WarningListener& operator=(const WarningListener&) = delete;

private:
    std::function<void(const QString&)> m_listener;
};

} // namespace rulmo
