/*
 * Walks from the start date to the end one day at a time, keeping running counters, then writes
 * those above zero and the total number of days in brackets.
 */
#include "reports/date_span.h"

#include <cstdint>

namespace reports {

QString DateSpanText(const QDate& start, const QDate& end)
{
    // Equal dates give an empty text too, not a zero span.
    if (!start.isValid() || !end.isValid() || start >= end)
        return {};

    // The counters are 16-bit, as the ownership line has always counted them.
    const auto d0 = static_cast<std::uint16_t>(start.day());
    const auto m0 = static_cast<std::uint16_t>(start.month());
    std::uint16_t years = 0;
    std::uint16_t months = 0;
    std::uint16_t days = 0;
    std::uint16_t lastDay = d0;
    std::uint16_t lastMonth = m0;
    auto lastYear = static_cast<std::uint16_t>(start.year());

    for (QDate current = start; current < end;) {
        current = current.addDays(1);
        const auto y = static_cast<std::uint16_t>(current.year());
        const auto m = static_cast<std::uint16_t>(current.month());
        const auto d = static_cast<std::uint16_t>(current.day());
        if (d != lastDay) {
            ++days;
            lastDay = d;
        }
        // lastMonth moves on only when the month is counted, so a new month waits for the start's
        // day. From 15 January to 20 March 2024, months rises on 15 February and 15 March, and the
        // text is "2 м 5 д (65 д)".
        if (m != lastMonth && d >= d0) {
            ++months;
            lastMonth = m;
        }
        if (y != lastYear && m >= m0) {
            ++years;
            lastYear = y;
        }
        // Follows the increment above, so the start's day of the month itself counts as zero days.
        if (d == d0)
            days = 0;
        if (m == m0)
            months = 0;
    }

    QString text;
    if (years > 0)
        text += QString::number(years) + QStringLiteral(" г ");
    if (months > 0)
        text += QString::number(months) + QStringLiteral(" м ");
    if (days > 0)
        text += QString::number(days) + QStringLiteral(" д ");
    text += QStringLiteral("(") + QString::number(start.daysTo(end)) + QStringLiteral(" д)");
    return text;
}

} // namespace reports
