#include "reports/charts.h"

#include "db/query/query.h"
#include "reports/summary_report.h"
#include "reports/vehicle_mileage.h"
#include "store/dataset_helpers.h"
#include "store/record_filters.h"

#include <map>

namespace reports {

namespace {

// Month labels of consecutive rows mostly repeat: the label is made once per month key.
class MonthLabels
{
public:
    // The reference points at m_label, which a later call may overwrite, so a caller that still
    // needs the old month has to hold a copy.
    const QString& of(int dateKey)
    {
        // Dropping the last two digits leaves the month: keys 20080301 and 20080331 both give
        // 200803 and share a label. m_valid keeps the first key from matching the initial 0.
        if (!m_valid || dateKey / 100 != m_month) {
            m_label = MonthLabel(dateKey);
            m_month = dateKey / 100;
            m_valid = true;
        }
        return m_label;
    }

private:
    bool m_valid = false;
    int m_month = 0;
    QString m_label;
};

} // namespace

QString ChartCaption(ChartKind kind)
{
    switch (kind) {
    case ChartKind::Expense:
        return QStringLiteral("Расходы");
    case ChartKind::Fuel:
        return QStringLiteral("Топливо");
    case ChartKind::Mileage:
        return QStringLiteral("Пробег");
    }
    return {};
}

QString ChartUnit(ChartKind kind)
{
    return kind == ChartKind::Mileage ? QStringLiteral("км") : QStringLiteral("руб");
}

QString ChartHeader(ChartKind kind)
{
    return QStringLiteral("Графики - ") + ChartCaption(kind);
}

// The year is part of the label, so ComputeChartBars can tell months apart by label alone, even
// across years.
QString MonthLabel(int dateKey)
{
    const QDate date = store::KeyToDate(dateKey);
    return QString::number(date.month()) + QLatin1Char('.')
        + QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

QStringList ChartStatement(ChartKind kind, const ChartInput& input)
{
    const auto [b, e, v] = store::PeriodKeyTexts(input.periodStart, input.periodEnd, input.vehicleCondition);
    switch (kind) {
    case ChartKind::Expense:
        return {QStringLiteral("SELECT pay.date1, SUM(pay.value1) as summa FROM pay where"),
            QStringLiteral("(pay.date1 >= ") + b + QStringLiteral(" and "),
            QStringLiteral(" pay.date1 <= ") + e + QStringLiteral(") and ") + v, QStringLiteral(" group by pay.date1")};
    case ChartKind::Fuel:
        return {QStringLiteral("SELECT fuel.date1, SUM(fuel.sum1) as summa FROM fuel where"),
            QStringLiteral("(fuel.date1 >= ") + b + QStringLiteral(" and "),
            QStringLiteral(" fuel.date1 <= ") + e + QStringLiteral(") and ") + v,
            QStringLiteral(" group by fuel.date1")};
    case ChartKind::Mileage:
        // Each reading with its vehicle; readings of one date in file order.
        return {QStringLiteral("SELECT date1, trid, [value] as summa FROM run where"),
            QStringLiteral("(date1 >= ") + b + QStringLiteral(" and "),
            QStringLiteral("date1 <= ") + e + QStringLiteral(") and ") + v, QStringLiteral("order by date1, rowid")};
    }
    return {};
}

std::vector<ChartBar> ComputeChartBars(ChartKind kind, db::Query& qryTemp, const ChartInput& input)
{
    // Mileage: where each vehicle stood before the period; a vehicle missing here starts at its
    // first reading in the period.
    std::map<VehicleId, std::int64_t> previousReading;
    // This has to run before the chart's own statement, because both use qryTemp and the rows read
    // below must be the chart's.
    if (kind == ChartKind::Mileage)
        previousReading = EarlierReadings(qryTemp, input.periodStart, input.vehicleCondition);
    OpenStatement(qryTemp, ChartStatement(kind, input));

    std::vector<ChartBar> bars;
    const int rows = qryTemp.recordCount();
    if (rows == 0) {
        qryTemp.close();
        return bars;
    }
    const int dateField = qryTemp.fieldByName(u"date1");
    const int valueField = qryTemp.fieldByName(u"summa");
    auto keyAt = [&](int row) { return static_cast<int>(ReadInteger(qryTemp.valueAt(row, dateField))); };
    auto valueAt = [&](int row) { return ReadInteger(qryTemp.valueAt(row, valueField)); };
    MonthLabels labels;

    if (kind == ChartKind::Mileage) {
        // From the first reading on; each reading adds its rise over the vehicle's reading before it.
        const int vehicleField = qryTemp.fieldByName(u"trid");
        QString current = labels.of(keyAt(0));
        std::int64_t sum = 0;
        for (int row = 0; row < rows; ++row) {
            const QString& label = labels.of(keyAt(row));
            if (label != current) {
                bars.push_back(ChartBar {current, sum});
                sum = 0;
                current = label;
            }
            const std::int64_t reading = valueAt(row);
            const VehicleId vehicle = VehicleOf(qryTemp.valueAt(row, vehicleField));
            // A stored reading is kept, and this one is inserted only for a vehicle not yet known,
            // which then adds 0. With 1000 stored, readings 1200 and 1500 add 200 and 300; with
            // nothing stored they add 0 and 300.
            std::int64_t& previous = previousReading.try_emplace(vehicle, reading).first->second;
            sum += reading - previous;
            previous = reading;
        }
        bars.push_back(ChartBar {current, sum});
    } else {
        // From the last row back: a month's bar is added when the walk leaves it, and stepping
        // back from the first row stays on it and marks the beginning.
        int row = rows - 1;
        QString current = labels.of(keyAt(row));
        std::int64_t sum = valueAt(row);
        bool atBeginning = false;
        // Rows of 10 and 20 in March and 5 in April give April 5, then March 30. The final pass
        // reads the first row again, but adds it to sum after the last bar is made, so it is not
        // counted twice.
        while (!atBeginning) {
            if (row == 0)
                atBeginning = true;
            else
                --row;
            const QString label = labels.of(keyAt(row));
            if (label != current || atBeginning) {
                bars.push_back(ChartBar {current, sum});
                sum = 0;
            }
            sum += valueAt(row);
            current = label;
        }
    }
    qryTemp.close();
    return bars;
}

} // namespace reports
