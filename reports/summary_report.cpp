#include "reports/summary_report.h"

#include "db/query.h"
#include "reports/vehicle_mileage.h"
#include "store/dataset_helpers.h"
#include "system/error.h"
#include "system/regional.h"

#include <cmath>
#include <limits>

namespace reports {

namespace {

const QString kQuote = QStringLiteral("\"");

QString money(double value)
{
    return store::FormatMoney(value);
}

// The first row's value of a named column; a missing row reads as NULL.
QVariant firstValue(db::Query& query, const QString& column)
{
    if (query.isEmpty())
        return {};
    query.first();
    return query.value(query.fieldByName(column));
}

QVariant firstValueAt(db::Query& query, int column)
{
    query.first();
    return query.value(column);
}

std::int64_t queryInteger(db::Query& query, const QString& column)
{
    return ReadInteger(firstValue(query, column));
}

double queryReal(db::Query& query, const QString& column)
{
    return ReadReal(firstValue(query, column));
}

// The highest (or lowest) reading of each vehicle under a condition on date1, summed over the vehicles.
QString readingSumSql(
    const QString& aggregate, const QString& dateCondition, const QString& vehicle, const QString& beforeGroup)
{
    return QStringLiteral("select  sum (value1) as value2 from  (select  trid,  ") + aggregate
        + QStringLiteral("(value) as value1 from run where ") + dateCondition + QStringLiteral(" and  ") + vehicle
        + beforeGroup + QStringLiteral("group by trid)");
}

} // namespace

std::int64_t ReadInteger(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return 0;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return value.toLongLong();
    default:
        break;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        throw rulmo::ConversionError(QStringLiteral("\"%1\" is not a valid integer value").arg(value.toString()));
    // nearbyint rounds in the current mode, which is to nearest with halves to even.
    const double rounded = std::nearbyint(number);
    if (rounded >= 9.2e18 || rounded <= -9.2e18)
        throw rulmo::ConversionError(QStringLiteral("\"%1\" is not a valid integer value").arg(value.toString()));
    return static_cast<std::int64_t>(rounded);
}

double ReadReal(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return 0.0;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        throw rulmo::ConversionError(
            QStringLiteral("\"%1\" is not a valid floating point value").arg(value.toString()));
    return number;
}

void OpenStatement(db::Query& query, const QStringList& lines)
{
    query.close();
    query.sql().clear();
    query.sql().append(lines);
    query.open();
}

void ComputeSummaryReport(db::Query& qryTemp, db::Query& qryWork, const ReportInput& input, const ReportSink& sink)
{
    auto report = [&sink](const QString& line) {
        if (sink.reportLine)
            sink.reportLine(line);
    };
    const QString b = store::DateToKeyText(input.periodStart);
    const QString e = store::DateToKeyText(input.periodEnd);
    const QString& v = input.vehicleCondition;

    qryTemp.close();

    // Mileage.
    OpenStatement(qryTemp, {readingSumSql(QStringLiteral("max"), QStringLiteral("date1 < ") + b, v, QString())});
    const std::int64_t startReading = queryInteger(qryTemp, QStringLiteral("value2"));
    OpenStatement(
        qryTemp, {readingSumSql(QStringLiteral("max"), QStringLiteral("date1 <= ") + e, v, QStringLiteral(" "))});
    const std::int64_t endReading = qryTemp.isEmpty() ? startReading : queryInteger(qryTemp, QStringLiteral("value2"));
    // The period distance counts a vehicle with no reading before the period from its first
    // reading in it, not from 0.
    const std::int64_t periodStartReading
        = startReading + NewVehiclesStartReading(qryTemp, input.periodStart, input.periodEnd, v);
    const std::int64_t periodDistance = endReading - periodStartReading;
    report(QStringLiteral("Итого пробег (км): ") + QString::number(endReading) + QStringLiteral(", за период: ")
        + QString::number(periodDistance));

    // First purchase.
    OpenStatement(
        qryTemp, {QStringLiteral("select top 1 date1, name from pay where ") + v + QStringLiteral(" order by date1")});
    QDate firstDate;
    QString firstName;
    if (qryTemp.isEmpty()) {
        firstDate = QDate(2000, 1, 1);
        firstName = QStringLiteral("<неопределено>");
        if (sink.logLine)
            sink.logLine(QString::fromUtf8(kFirstPurchaseWarning));
    } else {
        qryTemp.first();
        firstDate = store::KeyToDate(static_cast<int>(ReadInteger(qryTemp.value(qryTemp.fieldByName(u"date1")))));
        firstName = qryTemp.value(qryTemp.fieldByName(u"name")).toString();
    }
    report(QStringLiteral("Первая покупка: ") + rulmo::sys::formatShortDate(firstDate) + QStringLiteral(" (")
        + firstName + QStringLiteral(")"));
    report(QStringLiteral("Время владения: ") + DateSpanText(firstDate, input.periodEnd));

    // Reading on the day of the first purchase.
    OpenStatement(qryTemp,
        {readingSumSql(QStringLiteral("min"), QStringLiteral("date1 = ") + store::DateToKeyText(firstDate), v,
            QStringLiteral("  "))});
    const std::int64_t firstReading = queryInteger(qryTemp, QStringLiteral("value2"));

    // Purchases.
    OpenStatement(qryTemp, {QStringLiteral("SELECT sum(value1) as summa FROM pay where ") + v});
    const double totalPurchases = queryReal(qryTemp, QStringLiteral("summa"));
    OpenStatement(qryTemp,
        {QStringLiteral("SELECT sum(value1) as summa FROM pay WHERE date1 >= ") + b + QStringLiteral("and date1 <= ")
            + e + QStringLiteral(" and ") + v});
    const double periodPurchases = queryReal(qryTemp, QStringLiteral("summa"));
    report(QStringLiteral("Итого затрат (руб): ") + money(totalPurchases) + QStringLiteral(", за период: ")
        + money(periodPurchases));

    // Fuel.
    OpenStatement(qryTemp, {QStringLiteral("SELECT sum(sum1) as summa, sum(volume) as summa1 FROM fuel where ") + v});
    const double totalFuelCost = queryReal(qryTemp, QStringLiteral("summa"));
    const double totalFuelVolume = queryReal(qryTemp, QStringLiteral("summa1"));
    OpenStatement(qryTemp,
        {QStringLiteral("SELECT sum(sum1) as summa, sum(volume) as summa1 FROM fuel WHERE date1 >= ") + b
            + QStringLiteral("and date1 <= ") + e + QStringLiteral(" and ") + v});
    const double periodFuelCost = queryReal(qryTemp, QStringLiteral("summa"));
    const double periodFuelVolume = queryReal(qryTemp, QStringLiteral("summa1"));
    report(QStringLiteral("Итого затрат на бензин (руб): ") + money(totalFuelCost) + QStringLiteral(", за период: ")
        + money(periodFuelCost) + QStringLiteral(" (") + money(periodFuelVolume) + QStringLiteral(" л.)"));

    QString consumption = QStringLiteral("Средний расход топлива на 100 км (л): ");
    const std::int64_t distanceSinceFirst = endReading - firstReading;
    if (distanceSinceFirst != 0)
        consumption += money(100.0 * totalFuelVolume / static_cast<double>(distanceSinceFirst));
    if (periodDistance != 0)
        consumption
            += QStringLiteral(", за период: ") + money(100.0 * periodFuelVolume / static_cast<double>(periodDistance));
    report(consumption);

    // The selected job: read from the job list as the vehicle filter shows it, dated by its payments.
    const int rememberedJob = qryWork.isEmpty() ? 0 : static_cast<int>(ReadInteger(qryWork.value(u"id")));
    if (!store::LocateByValue(qryWork, QStringLiteral("id"), input.selectedJob))
        store::LocateByValue(qryWork, QStringLiteral("id"), 0);
    QString jobName;
    std::int64_t jobDistance = 0;
    std::int64_t jobYears = 0;
    if (!qryWork.isEmpty()) {
        jobName = qryWork.value(u"name").toString();
        jobDistance = ReadInteger(qryWork.value(u"run"));
        jobYears = ReadInteger(qryWork.value(u"period"));
    }
    OpenStatement(qryTemp,
        {QStringLiteral("SELECT TOP 1 pay.[date1] FROM pay where pay.[wid] = "), QString::number(input.selectedJob),
            QStringLiteral(" and ") + v, QStringLiteral("order by pay.[date1] desc")});
    QString jobLine = QStringLiteral("Работа ") + kQuote + jobName + kQuote;
    if (qryTemp.recordCount() < 1) {
        jobLine += QStringLiteral(" ни разу не исполнялась с ") + firstDate.toString(QStringLiteral("dd.MM.yyyy"))
            + QStringLiteral(". ");
    } else {
        qryTemp.first();
        const auto lastJobKey = static_cast<int>(ReadInteger(qryTemp.value(qryTemp.fieldByName(u"date1"))));
        OpenStatement(qryTemp,
            {readingSumSql(QStringLiteral("max"), QStringLiteral("date1 <= ") + QString::number(lastJobKey), v,
                QStringLiteral("  "))});
        const std::int64_t serviceReading = queryInteger(qryTemp, QStringLiteral("value2"));
        jobLine += QStringLiteral(" была выполнена последний раз ") + store::KeyToDateText(lastJobKey)
            + QStringLiteral(" на пробеге ") + QString::number(serviceReading);
        const std::int64_t sinceService = endReading - serviceReading;
        if (jobDistance > 0 && sinceService > 0)
            jobLine += QStringLiteral(", остался пробег: ") + QString::number(jobDistance - sinceService);
        const QDate lastJobDate = store::KeyToDate(lastJobKey);
        if (jobYears > 0 && lastJobDate <= input.periodEnd) {
            const auto fullYears = static_cast<std::int64_t>(
                std::trunc(static_cast<double>(lastJobDate.daysTo(input.periodEnd)) / 365.25));
            jobLine += QStringLiteral(", осталось лет: ") + QString::number(jobYears - fullYears);
        }
    }
    report(jobLine);
    if (!store::LocateByValue(qryWork, QStringLiteral("id"), rememberedJob))
        store::LocateByValue(qryWork, QStringLiteral("id"), 0);

    // Fill-ups, up to the period end and within the period.
    auto fillUpLine = [&](const QString& caption) {
        qryTemp.first();
        report(caption + QString::number(ReadInteger(firstValueAt(qryTemp, 0)))
            + QStringLiteral(", в среднем объем (л): ") + money(ReadReal(firstValueAt(qryTemp, 1)))
            + QStringLiteral(", в среднем сумма (руб): ") + money(ReadReal(firstValueAt(qryTemp, 2))));
    };
    OpenStatement(qryTemp,
        {QStringLiteral("SELECT count(*), avg(volume), avg(sum1) from fuel where"),
            QStringLiteral("date1 <= ") + e + QStringLiteral(" and ") + v});
    if (!qryTemp.isEmpty())
        fillUpLine(QStringLiteral("Итого заправок: "));
    OpenStatement(qryTemp,
        {QStringLiteral("SELECT count(*), avg(volume), avg(sum1) from fuel where"), QStringLiteral("date1 <= ") + e,
            QStringLiteral("and date1 >= ") + b + QStringLiteral(" and ") + v});
    if (!qryTemp.isEmpty())
        fillUpLine(QStringLiteral("Заправок за период: "));

    qryTemp.close();
    qryTemp.sql().clear();
}

ReportOutput ComputeSummaryReport(db::Query& qryTemp, db::Query& qryWork, const ReportInput& input)
{
    ReportOutput output;
    ComputeSummaryReport(qryTemp, qryWork, input,
        ReportSink {[&output](const QString& line) { output.reportLines.append(line); },
            [&output](const QString& line) { output.logLines.append(line); }});
    return output;
}

} // namespace reports
