#include "reports/vehicle_mileage.h"

#include "db/query/query.h"
#include "reports/summary_report.h"
#include "store/dataset_helpers.h"

#include <limits>
#include <set>

namespace reports {

VehicleId VehicleOf(const QVariant& trid)
{
    if (trid.isNull() || !trid.isValid())
        return std::numeric_limits<VehicleId>::min();
    return ReadInteger(trid);
}

QString EarlierReadingsStatement(const QDate& periodStart, const QString& vehicleCondition)
{
    return QStringLiteral("select trid, max(value) as value1 from run where date1 < ")
        + store::DateToKeyText(periodStart) + QStringLiteral(" and ") + vehicleCondition
        + QStringLiteral(" group by trid");
}

QStringList FirstPeriodReadingsStatement(const QDate& periodStart, const QDate& periodEnd, const QString& vehicleCondition)
{
    const QString b = store::DateToKeyText(periodStart);
    // rowid is the record's place in the table file: it orders readings of one date as entered.
    // The earliest earlier reading, not "not exists": ordered by date it is the first entry of the
    // vehicle's stretch of the (trid, date1) index, so each row's lookup stops at once instead of
    // gathering all the vehicle's readings in file order.
    return {QStringLiteral("select trid, [value] as value1 from run as later where"),
        QStringLiteral("(date1 >= ") + b + QStringLiteral(" and date1 <= ") + store::DateToKeyText(periodEnd)
            + QStringLiteral(") and ") + vehicleCondition,
        QStringLiteral("and (select earlier.date1 from run as earlier where earlier.trid is later.trid and earlier.date1 < ")
            + b + QStringLiteral(" order by earlier.date1 limit 1) is null"),
        QStringLiteral("order by date1, rowid")};
}

std::map<VehicleId, std::int64_t> EarlierReadings(db::Query& query, const QDate& periodStart, const QString& vehicleCondition)
{
    OpenStatement(query, {EarlierReadingsStatement(periodStart, vehicleCondition)});
    std::map<VehicleId, std::int64_t> readings;
    const int rows = query.recordCount();
    if (rows > 0) {
        const int vehicle = query.fieldByName(u"trid");
        const int value = query.fieldByName(u"value1");
        for (int row = 0; row < rows; ++row)
            readings[VehicleOf(query.valueAt(row, vehicle))] = ReadInteger(query.valueAt(row, value));
    }
    query.close();
    return readings;
}

std::int64_t NewVehiclesStartReading(
    db::Query& query, const QDate& periodStart, const QDate& periodEnd, const QString& vehicleCondition)
{
    OpenStatement(query, FirstPeriodReadingsStatement(periodStart, periodEnd, vehicleCondition));
    std::set<VehicleId> seen;
    std::int64_t sum = 0;
    const int rows = query.recordCount();
    if (rows > 0) {
        const int vehicle = query.fieldByName(u"trid");
        const int value = query.fieldByName(u"value1");
        for (int row = 0; row < rows; ++row) {
            if (seen.insert(VehicleOf(query.valueAt(row, vehicle))).second)
                sum += ReadInteger(query.valueAt(row, value));
        }
    }
    query.close();
    return sum;
}

} // namespace reports
