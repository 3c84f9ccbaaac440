/*
 * Works out the maintenance rows for a given day and either hands them to the calendar writer or
 * prints them as a reminder. The reminder's text is complete before the notification is tried, so
 * a desktop without a notification service loses only the popup.
 */
#include "due_commands.h"

#include "desktop_notification.h"
#include "insights/due_calendar.h"
#include "insights/due_reminder.h"
#include "insights/maintenance_due.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <algorithm>

namespace reports_cli {

namespace {

// How long the reminder stays to hear that its notification was clicked.
constexpr int kClickWaitMs = 30000;
// Limit for the notification's body; the printed list has no such limit. With 11 lines the body
// holds 8 and a last line saying 3 more.
constexpr qsizetype kNotificationLines = 8;

} // namespace

void WriteCalendar(
    db::Connection& connection, const insights::InsightInput& input, const QDate& today, const QString& path)
{
    // `today` is the day the due dates are reckoned from and may be chosen by the user, while the
    // last argument is the real clock.
    insights::WriteDueCalendar(
        path, insights::ComputeMaintenance(connection, input, today), today, QDateTime::currentDateTimeUtc());
}

void Remind(db::Connection& connection, const insights::InsightInput& input, const QDate& today, int days,
    const QString& program, QTextStream& out)
{
    const auto rows = insights::RowsToRemind(insights::ComputeMaintenance(connection, input, today), today, days);
    const QStringList lines = insights::ReminderLines(rows, today);
    if (lines.isEmpty())
        out << QStringLiteral("Работ к сроку в ближайшие %1 дн. нет").arg(days) << "\n";
    for (const QString& line : lines)
        out << line << "\n";
    // The notification below can hold the program for half a minute, and the lines should be
    // readable before that.
    out.flush();
    if (rows.empty())
        return;

    // Splits the total for the title: 5 rows with 2 overdue read as 2 overdue and 3 due. A single
    // overdue row also makes the notification urgent.
    const auto overdue = std::count_if(rows.begin(), rows.end(),
        [&today](const insights::MaintenanceRow& row) { return insights::IsOverdue(row, today); });
    Notification notification;
    notification.summary = overdue > 0 ? QStringLiteral("rulmo: просрочено работ: %1, к сроку: %2")
                                             .arg(overdue)
                                             .arg(static_cast<qsizetype>(rows.size()) - overdue)
                                       : QStringLiteral("rulmo: работ к сроку: %1").arg(rows.size());
    QStringList shown = lines.mid(0, kNotificationLines);
    if (lines.size() > kNotificationLines)
        shown.append(QStringLiteral("и ещё %1").arg(lines.size() - kNotificationLines));
    // Notification services may read the body as simple markup.
    notification.body = shown.join(u'\n').toHtmlEscaped();
    notification.urgent = overdue > 0;
    notification.actionText = QStringLiteral("Открыть rulmo");
    ShowNotification(
        notification,
        [&program] {
            // A click does nothing when the program is not there. Otherwise it starts detached, so
            // it outlives this process, with its own folder as the working directory.
            if (QFileInfo(program).isExecutable())
                QProcess::startDetached(program, {}, QFileInfo(program).path());
        },
        kClickWaitMs);
}

} // namespace reports_cli
