#pragma once
// The due-date commands of rulmo-report: the calendar file of the maintenance page (--ics) and
// the reminder at login (--remind), printed and shown as a desktop notification.

#include "insights/insight_input.h"

#include <QDate>
#include <QString>

class QTextStream;

namespace db {
class Connection;
}

namespace reports_cli {

// Writes the maintenance page's calendar to `path`. Throws rulmo::FileError or a data error.
void WriteCalendar(
    db::Connection& connection, const insights::InsightInput& input, const QDate& today, const QString& path);

// Prints the jobs overdue or due within `days` of today, one a line, and when there are any
// and a session bus is there, shows them in one notification whose action starts `program`.
void Remind(db::Connection& connection, const insights::InsightInput& input, const QDate& today, int days,
    const QString& program, QTextStream& out);

} // namespace reports_cli
