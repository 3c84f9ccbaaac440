/*
 * Runs the summary's SQL statements one after another and gathers their results into a
 * SummaryFigures value. ComputeSummaryFigures drives a FigureReader, whose methods share one
 * query, so a result has to be read before the next statement opens. Later steps build on earlier
 * ones: fuel and job figures need the end reading from the mileage step, and the first payment's
 * date decides which readings the next step sums. After each step the optional callback sees the
 * figures filled so far. The job list is a second query, which is moved to the selected job and
 * then back.
 */
#include "reports/summary_figures.h"

#include "db/query/query.h"
#include "reports/summary_report.h"
#include "reports/vehicle_mileage.h"
#include "store/dataset_helpers.h"
#include "store/record_filters.h"

#include <cmath>

namespace reports {

namespace {

// The first row's value of a named column; a missing row reads as NULL.
QVariant firstValue(db::Query& query, const QString& column)
{
    // The invalid value returned for an empty result becomes 0 in ReadInteger and ReadReal, just
    // as a NULL sum does.
    if (query.isEmpty())
        return {};
    query.first();
    return query.value(query.fieldByName(column));
}

// Reads by position, for aggregates that have no alias in their statement. There is no check for
// an empty result here, so the caller makes it first.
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
    // The inner select gives one reading per vehicle and the outer one adds them: highest readings
    // of 50000 and 30000 give value2 = 80000. With an empty beforeGroup, "group by" follows the
    // vehicle condition directly, so that condition has to end in a bracket, as "(0=0)" does.
    return QStringLiteral("select  sum (value1) as value2 from  (select  trid,  ") + aggregate
        + QStringLiteral("(value) as value1 from run where ") + dateCondition + QStringLiteral(" and  ") + vehicle
        + beforeGroup + QStringLiteral("group by trid)");
}

// Litres per 100 km, or nothing over no distance.
std::optional<double> consumption(double litres, std::int64_t distance)
{
    // Guards the division below; 40 litres over 500 km give 100 * 40 / 500 = 8.
    if (distance == 0)
        return std::nullopt;
    return 100.0 * litres / static_cast<double>(distance);
}

// Reads the statements in the report's order; `b` and `e` are the period's ends as date keys.
class FigureReader
{
public:
    // Keeps references to the query and the input, so both must outlive the reader. The period's
    // ends and the vehicle condition are turned into statement text once, here.
    FigureReader(db::Query& qryTemp, const ReportInput& input)
        : q(qryTemp)
        , in(input)
        , keys(store::PeriodKeyTexts(input.periodStart, input.periodEnd, input.vehicleCondition))
    {
    }

    void mileage(SummaryFigures& f)
    {
        // Strictly before the start, so that a reading taken on the first day belongs to the
        // period; the end date below is inclusive.
        OpenStatement(q, {readingSumSql(QStringLiteral("max"), QStringLiteral("date1 < ") + b, v, QString())});
        const std::int64_t startReading = queryInteger(q, QStringLiteral("value2"));
        OpenStatement(q, {readingSumSql(QStringLiteral("max"), QStringLiteral("date1 <= ") + e, v, QStringLiteral(" "))});
        // With no row at all, the end reading falls back to the start reading rather than to 0.
        f.endReading = q.isEmpty() ? startReading : queryInteger(q, QStringLiteral("value2"));
        // The period distance counts a vehicle with no reading before the period from its first
        // reading in it, not from 0.
        const std::int64_t periodStartReading
            = startReading + NewVehiclesStartReading(q, in.periodStart, in.periodEnd, v);
        // Example: one vehicle goes from 50000 before the period to 52000, another has its first
        // reading of 10000 inside it and ends at 11000. The start is 50000 + 10000, the end 63000,
        // and the distance 3000.
        f.periodDistance = f.endReading - periodStartReading;
    }

    void firstPurchase(SummaryFigures& f)
    {
        // Ordering by date with "top 1" leaves the earliest payment for the vehicle condition.
        OpenStatement(
            q, {QStringLiteral("select top 1 date1, name from pay where ") + v + QStringLiteral(" order by date1")});
        f.firstPurchaseKnown = !q.isEmpty();
        if (!f.firstPurchaseKnown) {
            f.firstPurchaseDate = QDate(2000, 1, 1);
            f.firstPurchaseName = QStringLiteral("<неопределено>");
            return;
        }
        q.first();
        f.firstPurchaseDate = store::KeyToDate(static_cast<int>(ReadInteger(q.value(q.fieldByName(u"date1")))));
        f.firstPurchaseName = q.value(q.fieldByName(u"name")).toString();
    }

    void firstPurchaseReading(SummaryFigures& f)
    {
        // Takes the lowest reading of that exact day. A vehicle with no reading on the day adds
        // nothing, and if none has one the result is 0, so consumption is then counted over the
        // whole end reading.
        OpenStatement(q,
            {readingSumSql(QStringLiteral("min"), QStringLiteral("date1 = ") + store::DateToKeyText(f.firstPurchaseDate),
                v, QStringLiteral("  "))});
        f.firstPurchaseReading = queryInteger(q, QStringLiteral("value2"));
    }

    void purchases(SummaryFigures& f)
    {
        OpenStatement(q, {QStringLiteral("SELECT sum(value1) as summa FROM pay where ") + v});
        f.totalPurchases = queryReal(q, QStringLiteral("summa"));
        // The same sum limited to the period, with both end dates included; a period without
        // payments gives a NULL sum, read as 0.
        OpenStatement(q,
            {QStringLiteral("SELECT sum(value1) as summa FROM pay WHERE date1 >= ") + b
                + QStringLiteral("and date1 <= ") + e + QStringLiteral(" and ") + v});
        f.periodPurchases = queryReal(q, QStringLiteral("summa"));
    }

    void fuel(SummaryFigures& f)
    {
        OpenStatement(q, {QStringLiteral("SELECT sum(sum1) as summa, sum(volume) as summa1 FROM fuel where ") + v});
        f.totalFuelCost = queryReal(q, QStringLiteral("summa"));
        f.totalFuelVolume = queryReal(q, QStringLiteral("summa1"));
        OpenStatement(q,
            {QStringLiteral("SELECT sum(sum1) as summa, sum(volume) as summa1 FROM fuel WHERE date1 >= ") + b
                + QStringLiteral("and date1 <= ") + e + QStringLiteral(" and ") + v});
        f.periodFuelCost = queryReal(q, QStringLiteral("summa"));
        f.periodFuelVolume = queryReal(q, QStringLiteral("summa1"));
        // Needs mileage() and firstPurchaseReading() to have run, since their fields are 0 until
        // then. With 800 litres, an end reading of 52000 and a first reading of 42000, the result
        // is 800 litres over 10000 km, or 8.
        f.consumptionSinceFirst = consumption(f.totalFuelVolume, f.endReading - f.firstPurchaseReading);
        f.periodConsumption = consumption(f.periodFuelVolume, f.periodDistance);
    }

    // The selected job: read from the job list as the vehicle filter shows it, dated by its payments.
    void job(db::Query& qryWork, SummaryFigures& f)
    {
        // An id that the list does not hold falls back to the row with id 0. The payment statement
        // below still uses the selected id.
        if (!store::LocateByValue(qryWork, QStringLiteral("id"), in.selectedJob))
            store::LocateByValue(qryWork, QStringLiteral("id"), 0);
        // These stay 0 for an empty job list, which leaves both "left" figures unset.
        std::int64_t jobDistance = 0;
        std::int64_t jobYears = 0;
        if (!qryWork.isEmpty()) {
            f.jobName = qryWork.value(u"name").toString();
            jobDistance = ReadInteger(qryWork.value(u"run"));
            jobYears = ReadInteger(qryWork.value(u"period"));
        }
        OpenStatement(q,
            {QStringLiteral("SELECT TOP 1 pay.[date1] FROM pay where pay.[wid] = "), QString::number(in.selectedJob),
                QStringLiteral(" and ") + v, QStringLiteral("order by pay.[date1] desc")});
        // No payment for the job: lastJobKey stays empty, and the report's job line reads that as
        // never done.
        if (q.recordCount() < 1)
            return;
        q.first();
        const auto lastJobKey = static_cast<int>(ReadInteger(q.value(q.fieldByName(u"date1"))));
        f.lastJobKey = lastJobKey;
        OpenStatement(q,
            {readingSumSql(QStringLiteral("max"), QStringLiteral("date1 <= ") + QString::number(lastJobKey), v,
                QStringLiteral("  "))});
        f.lastJobReading = queryInteger(q, QStringLiteral("value2"));
        // The payment search has no upper date limit, so the last job may lie after the period end
        // and this difference can be negative; the check below then sets nothing.
        const std::int64_t sinceService = f.endReading - f.lastJobReading;
        // Example: a job due every 10000 km, last done at 45000, with an end reading of 52000, has
        // 10000 - 7000 = 3000 left. An overdue job gives a negative number.
        if (jobDistance > 0 && sinceService > 0)
            f.jobDistanceLeft = jobDistance - sinceService;
        const QDate lastJobDate = store::KeyToDate(lastJobKey);
        // Skips a job paid for after the period end, for which the span of days would be negative.
        if (jobYears > 0 && lastJobDate <= in.periodEnd) {
            // Only full years count: 1000 days / 365.25 is about 2.7 and truncates to 2, so a job
            // due every 3 years has 1 left.
            const auto fullYears = static_cast<std::int64_t>(
                std::trunc(static_cast<double>(lastJobDate.daysTo(in.periodEnd)) / 365.25));
            f.jobYearsLeft = jobYears - fullYears;
        }
    }

    // Fill-ups up to the period end, or only those within the period.
    std::optional<FillUpFigures> fillUps(bool withinPeriod)
    {
        // The three aggregates are read below by position, so their order here must match
        // FillUpFigures: count, average volume, average sum.
        QStringList statement {QStringLiteral("SELECT count(*), avg(volume), avg(sum1) from fuel where")};
        if (withinPeriod)
            statement << QStringLiteral("date1 <= ") + e << QStringLiteral("and date1 >= ") + b + QStringLiteral(" and ") + v;
        else
            statement << QStringLiteral("date1 <= ") + e + QStringLiteral(" and ") + v;
        OpenStatement(q, statement);
        if (q.isEmpty())
            return std::nullopt;
        q.first();
        // A row for no fill-ups holds a count of 0 and NULL averages, which read as 0; that
        // differs from the empty result above, which gives no figures.
        return FillUpFigures {
            ReadInteger(firstValueAt(q, 0)), ReadReal(firstValueAt(q, 1)), ReadReal(firstValueAt(q, 2))};
    }

private:
    db::Query& q;
    const ReportInput& in;
    const store::PeriodKeys keys;
    // These three refer to strings inside this object's own keys, so a copied reader would still
    // point at the source's texts.
    const QString& b = keys.start;
    const QString& e = keys.end;
    const QString& v = keys.vehicle;
};

} // namespace

SummaryFigures ComputeSummaryFigures(
    db::Query& qryTemp, db::Query& qryWork, const ReportInput& input, const SummaryStepDone& stepDone)
{
    SummaryFigures f;
    f.periodStart = input.periodStart;
    f.periodEnd = input.periodEnd;
    auto done = [&](SummaryStep step) {
        // The callback may be empty. It receives the figures while they are being filled, so
        // fields of later steps still hold their defaults.
        if (stepDone)
            stepDone(step, f);
    };
    FigureReader read(qryTemp, input);
    qryTemp.close();
    // The columns that the statements below (and the charts after them) read, so that each table
    // file is read once for them all rather than again for each statement that needs another.
    qryTemp.connection().prepareAhead({QStringLiteral("select date1, trid, [value] from run"),
        QStringLiteral("select date1, trid, value1, wid from pay"),
        QStringLiteral("select date1, trid, volume, sum1 from fuel")});

    // Keep this order: firstPurchaseReading uses the date found by firstPurchase, and fuel and job
    // use the end reading found by mileage.
    read.mileage(f);
    done(SummaryStep::Mileage);
    read.firstPurchase(f);
    done(SummaryStep::FirstPurchase);
    read.firstPurchaseReading(f);
    done(SummaryStep::FirstPurchaseReading);
    read.purchases(f);
    done(SummaryStep::Purchases);
    read.fuel(f);
    done(SummaryStep::Fuel);

    // The job list goes back to the job it stood on once the job's figures are given.
    const int rememberedJob = qryWork.isEmpty() ? 0 : static_cast<int>(ReadInteger(qryWork.value(u"id")));
    read.job(qryWork, f);
    done(SummaryStep::Job);
    // Undoes the cursor move made by job(); an id that cannot be found falls back to the row with
    // id 0.
    if (!store::LocateByValue(qryWork, QStringLiteral("id"), rememberedJob))
        store::LocateByValue(qryWork, QStringLiteral("id"), 0);

    f.fillUpsToEnd = read.fillUps(false);
    done(SummaryStep::FillUpsToEnd);
    f.periodFillUps = read.fillUps(true);
    done(SummaryStep::PeriodFillUps);

    qryTemp.close();
    qryTemp.sql().clear();
    return f;
}

} // namespace reports
