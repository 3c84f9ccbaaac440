#pragma once
// A demonstration-like base for the export tests: the demonstration database of mkdemo with a
// few rows of a vehicle, place and job whose names hold ";" and quotes, comments with line
// breaks, a fill-up on 29 February, empty values; and what each screen's file must say of them.

#include "store/screen_definitions.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <vector>

namespace transfertest {

// The demonstration database ends on this day.
inline const QDate kDemoEnd {2024, 6, 30};
// The vehicle of the rows added to it.
inline constexpr int kOddVehicle = 7;

// Makes the base in `folder` (a new folder). Returns the number of fill-ups it holds.
int makeExportBase(const QString& folder);

struct ScreenCase
{
    store::Screen screen;
    QString fileName; // in a whole-base export
    QByteArray header; // the first line after the byte order mark, without its line end
    QByteArray line; // one of the lines of the added rows, as written, without its line end
};

// One case per screen, every screen of the window.
const std::vector<ScreenCase>& screenCases();

} // namespace transfertest
