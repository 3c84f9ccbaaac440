#pragma once
// The vehicle and period conditions, and putting them on the screen queries: a new vehicle or
// period reaches the screens only through SetDateFilter; the date fields only update the stored
// period.

#include <QDate>
#include <QString>

namespace db {
class Query;
}

namespace store {
class DataModule;
struct ProgramState;
} // namespace store

namespace store {

// "(0=0)" for vehicle 0 (every vehicle), else "(TRID = " + id + " or TRID=0 )".
QString VehicleCondition(int vehicle);
// "(date1 >= " + start key + "and date1 <= " + end key + ")"; no blank before "and".
QString PeriodCondition(const QDate& start, const QDate& end);
// The filter text of the dated screens: period condition + " and " + vehicle condition.
QString DatedScreenFilter(const QDate& start, const QDate& end, int vehicle);

// A period and a vehicle as the report's and the insight pages' statements write them: the
// period's first and last days as date keys (DateToKeyText) and the vehicle condition.
struct PeriodKeys
{
    QString start;
    QString end;
    QString vehicle;
};
PeriodKeys PeriodKeyTexts(const QDate& start, const QDate& end, const QString& vehicleCondition);
PeriodKeys PeriodKeyTexts(const QDate& start, const QDate& end, int vehicle);

// The four queries that carry a filter of their own.
struct FilteredQueries
{
    db::Query& qryWork;
    db::Query& qryFuel;
    db::Query& qryPay;
    db::Query& qryRun;
};

// Copies the two header dates into the stored period, then filters qryWork by vehicle and
// qryFuel, qryPay, qryRun by period and vehicle, in that order. An error of the data layer
// (a pending edit that cannot be saved) propagates and stops at that query.
void SetDateFilter(
    const FilteredQueries& queries, store::ProgramState& state, const QDate& dateBegin, const QDate& dateEnd);
void SetDateFilter(store::DataModule& data, store::ProgramState& state, const QDate& dateBegin, const QDate& dateEnd);

// Change handler of both date fields: the stored period follows the fields at once; the screens
// keep their filters until the next SetDateFilter.
void edtDateBeginChange(store::ProgramState& state, const QDate& dateBegin, const QDate& dateEnd);

} // namespace store
