#pragma once
// A demonstration database: two vehicles, three years of fill-ups with their odometer readings,
// purchases at a few places, two recurring jobs (oil change, insurance). The data comes from a
// fixed seed, so the same end date always gives the same rows.

#include <QDate>
#include <QString>

namespace rulmo::demo {

struct DemoSummary
{
    QDate firstDay; // the first day with data
    QDate lastDay; // the end date
    int fillUps = 0;
    int readings = 0;
    int purchases = 0;
};

// Identifiers of the demonstration's rows that a first start may choose.
inline constexpr int kDemoVehicle = 1; // "Лада Гранта"
inline constexpr int kDemoJob = 1; // "Замена масла"

// Makes the empty database of mkbase in `folder` (which must hold none of its files) and fills
// it with the rows of the years (three unless told) that end on `endDate`. Throws rulmo::FileError.
DemoSummary makeDemoBase(const QString& folder, const QDate& endDate, int years = 3);

} // namespace rulmo::demo
