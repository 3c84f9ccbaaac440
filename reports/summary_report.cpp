/*
 * Turns the summary figures into the report's lines of text and holds the helpers that open a
 * statement and convert database values to numbers. SummaryLines picks the lines of one step, or
 * joins those of the whole report. ComputeSummaryReport hooks into the callback of
 * ComputeSummaryFigures and passes each step's lines to a sink as the step ends; its other form
 * collects the same output into lists. Within a step's callback only figures of that step and
 * earlier ones are filled, so a step's lines may use nothing later.
 */
#include "reports/summary_report.h"

#include "db/query/query.h"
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

QString mileageLine(const SummaryFigures& f)
{
    return QStringLiteral("Итого пробег (км): ") + QString::number(f.endReading) + QStringLiteral(", за период: ")
        + QString::number(f.periodDistance);
}

QStringList firstPurchaseLines(const SummaryFigures& f)
{
    return {QStringLiteral("Первая покупка: ") + rulmo::sys::formatShortDate(f.firstPurchaseDate)
            + QStringLiteral(" (") + f.firstPurchaseName + QStringLiteral(")"),
        QStringLiteral("Время владения: ") + DateSpanText(f.firstPurchaseDate, f.periodEnd)};
}

QString purchasesLine(const SummaryFigures& f)
{
    return QStringLiteral("Итого затрат (руб): ") + money(f.totalPurchases) + QStringLiteral(", за период: ")
        + money(f.periodPurchases);
}

QStringList fuelLines(const SummaryFigures& f)
{
    QString consumption = QStringLiteral("Средний расход топлива на 100 км (л): ");
    // A consumption is missing when its distance was 0; the caption is still printed, and the
    // period part is added only when it has a value.
    if (f.consumptionSinceFirst)
        consumption += money(*f.consumptionSinceFirst);
    if (f.periodConsumption)
        consumption += QStringLiteral(", за период: ") + money(*f.periodConsumption);
    return {QStringLiteral("Итого затрат на бензин (руб): ") + money(f.totalFuelCost) + QStringLiteral(", за период: ")
            + money(f.periodFuelCost) + QStringLiteral(" (") + money(f.periodFuelVolume) + QStringLiteral(" л.)"),
        consumption};
}

QString jobLine(const SummaryFigures& f)
{
    QString line = QStringLiteral("Работа ") + kQuote + f.jobName + kQuote;
    // Without a payment for the job there is no date or reading to show, so the line names the
    // start of the ownership instead and ends here.
    if (!f.lastJobKey)
        return line + QStringLiteral(" ни разу не исполнялась с ")
            + f.firstPurchaseDate.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(". ");
    line += QStringLiteral(" была выполнена последний раз ") + store::KeyToDateText(*f.lastJobKey)
        + QStringLiteral(" на пробеге ") + QString::number(f.lastJobReading);
    // The two remainders are independent, so a line may carry both, one or neither. The sign is
    // kept: a job 2000 km overdue shows -2000.
    if (f.jobDistanceLeft)
        line += QStringLiteral(", остался пробег: ") + QString::number(*f.jobDistanceLeft);
    if (f.jobYearsLeft)
        line += QStringLiteral(", осталось лет: ") + QString::number(*f.jobYearsLeft);
    return line;
}

QStringList fillUpLines(const QString& caption, const std::optional<FillUpFigures>& fillUps)
{
    // Missing figures give no line at all, while a count of 0 is still printed.
    if (!fillUps)
        return {};
    return {caption + QString::number(fillUps->count) + QStringLiteral(", в среднем объем (л): ")
        + money(fillUps->averageVolume) + QStringLiteral(", в среднем сумма (руб): ") + money(fillUps->averageSum)};
}

// The order of the full report's lines. A new step has to be added here too, or its lines would
// reach the sink but be absent from the joined report.
constexpr SummaryStep kSteps[] = {SummaryStep::Mileage, SummaryStep::FirstPurchase, SummaryStep::FirstPurchaseReading,
    SummaryStep::Purchases, SummaryStep::Fuel, SummaryStep::Job, SummaryStep::FillUpsToEnd,
    SummaryStep::PeriodFillUps};

} // namespace

// NULL reads as 0, integer types are taken as they are, and other values go through a double and
// are rounded: 2.5 gives 2 and 3.5 gives 4. Values that are not numbers throw ConversionError.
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
        // Kept apart from the double path, which cannot hold every integer above 2^53 exactly.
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
    // The limit sits just under 2^63, about 9.22e18, because casting a double outside the 64-bit
    // range is undefined.
    if (rounded >= 9.2e18 || rounded <= -9.2e18)
        throw rulmo::ConversionError(QStringLiteral("\"%1\" is not a valid integer value").arg(value.toString()));
    return static_cast<std::int64_t>(rounded);
}

// NULL reads as 0, so a sum over no rows becomes a plain zero; text that is not a number throws
// instead of passing as 0.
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

// Replaces whatever the query held, so rows of the previous statement must be read before this is
// called.
void OpenStatement(db::Query& query, const QStringList& lines)
{
    query.close();
    query.sql().clear();
    query.sql().append(lines);
    query.open();
}

QStringList SummaryLines(SummaryStep step, const SummaryFigures& figures)
{
    switch (step) {
    case SummaryStep::Mileage:
        return {mileageLine(figures)};
    case SummaryStep::FirstPurchase:
        return firstPurchaseLines(figures);
    case SummaryStep::FirstPurchaseReading:
        // This step has no line of its own; its reading goes into the consumption printed with the
        // fuel lines.
        return {};
    case SummaryStep::Purchases:
        return {purchasesLine(figures)};
    case SummaryStep::Fuel:
        return fuelLines(figures);
    case SummaryStep::Job:
        return {jobLine(figures)};
    case SummaryStep::FillUpsToEnd:
        return fillUpLines(QStringLiteral("Итого заправок: "), figures.fillUpsToEnd);
    case SummaryStep::PeriodFillUps:
        return fillUpLines(QStringLiteral("Заправок за период: "), figures.periodFillUps);
    }
    return {};
}

QStringList SummaryLines(const SummaryFigures& figures)
{
    QStringList lines;
    for (const SummaryStep step : kSteps)
        lines += SummaryLines(step, figures);
    return lines;
}

void ComputeSummaryReport(db::Query& qryTemp, db::Query& qryWork, const ReportInput& input, const ReportSink& sink)
{
    // Each step's lines are given as soon as its figures are read.
    ComputeSummaryFigures(qryTemp, qryWork, input, [&sink](SummaryStep step, const SummaryFigures& figures) {
        if (step == SummaryStep::FirstPurchase && !figures.firstPurchaseKnown && sink.logLine)
            sink.logLine(QString::fromUtf8(kFirstPurchaseWarning));
        // Comes after the warning so that a sink with only logLine set still gets it.
        if (!sink.reportLine)
            return;
        for (const QString& line : SummaryLines(step, figures))
            sink.reportLine(line);
    });
}

// Returns nothing if a statement throws, as the collected lines go with the exception; a caller
// that wants the lines before an error passes its own sink.
ReportOutput ComputeSummaryReport(db::Query& qryTemp, db::Query& qryWork, const ReportInput& input)
{
    ReportOutput output;
    ComputeSummaryReport(qryTemp, qryWork, input,
        ReportSink {[&output](const QString& line) { output.reportLines.append(line); },
            [&output](const QString& line) { output.logLines.append(line); }});
    return output;
}

} // namespace reports
