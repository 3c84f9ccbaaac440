// Speed of the insight pages: each page's computation against the summary report's refresh (the
// report's statements with its job section, and the expense chart, as bench_report runs them),
// both measured in each iteration of the same run, as medians of processor time.
//   warm: one connection whose tables have been read before, as in a running window;
//   first: a new connection for each computation, which reads the tables it needs from the files.
// The arguments: rows of each of fuel, run and pay in the log base, and the vehicle (0: every one).
//
// Run by hand: bench_insights [--benchmark_filter=...]. The log bases are written once into
// $RULMO_BENCH_DIR (kept for later runs) or a temporary folder.

#include "db/connection/connection.h"
#include "db/query/query.h"
#include "insights/insight_pages.h"
#include "reports/charts.h"
#include "reports/summary_report.h"
#include "store/screen_queries.h"
#include "tools/bench_support/bench_support.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

using bench::cpuOf;
using bench::median;

const QDate kStart(2020, 1, 1);
const QDate kEnd(2020, 12, 31);

QString condition(int vehicle)
{
    return vehicle == 0 ? QStringLiteral("(0=0)") : QStringLiteral("(TRID = %1 or TRID=0 )").arg(vehicle);
}

// The refresh of the window: the summary report and the expense chart on its scratch and job queries.
std::size_t refresh(db::Connection& connection, int vehicle)
{
    db::Query qryTemp(connection, QStringLiteral("qryTemp"));
    qryTemp.setReadOnly(true);
    db::Query qryWork(connection, QStringLiteral("qryWork"));
    qryWork.sql() = store::WorkQueryText();
    qryWork.setFilter(condition(vehicle));
    qryWork.setFiltered(true);
    qryWork.open();
    const reports::ReportOutput report
        = reports::ComputeSummaryReport(qryTemp, qryWork, {kStart, kEnd, condition(vehicle), 1});
    const auto bars
        = reports::ComputeChartBars(reports::ChartKind::Expense, qryTemp, {kStart, kEnd, condition(vehicle)});
    if (report.reportLines.size() != 9)
        throw std::runtime_error("unexpected refresh result");
    return static_cast<std::size_t>(report.reportLines.join(QString()).size()) + bars.size();
}

std::size_t page(db::Connection& connection, insights::InsightKind kind, int vehicle)
{
    const insights::InsightResult result = insights::ComputeInsight(kind, connection, {kStart, kEnd, vehicle});
    std::size_t rows = 0;
    for (const auto& table : result.tables)
        rows += table.rows.size();
    return rows;
}

void measure(benchmark::State& state, insights::InsightKind kind, bool warm)
{
    const QString folder = bench::logBase(state.range(0));
    const int vehicle = static_cast<int>(state.range(1));
    db::Connection shared;
    if (warm) {
        shared.openFolder(folder);
        refresh(shared, vehicle);
        page(shared, kind, vehicle);
    }
    // Each computation runs once per iteration: a warm page lasts tens of milliseconds, well above
    // the clock's resolution, the refresh longer.
    std::vector<double> report, insight, ratio;
    std::size_t rows = 0;
    for (auto _ : state) {
        report.push_back(cpuOf([&] {
            if (warm) {
                benchmark::DoNotOptimize(refresh(shared, vehicle));
            } else {
                db::Connection connection;
                connection.openFolder(folder);
                benchmark::DoNotOptimize(refresh(connection, vehicle));
            }
        }));
        insight.push_back(cpuOf([&] {
            if (warm) {
                rows = page(shared, kind, vehicle);
            } else {
                db::Connection connection;
                connection.openFolder(folder);
                rows = page(connection, kind, vehicle);
            }
        }));
        ratio.push_back(insight.back() / report.back());
    }
    state.counters["cpu_refresh_ms"] = median(report) * 1000;
    state.counters["cpu_page_ms"] = median(insight) * 1000;
    state.counters["page_per_refresh"] = median(ratio);
    state.counters["rows"] = static_cast<double>(rows);
}

void registerAll()
{
    for (const bool warm : {true, false}) {
        for (const insights::InsightKind kind : insights::kInsightKinds) {
            const std::string name = (warm ? "warm/" : "first/") + insights::InsightCommandName(kind).toStdString();
            benchmark::RegisterBenchmark(
                name.c_str(), [kind, warm](benchmark::State& state) { measure(state, kind, warm); })
                ->Args({1000000, 3})
                ->Args({1000000, 0})
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    registerAll();
    return bench::runOverLogBases(argc, argv);
}
