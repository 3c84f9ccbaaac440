/*
 * Selects and groups rows by vehicle: for vehicle 5 the condition passes trid 5 and 0, and both
 * are counted under 5.
 */
#include "insights/insight_input.h"

namespace insights {

QString VehicleCondition(int vehicle)
{
    if (vehicle == 0)
        return QStringLiteral("(0=0)");
    return QStringLiteral("(trid = %1 or trid = 0)").arg(vehicle);
}

std::int64_t GroupVehicle(const InsightInput& input, bool tridIsNull, std::int64_t trid)
{
    if (input.vehicle != 0)
        return input.vehicle;
    return tridIsNull ? 0 : trid;
}

} // namespace insights
