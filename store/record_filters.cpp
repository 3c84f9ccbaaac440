/*
 * Builds the filter texts that narrow the dated screens to a period and a vehicle, and applies
 * them to four queries. SetDateFilter first stores the period in the program state, then builds
 * each filter from that state, so the stored period and the filters agree. The work query is
 * filtered by vehicle alone; fuel, pay and run also by date.
 */
#include "store/record_filters.h"

#include "db/query/query.h"
#include "store/data_module.h"
#include "store/dataset_helpers.h"
#include "store/program_state.h"

namespace store {

namespace {

// Both ends are stored as the start of their day; the filters use only the date part, so rows of
// the last day are still included.
void storePeriod(store::ProgramState& state, const QDate& dateBegin, const QDate& dateEnd)
{
    state.periodStart = dateBegin.startOfDay();
    state.periodEnd = dateEnd.startOfDay();
}

} // namespace

// Vehicle 0 means no restriction and gives a condition that is true for every row, so callers can
// join it with "and" unconditionally. Vehicle 5 gives "(TRID = 5 or TRID=0 )", which also keeps
// rows tied to no particular vehicle.
QString VehicleCondition(int vehicle)
{
    if (vehicle == 0)
        return QStringLiteral("(0=0)");
    return QStringLiteral("(TRID = ") + QString::number(vehicle) + QStringLiteral(" or TRID=0 )");
}

QString PeriodCondition(const QDate& start, const QDate& end)
{
    return QStringLiteral("(date1 >= ") + store::DateToKeyText(start) + QStringLiteral("and date1 <= ")
        + store::DateToKeyText(end) + QStringLiteral(")");
}

QString DatedScreenFilter(const QDate& start, const QDate& end, int vehicle)
{
    return PeriodCondition(start, end) + QStringLiteral(" and ") + VehicleCondition(vehicle);
}

// Returns the period bounds as separate key texts instead of one finished condition; the vehicle
// condition is passed through as given.
PeriodKeys PeriodKeyTexts(const QDate& start, const QDate& end, const QString& vehicleCondition)
{
    return PeriodKeys {store::DateToKeyText(start), store::DateToKeyText(end), vehicleCondition};
}

PeriodKeys PeriodKeyTexts(const QDate& start, const QDate& end, int vehicle)
{
    return PeriodKeyTexts(start, end, VehicleCondition(vehicle));
}

void SetDateFilter(
    const FilteredQueries& queries, store::ProgramState& state, const QDate& dateBegin, const QDate& dateEnd)
{
    storePeriod(state, dateBegin, dateEnd);
    // Each text is built anew from the stored values, as every reader of them does.
    queries.qryWork.setFilter(VehicleCondition(state.selectedVehicle));
    queries.qryFuel.setFilter(
        DatedScreenFilter(state.periodStart.date(), state.periodEnd.date(), state.selectedVehicle));
    queries.qryPay.setFilter(
        DatedScreenFilter(state.periodStart.date(), state.periodEnd.date(), state.selectedVehicle));
    queries.qryRun.setFilter(
        DatedScreenFilter(state.periodStart.date(), state.periodEnd.date(), state.selectedVehicle));
}

void SetDateFilter(store::DataModule& data, store::ProgramState& state, const QDate& dateBegin, const QDate& dateEnd)
{
    SetDateFilter(FilteredQueries {data.qryWork, data.qryFuel, data.qryPay, data.qryRun}, state, dateBegin, dateEnd);
}

// Only stores the period: the queries keep their present filters until SetDateFilter runs.
void edtDateBeginChange(store::ProgramState& state, const QDate& dateBegin, const QDate& dateEnd)
{
    storePeriod(state, dateBegin, dateEnd);
}

} // namespace store
