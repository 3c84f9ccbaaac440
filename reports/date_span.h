#pragma once
// The time of ownership as a text of years, months and days ("2 г 3 м 5 д (827 д)").

#include <QDate>
#include <QString>

namespace reports {

// Counts calendar steps one day at a time from start to end; empty when start is not earlier
// than end.
QString DateSpanText(const QDate& start, const QDate& end);

} // namespace reports
