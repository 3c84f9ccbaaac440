#pragma once
// What every insight page follows: the header's period and vehicle (0 = every vehicle), and the
// vehicle condition its statements carry.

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

// "(0=0)" for every vehicle, else "(trid = N or trid = 0)": rows of vehicle 0 belong to every
// vehicle, as on the screens and in the summary report.
QString VehicleCondition(int vehicle);

// The vehicle a row is counted under. Under a selected vehicle every row the condition lets
// through is that vehicle's; under every vehicle a row keeps its own, an empty one (NULL) being
// vehicle 0 like the reserved row.
std::int64_t GroupVehicle(const InsightInput& input, bool tridIsNull, std::int64_t trid);

} // namespace insights
