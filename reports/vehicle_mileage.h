#pragma once
// Distances are measured per vehicle: a reading rises over the previous reading of the same
// vehicle, and a vehicle starts the period at its highest reading dated before the period start
// or, when it has none, at its first reading dated in the period (date order, ties in file order).
// Without this a car bought used would count its whole odometer as the distance of its first month.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <map>

namespace db {
class Query;
}

namespace reports {

// The vehicle's number as the readings carry it; a reading without a vehicle keeps to itself.
using VehicleId = std::int64_t;
VehicleId VehicleOf(const QVariant& trid);

// Each vehicle's highest reading dated before `periodStart`, one row per vehicle: "trid", "value1".
QString EarlierReadingsStatement(const QDate& periodStart, const QString& vehicleCondition);

// The readings dated in the period of the vehicles that have no reading before it, in date order
// and, on one date, in file order: "trid", "value1".
QStringList FirstPeriodReadingsStatement(const QDate& periodStart, const QDate& periodEnd, const QString& vehicleCondition);

// Runs EarlierReadingsStatement on `query`: the start reading of each vehicle that has one.
std::map<VehicleId, std::int64_t> EarlierReadings(db::Query& query, const QDate& periodStart, const QString& vehicleCondition);

// The sum of the first period readings of the vehicles with no earlier reading: what the start
// reading of the period (the sum of the earlier readings) lacks for those vehicles.
std::int64_t NewVehiclesStartReading(
    db::Query& query, const QDate& periodStart, const QDate& periodEnd, const QString& vehicleCondition);

} // namespace reports
