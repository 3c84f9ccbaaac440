// Speed of the refresh's computation: the summary report (S1..S12 with the job section) and the
// expense chart, run by the same code as the window on the scratch and job queries, warm (the
// data source has read the tables before) and first-time (a new connection each time), beside
// the limit: twelve plain scans of the table files reading only the fields each statement needs.
//
// Run by hand: bench_report [--benchmark_filter=...]. The tables (250,000 / 500,000 / 1,000,000
// rows each of fuel, run and pay, the benchmarks' shared log base) are written once into
// $RULMO_BENCH_DIR (kept for later runs) or a temporary folder.

#include "db/connection.h"
#include "db/query.h"
#include "reports/charts.h"
#include "reports/summary_report.h"
#include "store/screen_queries.h"
#include "tools/bench_support/bench_support.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>

namespace {

constexpr int kVehicle = 3;

const QDate kStart(2020, 1, 1);
const QDate kEnd(2020, 12, 31);
const QString kCondition = QStringLiteral("(TRID = %1 or TRID=0 )").arg(kVehicle);

// The window's queries over an open connection: the scratch query and the job list under the
// vehicle filter, standing on the selected job.
struct Window
{
    explicit Window(db::Connection& connection)
        : qryTemp(connection, QStringLiteral("qryTemp"))
        , qryWork(connection, QStringLiteral("qryWork"))
    {
        qryTemp.setReadOnly(true);
        qryWork.sql() = store::WorkQueryText();
        qryWork.setFilter(kCondition);
        qryWork.setFiltered(true);
        qryWork.open();
    }
    db::Query qryTemp;
    db::Query qryWork;
};

std::size_t refresh(Window& window)
{
    const reports::ReportOutput report
        = reports::ComputeSummaryReport(window.qryTemp, window.qryWork, {kStart, kEnd, kCondition, 1});
    const auto bars
        = reports::ComputeChartBars(reports::ChartKind::Expense, window.qryTemp, {kStart, kEnd, kCondition});
    if (report.reportLines.size() != 9 || bars.size() != 12)
        throw std::runtime_error("unexpected refresh result");
    return static_cast<std::size_t>(report.reportLines.join(QString()).size()) + bars.size();
}

void refreshFirstTime(benchmark::State& state)
{
    const QString folder = bench::logBase(state.range(0));
    for (auto _ : state) {
        db::Connection connection;
        connection.openFolder(folder);
        Window window(connection);
        benchmark::DoNotOptimize(refresh(window));
    }
    state.counters["peak_MiB"] = bench::peakMiB();
}

void refreshWarm(benchmark::State& state)
{
    const QString folder = bench::logBase(state.range(0));
    db::Connection connection;
    connection.openFolder(folder);
    Window window(connection);
    refresh(window);
    for (auto _ : state)
        benchmark::DoNotOptimize(refresh(window));
    state.counters["peak_MiB"] = bench::peakMiB();
}

// The limit: twelve plain scans of the files, reading only what each statement needs.
void limit(benchmark::State& state)
{
    bench::refreshLimit(state, kVehicle);
}

} // namespace

BENCHMARK(refreshFirstTime)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(refreshWarm)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(limit)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    return bench::runOverLogBases(argc, argv);
}
