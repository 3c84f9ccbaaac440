#pragma once
// What every insight page follows: the header's period and vehicle (0 = every vehicle), and how
// its statements write them.

#include "store/record_filters.h"

#include <QDate>
#include <QString>

#include <cstdint>

namespace insights {

struct InsightInput
{
    QDate periodStart;
    QDate periodEnd;
    int vehicle = 0; // 0: every vehicle
};

// The period's ends as date keys and the vehicle condition of the screens and the summary report
// (rows of vehicle 0 belong to every vehicle).
store::PeriodKeys StatementKeys(const InsightInput& input);

// The vehicle a row is counted under. Under a selected vehicle every row the condition lets
// through is that vehicle's; under every vehicle a row keeps its own, an empty one (NULL) being
// vehicle 0 like the reserved row.
std::int64_t GroupVehicle(const InsightInput& input, bool tridIsNull, std::int64_t trid);

} // namespace insights
