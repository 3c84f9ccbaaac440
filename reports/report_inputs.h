#pragma once
// The report's and the charts' inputs taken from the program-wide values: the period as the
// header's date fields set it and the vehicle condition of the selected vehicle.

#include "reports/charts.h"
#include "reports/summary_report.h"

namespace store {
struct ProgramState;
}

namespace reports {

ReportInput ReportInputFromState(const store::ProgramState& state);
ChartInput ChartInputFromState(const store::ProgramState& state);

} // namespace reports
