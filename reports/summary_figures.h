#pragma once
// The figures of the summary report, read once from the data source: mileage, first purchase,
// money spent, fuel, the chosen job and fill-ups. The report's lines, the command-line report and
// other pages are all written from these.

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace db {
class Query;
}

namespace reports {

struct ReportInput
{
    QDate periodStart; // the header's period fields, whole dates
    QDate periodEnd;
    QString vehicleCondition; // "(0=0)" or "(TRID = 3 or TRID=0 )", pasted into every statement
    int selectedJob = 0;
};

struct FillUpFigures
{
    std::int64_t count = 0;
    double averageVolume = 0; // litres
    double averageSum = 0; // roubles
};

struct SummaryFigures
{
    QDate periodStart;
    QDate periodEnd;

    // Readings summed over the vehicles: the highest up to the period end, and the distance in the period.
    std::int64_t endReading = 0;
    std::int64_t periodDistance = 0;

    // The first payment; without one the report counts from 1 January 2000.
    bool firstPurchaseKnown = false;
    QDate firstPurchaseDate;
    QString firstPurchaseName;
    std::int64_t firstPurchaseReading = 0; // the lowest readings on its day, summed

    double totalPurchases = 0;
    double periodPurchases = 0;
    double totalFuelCost = 0;
    double totalFuelVolume = 0;
    double periodFuelCost = 0;
    double periodFuelVolume = 0;
    // Litres per 100 km since the first purchase and in the period; nothing when no distance was run.
    std::optional<double> consumptionSinceFirst;
    std::optional<double> periodConsumption;

    // The selected job as the job list shows it, and when it was last paid for.
    QString jobName;
    std::optional<int> lastJobKey; // date key of the latest payment for the job
    std::int64_t lastJobReading = 0; // the highest readings up to that day, summed
    std::optional<std::int64_t> jobDistanceLeft; // when the job recurs after a distance already begun
    std::optional<std::int64_t> jobYearsLeft; // when it recurs after years and was done by the period end

    std::optional<FillUpFigures> fillUpsToEnd; // every fill-up up to the period end
    std::optional<FillUpFigures> periodFillUps;
};

// The figures are read in these steps, in this order; each step's lines can be written as soon
// as it is done, so that an error of a later statement keeps the lines before it.
enum class SummaryStep { Mileage, FirstPurchase, FirstPurchaseReading, Purchases, Fuel, Job, FillUpsToEnd, PeriodFillUps };

using SummaryStepDone = std::function<void(SummaryStep, const SummaryFigures&)>;

// Runs the report's statements on `qryTemp` (closed and its text cleared at the end) and reads the
// selected job on `qryWork`, which stands on the job it stood on afterwards. Errors of the data
// source propagate; the steps reported to `stepDone` up to then stay reported.
SummaryFigures ComputeSummaryFigures(
    db::Query& qryTemp, db::Query& qryWork, const ReportInput& input, const SummaryStepDone& stepDone = {});

} // namespace reports
