/*
 * Chooses the maintenance rows worth a reminder, orders them and words each as one line. IsOverdue
 * decides in selection, sorting and wording alike, so the three agree as long as they get the same
 * day.
 */
#include "insights/due_reminder.h"

#include <algorithm>

namespace insights {

bool IsOverdue(const MaintenanceRow& row, const QDate& today)
{
    return row.state == DueState::Overdue || (row.nextDate.isValid() && row.nextDate < today);
}

std::vector<MaintenanceRow> RowsToRemind(const std::vector<MaintenanceRow>& rows, const QDate& today, int days)
{
    std::vector<MaintenanceRow> chosen;
    // With 7 days on 01.01.2021, 08.01.2021 is chosen and 09.01.2021 is not. A negative count
    // leaves just the overdue rows.
    for (const MaintenanceRow& row : rows)
        if (IsOverdue(row, today) || (row.nextDate.isValid() && today.daysTo(row.nextDate) <= days))
            chosen.push_back(row);
    // Equal dates, and two rows without a date, compare as equal, so the stable sort keeps their
    // incoming order.
    std::stable_sort(chosen.begin(), chosen.end(), [&today](const MaintenanceRow& a, const MaintenanceRow& b) {
        const bool overdueA = IsOverdue(a, today);
        const bool overdueB = IsOverdue(b, today);
        if (overdueA != overdueB)
            return overdueA;
        // A row without a next date (overdue by distance with no pace) comes first of its group.
        return a.nextDate.isValid() && b.nextDate.isValid() ? a.nextDate < b.nextDate
                                                            : !a.nextDate.isValid() && b.nextDate.isValid();
    });
    return chosen;
}

QString ReminderLine(const MaintenanceRow& row, const QDate& today)
{
    const QString what = row.job + QStringLiteral(" — ") + row.vehicle + QStringLiteral(": ");
    const QString day
        = row.nextDate.isValid() ? QStringLiteral(" (%1)").arg(row.nextDate.toString(u"dd.MM.yyyy")) : QString();
    if (IsOverdue(row, today))
        return what + QStringLiteral("просрочено") + day;
    // A row that gets here needs a valid next date, which RowsToRemind ensures; daysTo gives 0 for
    // an invalid one, and that would read as due today.
    const qint64 days = today.daysTo(row.nextDate);
    if (days == 0)
        return what + QStringLiteral("сегодня") + day;
    return what + QStringLiteral("через %1 дн.").arg(days) + day;
}

QStringList ReminderLines(const std::vector<MaintenanceRow>& rows, const QDate& today)
{
    QStringList lines;
    for (const MaintenanceRow& row : rows)
        lines.append(ReminderLine(row, today));
    return lines;
}

} // namespace insights
