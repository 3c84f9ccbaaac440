#pragma once
// iCalendar text (RFC 5545) of all-day events with a reminder: lines ending in CRLF, folded at
// 75 octets on whole UTF-8 characters, text values escaped. Qt Core only.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

namespace insights {

struct CalendarEvent
{
    QString uid; // the same for the same thing each time, so a calendar updates instead of adding
    QDate day; // the event's one day
    QString summary;
    QString description;
    int alarmDaysBefore = 7; // a reminder that many days before the day; below 0: none
};

// A TEXT value: backslash, semicolon and comma escaped, each line break as "\n".
QString EscapeText(const QString& text);

// One content line (without its CRLF) folded: no physical line longer than 75 octets, every
// continuation starting with a blank, a multi-byte character never cut. Each line ends in CRLF.
QByteArray FoldedLine(const QString& line);

// A whole calendar: VCALENDAR with one VEVENT per event, stamped (DTSTAMP) with `stamp` in UTC.
QByteArray CalendarText(const std::vector<CalendarEvent>& events, const QString& calendarName, const QDateTime& stamp);

} // namespace insights
