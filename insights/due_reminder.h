#pragma once
// What the reminder at login names: the maintenance rows that are overdue or whose next date
// comes within a number of days, as lines for the terminal and for a desktop notification.

#include "insights/maintenance_due.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace insights {

// Overdue: its state says so or its next date has passed.
bool IsOverdue(const MaintenanceRow& row, const QDate& today);

// The overdue rows and those whose next date is at most `days` after today, overdue first,
// each group by next date.
std::vector<MaintenanceRow> RowsToRemind(const std::vector<MaintenanceRow>& rows, const QDate& today, int days);

// "Масло — Лада: просрочено (19.08.2020)", "Масло — Лада: через 5 дн. (06.01.2021)",
// "Масло — Лада: сегодня (01.01.2021)".
QString ReminderLine(const MaintenanceRow& row, const QDate& today);
QStringList ReminderLines(const std::vector<MaintenanceRow>& rows, const QDate& today);

} // namespace insights
