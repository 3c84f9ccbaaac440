#pragma once
// One notification on the desktop through its notification service (org.freedesktop.Notifications
// on the session bus), with a "default" action that opens the program. Without a session bus, or
// when the service does not answer within a second, nothing is shown.

#include <QString>

#include <functional>

namespace reports_cli {

struct Notification
{
    QString summary;
    QString body;
    bool urgent = false;
    QString actionText; // the label of the action that opens the program
};

// Shows `notification`; when it was shown, waits at most `waitMs` for it to be clicked or closed,
// and calls `open` when it was clicked. Returns whether it was shown.
bool ShowNotification(const Notification& notification, const std::function<void()>& open, int waitMs);

} // namespace reports_cli
