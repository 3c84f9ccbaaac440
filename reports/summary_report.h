#pragma once
// The summary report: mileage, time of ownership, money spent, fuel consumption, the state of the
// chosen job and fill-up statistics for a period and a vehicle, computed with SQL statements on
// the scratch query (summary_figures.h), then written as lines. No widgets: the window and
// rulmo-report write the lines where they belong.

#include "reports/date_span.h"
#include "reports/summary_figures.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>

namespace db {
class Query;
}

namespace reports {

// Where the lines go as they are made; an error keeps the lines given so far.
struct ReportSink
{
    std::function<void(const QString&)> reportLine; // the report area
    std::function<void(const QString&)> logLine; // the log area
};

struct ReportOutput
{
    QStringList reportLines;
    QStringList logLines;
};

inline constexpr const char* kFirstPurchaseWarning
    = "ВНИМАНИЕ! Дата первой покупки неопределена и установлена на 01.01.2000 !!!";

// The report lines written from one step's figures (none for a step that only reads).
QStringList SummaryLines(SummaryStep step, const SummaryFigures& figures);
// Every line of the report, in order.
QStringList SummaryLines(const SummaryFigures& figures);

// Runs the report's statements on `qryTemp` (closed and its text cleared at the end) and the job
// section on `qryWork`, which stands on the same job afterwards. Errors of the data source
// propagate; the lines given to `sink` up to then stay given.
void ComputeSummaryReport(db::Query& qryTemp, db::Query& qryWork, const ReportInput& input, const ReportSink& sink);
ReportOutput ComputeSummaryReport(db::Query& qryTemp, db::Query& qryWork, const ReportInput& input);

// Loads `lines` into the query (closed, text cleared, lines added) and opens it.
void OpenStatement(db::Query& query, const QStringList& lines);

// A result value read as an integer: a fraction rounds to the nearest, halves to even; NULL is 0.
std::int64_t ReadInteger(const QVariant& value);
// A result value read as a real number; NULL is 0.
double ReadReal(const QVariant& value);

} // namespace reports
