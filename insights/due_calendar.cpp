/*
 * Turns maintenance rows into calendar events and saves them as an iCalendar file. DueEvents drops
 * rows without a next date and maps the others, taking each event's text from describe and its
 * identity from DueEventUid. WriteDueCalendar renders the whole list to bytes before it opens the
 * target. The current day and the time stamp come from the caller.
 */
#include "insights/due_calendar.h"

#include "insights/insight_table.h"
#include "system/error.h"

#include <QDir>
#include <QSaveFile>

namespace insights {

namespace {

QString describe(const MaintenanceRow& row)
{
    QStringList lines {QStringLiteral("Транспорт: ") + row.vehicle};
    if (!row.kind.isEmpty())
        lines.append(QStringLiteral("Вид работы: ") + row.kind);
    if (row.intervalKm > 0)
        lines.append(QStringLiteral("Интервал (км): %1").arg(row.intervalKm));
    if (row.intervalYears > 0)
        lines.append(QStringLiteral("Интервал (лет): ") + DisplayText(row.intervalYears, ColumnKind::Decimal));
    lines.append(QStringLiteral("Выполнена: ") + DisplayText(row.lastDone, ColumnKind::Date));
    // Presence is tested here, not the value, so a remainder of 0 km is still listed, while the
    // intervals above need to be positive.
    if (row.kmLeft)
        lines.append(QStringLiteral("Осталось (км): %1").arg(*row.kmLeft));
    if (row.dueDate.isValid())
        lines.append(QStringLiteral("Срок: ") + DisplayText(row.dueDate, ColumnKind::Date));
    if (row.forecast.isValid())
        lines.append(QStringLiteral("Прогноз: ") + DisplayText(row.forecast, ColumnKind::Date));
    lines.append(QStringLiteral("Состояние: ") + DueStateText(row.state));
    return lines.join(u'\n');
}

} // namespace

QString DueEventUid(const MaintenanceRow& row)
{
    return QStringLiteral("work-%1-trans-%2@rulmo").arg(row.jobId).arg(row.vehicleId);
}

std::vector<CalendarEvent> DueEvents(const std::vector<MaintenanceRow>& rows, const QDate& today)
{
    std::vector<CalendarEvent> events;
    for (const MaintenanceRow& row : rows) {
        if (!row.nextDate.isValid())
            continue;
        // A past date moves to today: 19.08.2020 seen on 01.01.2021 becomes an event on
        // 01.01.2021, while the description keeps the row's own dates.
        events.push_back({DueEventUid(row), std::max(row.nextDate, today),
            row.job + QStringLiteral(" — ") + row.vehicle, describe(row), 7});
    }
    return events;
}

void WriteDueCalendar(
    const QString& path, const std::vector<MaintenanceRow>& rows, const QDate& today, const QDateTime& stamp)
{
    const QByteArray bytes = CalendarText(DueEvents(rows, today), QStringLiteral("rulmo - Обслуживание"), stamp);
    QSaveFile file(path);
    // QSaveFile replaces the target only in commit(), so a failed open or short write leaves the
    // old file intact.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw rulmo::FileError(QStringLiteral("Не удалось записать файл \"%1\": %2")
                                   .arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace insights
