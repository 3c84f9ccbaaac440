/*
 * Turns the chosen period and vehicle into the statements' key texts, and settles which vehicle a
 * row is counted under.
 */
#include "insights/insight_input.h"

namespace insights {

store::PeriodKeys StatementKeys(const InsightInput& input)
{
    return store::PeriodKeyTexts(input.periodStart, input.periodEnd, input.vehicle);
}

std::int64_t GroupVehicle(const InsightInput& input, bool tridIsNull, std::int64_t trid)
{
    if (input.vehicle != 0)
        return input.vehicle;
    return tridIsNull ? 0 : trid;
}

} // namespace insights
