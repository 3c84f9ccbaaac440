#pragma once
// The calendar of due dates: one all-day event for each maintenance row that has a next date,
// on that day (today when it has passed), with a reminder seven days before, written as an
// iCalendar file that a calendar program adds or subscribes to. Qt Core only.

#include "insights/icalendar.h"
#include "insights/maintenance_due.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

namespace insights {

// "work-J-trans-V@rulmo": the same job of the same vehicle is the same event in every file.
QString DueEventUid(const MaintenanceRow& row);

std::vector<CalendarEvent> DueEvents(const std::vector<MaintenanceRow>& rows, const QDate& today);

// Writes the calendar of `rows` to `path` (replaced whole or left as it was). Throws
// rulmo::FileError naming the file.
void WriteDueCalendar(
    const QString& path, const std::vector<MaintenanceRow>& rows, const QDate& today, const QDateTime& stamp);

} // namespace insights
