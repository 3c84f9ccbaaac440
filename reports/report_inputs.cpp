/*
 * Turns the program-wide state into the inputs of the report and the charts, keeping only the
 * dates of the period's ends and the selected vehicle's condition.
 */
#include "reports/report_inputs.h"

#include "store/record_filters.h"
#include "store/program_state.h"

namespace reports {

ReportInput ReportInputFromState(const store::ProgramState& state)
{
    return ReportInput {state.periodStart.date(), state.periodEnd.date(),
        store::VehicleCondition(state.selectedVehicle), state.selectedJob};
}

ChartInput ChartInputFromState(const store::ProgramState& state)
{
    return ChartInput {
        state.periodStart.date(), state.periodEnd.date(), store::VehicleCondition(state.selectedVehicle)};
}

} // namespace reports
