/*
 * Builds an iCalendar document in memory as UTF-8 bytes. CalendarText writes the calendar's header
 * lines, one block per event and the closing line, sending each content line through FoldedLine.
 * Free text passes through EscapeText first, so folding counts the inserted backslashes too.
 * Nothing is kept between calls.
 */
#include "insights/icalendar.h"

#include <algorithm>

namespace insights {

namespace {

constexpr qsizetype kLineOctets = 75;

// The length of the UTF-8 sequence that starts with `lead`.
qsizetype sequenceLength(char lead)
{
    // The cast matters where char is signed: a lead byte such as 0xD0 would be negative and fail
    // every comparison below.
    const auto byte = static_cast<unsigned char>(lead);
    if (byte >= 0xF0)
        return 4;
    if (byte >= 0xE0)
        return 3;
    if (byte >= 0xC0)
        return 2;
    return 1;
}

QString dateValue(const QDate& day)
{
    return day.toString(u"yyyyMMdd");
}

} // namespace

QString EscapeText(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' || c == u';' || c == u',') {
            escaped += u'\\';
            escaped += c;
        } else if (c == u'\r') {
            // CR LF becomes one \n, since the LF after a CR is skipped; a lone CR also counts as a
            // break.
            escaped += QStringLiteral("\\n");
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            escaped += QStringLiteral("\\n");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QByteArray FoldedLine(const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    QByteArray folded;
    folded.reserve(utf8.size() + utf8.size() / 70 * 3 + 2);
    qsizetype room = kLineOctets; // octets left on the physical line
    for (qsizetype i = 0; i < utf8.size();) {
        // The min keeps a sequence cut short at the end of the text from carrying i past the end.
        const qsizetype length = std::min(sequenceLength(utf8[i]), utf8.size() - i);
        // With 74 octets written and a two-octet letter next, room is 1, so the line ends early at
        // 74 and the letter opens the continuation.
        if (length > room) {
            folded += "\r\n ";
            // The leading blank takes one of the 75 octets.
            room = kLineOctets - 1;
        }
        folded += utf8.mid(i, length);
        room -= length;
        i += length;
    }
    folded += "\r\n";
    return folded;
}

QByteArray CalendarText(const std::vector<CalendarEvent>& events, const QString& calendarName, const QDateTime& stamp)
{
    QByteArray text;
    auto line = [&text](const QString& content) { text += FoldedLine(content); };
    line(QStringLiteral("BEGIN:VCALENDAR"));
    line(QStringLiteral("VERSION:2.0"));
    line(QStringLiteral("PRODID:-//rulmo//rulmo//RU"));
    line(QStringLiteral("CALSCALE:GREGORIAN"));
    line(QStringLiteral("X-WR-CALNAME:") + EscapeText(calendarName));
    const QString stampValue = stamp.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'");
    for (const CalendarEvent& event : events) {
        line(QStringLiteral("BEGIN:VEVENT"));
        line(QStringLiteral("UID:") + EscapeText(event.uid));
        line(QStringLiteral("DTSTAMP:") + stampValue);
        line(QStringLiteral("DTSTART;VALUE=DATE:") + dateValue(event.day));
        // DTEND is exclusive, so a one-day event ends on the next day: 31.12.2024 gives 20241231
        // and 20250101.
        line(QStringLiteral("DTEND;VALUE=DATE:") + dateValue(event.day.addDays(1)));
        line(QStringLiteral("SUMMARY:") + EscapeText(event.summary));
        line(QStringLiteral("DESCRIPTION:") + EscapeText(event.description));
        line(QStringLiteral("TRANSP:TRANSPARENT"));
        // 0 still writes an alarm, -P0D, at the start of the day.
        if (event.alarmDaysBefore >= 0) {
            line(QStringLiteral("BEGIN:VALARM"));
            line(QStringLiteral("ACTION:DISPLAY"));
            line(QStringLiteral("DESCRIPTION:") + EscapeText(event.summary));
            line(QStringLiteral("TRIGGER:-P%1D").arg(event.alarmDaysBefore));
            line(QStringLiteral("END:VALARM"));
        }
        line(QStringLiteral("END:VEVENT"));
    }
    line(QStringLiteral("END:VCALENDAR"));
    return text;
}

} // namespace insights
