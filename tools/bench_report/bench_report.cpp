// Speed of the refresh's computation: the summary report (S1..S12 with the job section) and the
// expense chart, run by the same code as the window on the scratch and job queries, warm (the
// data source has read the tables before) and first-time (a new connection each time), beside
// the limit: twelve plain scans of the table files reading only the fields each statement needs,
// and the floor of a first refresh: one such scan of each of fuel, run and pay. The *Against*
// benchmarks measure both sides in each iteration and give medians of processor time, the
// steady figure on a machine shared with other work; processAgainstPass runs rulmo-report (found
// beside this program's folder, or at $RULMO_REPORT) over the log base as a whole process,
// against this program doing the one pass (`bench_report --one-pass FOLDER`); allAgainstOne puts
// the refresh for every vehicle ("<Все>") beside the refresh for one. The window's start beside
// the report process is bench_window's.
//
// Run by hand: bench_report [--benchmark_filter=...]. The tables (250,000 / 500,000 / 1,000,000
// rows each of fuel, run and pay, the benchmarks' shared log base; 10,000,000 when a benchmark of
// that size is named) are written once into $RULMO_BENCH_DIR (kept for later runs) or a temporary
// folder. The one pass maps the files, so the ratio depends on how the page cache holds them:
// $RULMO_BENCH_CACHE=reread measures them as read back from the disk (see bench::logBase).

#include "db/connection/connection.h"
#include "db/query/query.h"
#include "reports/charts.h"
#include "reports/summary_report.h"
#include "store/screen_queries.h"
#include "tools/bench_support/bench_support.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

using bench::cpuOf;
using bench::median;

constexpr int kVehicle = 3;

const QDate kStart(2020, 1, 1);
const QDate kEnd(2020, 12, 31);

QString vehicleCondition(int vehicle)
{
    return vehicle == 0 ? QStringLiteral("(0=0)") : QStringLiteral("(TRID = %1 or TRID=0 )").arg(vehicle);
}

// The window's queries over an open connection: the scratch query and the job list under the
// vehicle filter, standing on the selected job.
struct Window
{
    explicit Window(db::Connection& connection, int vehicle = kVehicle)
        : qryTemp(connection, QStringLiteral("qryTemp"))
        , qryWork(connection, QStringLiteral("qryWork"))
        , condition(vehicleCondition(vehicle))
    {
        qryTemp.setReadOnly(true);
        qryWork.sql() = store::WorkQueryText();
        qryWork.setFilter(condition);
        qryWork.setFiltered(true);
        qryWork.open();
    }
    db::Query qryTemp;
    db::Query qryWork;
    QString condition;
};

std::size_t refresh(Window& window)
{
    const reports::ReportOutput report
        = reports::ComputeSummaryReport(window.qryTemp, window.qryWork, {kStart, kEnd, window.condition, 1});
    const auto bars
        = reports::ComputeChartBars(reports::ChartKind::Expense, window.qryTemp, {kStart, kEnd, window.condition});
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

// The first refresh (a new connection) against the one pass and the twelve scans.
void firstAgainstPass(benchmark::State& state)
{
    const QString folder = bench::logBase(state.range(0));
    std::vector<double> first, pass, scans;
    for (auto _ : state) {
        pass.push_back(cpuOf([&] { benchmark::DoNotOptimize(bench::refreshOnePass(folder, kVehicle)); }));
        scans.push_back(cpuOf([&] { benchmark::DoNotOptimize(bench::refreshScans(folder, kVehicle)); }));
        first.push_back(cpuOf([&] {
            db::Connection connection;
            connection.openFolder(folder);
            Window window(connection);
            benchmark::DoNotOptimize(refresh(window));
        }));
    }
    std::vector<double> ratio(first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        ratio[i] = first[i] / pass[i];
    state.counters["cpu_first_ms"] = median(first) * 1000;
    state.counters["cpu_pass_ms"] = median(pass) * 1000;
    state.counters["cpu_limit_ms"] = median(scans) * 1000;
    state.counters["first_per_pass"] = median(ratio);
    state.counters["pass_per_limit"] = median(pass) / median(scans);
}

// The warm refresh against the twelve scans.
void warmAgainstLimit(benchmark::State& state)
{
    const QString folder = bench::logBase(state.range(0));
    db::Connection connection;
    connection.openFolder(folder);
    Window window(connection);
    refresh(window);
    std::vector<double> warm, scans, ratio;
    for (auto _ : state) {
        scans.push_back(cpuOf([&] { benchmark::DoNotOptimize(bench::refreshScans(folder, kVehicle)); }));
        // Many refreshes per scan: one lasts a few milliseconds, near the clock's resolution.
        constexpr int kRepeat = 20;
        warm.push_back(cpuOf([&] {
            for (int i = 0; i < kRepeat; ++i)
                benchmark::DoNotOptimize(refresh(window));
        }) / kRepeat);
        ratio.push_back(warm.back() / scans.back());
    }
    state.counters["cpu_warm_ms"] = median(warm) * 1000;
    state.counters["cpu_limit_ms"] = median(scans) * 1000;
    state.counters["warm_per_limit"] = median(ratio);
}

// The refresh under "<Все>" (every vehicle) against the refresh for one vehicle, first-time and
// warm: the work of every vehicle together should cost about what their rows cost, not a
// multiple of it per vehicle.
void allAgainstOne(benchmark::State& state)
{
    const QString folder = bench::logBase(state.range(0));
    auto first = [&](int vehicle) {
        return cpuOf([&] {
            db::Connection connection;
            connection.openFolder(folder);
            Window window(connection, vehicle);
            benchmark::DoNotOptimize(refresh(window));
        });
    };
    db::Connection connection;
    connection.openFolder(folder);
    Window one(connection, kVehicle);
    Window all(connection, 0);
    refresh(one);
    refresh(all);
    auto warm = [&](Window& window) {
        constexpr int kRepeat = 5;
        return cpuOf([&] {
            for (int i = 0; i < kRepeat; ++i)
                benchmark::DoNotOptimize(refresh(window));
        }) / kRepeat;
    };
    std::vector<double> firstOne, firstAll, warmOne, warmAll, firstRatio, warmRatio;
    for (auto _ : state) {
        firstOne.push_back(first(kVehicle));
        firstAll.push_back(first(0));
        warmOne.push_back(warm(one));
        warmAll.push_back(warm(all));
        firstRatio.push_back(firstAll.back() / firstOne.back());
        warmRatio.push_back(warmAll.back() / warmOne.back());
    }
    state.counters["cpu_first_one_ms"] = median(firstOne) * 1000;
    state.counters["cpu_first_all_ms"] = median(firstAll) * 1000;
    state.counters["cpu_warm_one_ms"] = median(warmOne) * 1000;
    state.counters["cpu_warm_all_ms"] = median(warmAll) * 1000;
    state.counters["first_all_per_one"] = median(firstRatio);
    state.counters["warm_all_per_one"] = median(warmRatio);
}

// rulmo-report as a whole process over a program folder whose base is the log base (start,
// connect, first refresh), against a process doing the one pass; processor time and peak
// resident size of each.
QString reportProgram()
{
    const QString given = qEnvironmentVariable("RULMO_REPORT");
    if (!given.isEmpty())
        return given;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../rulmo-report/rulmo-report"));
}

QString reportProgramFolder(std::int64_t rows)
{
    const QString folder = QDir(bench::benchFolder()).filePath(QStringLiteral("report_program_%1").arg(rows));
    const QString base = QDir(folder).filePath(QStringLiteral("base"));
    if (!QFileInfo(base).isDir()) {
        QDir().mkpath(folder);
        QFile::remove(base);
        QFile::link(bench::logBase(rows), base);
    }
    return folder;
}

QStringList reportArguments(std::int64_t rows)
{
    return {reportProgramFolder(rows), QStringLiteral("--from"), kStart.toString(Qt::ISODate), QStringLiteral("--to"),
        kEnd.toString(Qt::ISODate), QStringLiteral("--vehicle"), QString::number(kVehicle), QStringLiteral("--job"),
        QStringLiteral("1")};
}

void processAgainstPass(benchmark::State& state)
{
    const QString program = reportProgram();
    if (!QFileInfo(program).isExecutable()) {
        state.SkipWithError("rulmo-report not found: build it, or name it in $RULMO_REPORT");
        return;
    }
    const QStringList arguments = reportArguments(state.range(0));
    const QString self = QCoreApplication::applicationFilePath();
    const QString folder = bench::logBase(state.range(0));
    std::vector<double> report, pass, ratio, reportPeak, passPeak, userRatio, systemRatio, reportUser, reportSystem,
        passUser, passSystem;
    for (auto _ : state) {
        const bench::ProcessUsage p = bench::runProcess(self, {QStringLiteral("--one-pass"), folder});
        const bench::ProcessUsage r = bench::runProcess(program, arguments);
        if (r.exitCode != 0 || p.exitCode != 0) {
            state.SkipWithError("a process failed");
            return;
        }
        pass.push_back(p.cpuSeconds);
        report.push_back(r.cpuSeconds);
        ratio.push_back(r.cpuSeconds / p.cpuSeconds);
        reportUser.push_back(r.userSeconds);
        reportSystem.push_back(r.systemSeconds);
        passUser.push_back(p.userSeconds);
        passSystem.push_back(p.systemSeconds);
        userRatio.push_back(r.userSeconds / p.userSeconds);
        systemRatio.push_back(r.systemSeconds / p.systemSeconds);
        passPeak.push_back(p.peakMiB);
        reportPeak.push_back(r.peakMiB);
    }
    state.counters["cpu_report_ms"] = median(report) * 1000;
    state.counters["cpu_pass_ms"] = median(pass) * 1000;
    state.counters["report_per_pass"] = median(ratio);
    // User and system time apart: a mapped pass costs little system time, a copy fills memory.
    state.counters["user_report_ms"] = median(reportUser) * 1000;
    state.counters["user_pass_ms"] = median(passUser) * 1000;
    state.counters["user_per_pass"] = median(userRatio);
    state.counters["sys_report_ms"] = median(reportSystem) * 1000;
    state.counters["sys_pass_ms"] = median(passSystem) * 1000;
    state.counters["sys_per_pass"] = median(systemRatio);
    // The same parts from the sums of every run: each tick counts once, so these move far less
    // from run to run than the medians of each run's parts.
    auto sum = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); };
    state.counters["user_per_pass_of_sums"] = sum(reportUser) / sum(passUser);
    state.counters["sys_per_pass_of_sums"] = sum(reportSystem) / sum(passSystem);
    state.counters["report_peak_MiB"] = median(reportPeak);
    state.counters["pass_peak_MiB"] = median(passPeak);
}

} // namespace

BENCHMARK(firstAgainstPass)->Arg(250000)->Arg(500000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(warmAgainstLimit)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(allAgainstOne)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
// Thirty-one runs of each process: the system parts a short process's time into user and system
// time by where the clock's ticks found it (250 a second here), so one run's parts are rough, their
// sum exact.
BENCHMARK(processAgainstPass)->Arg(250000)->Arg(500000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(31);
BENCHMARK(refreshFirstTime)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(refreshWarm)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(limit)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The floor as a process of its own: start, one pass, exit.
    if (argc == 3 && std::strcmp(argv[1], "--one-pass") == 0) {
        QCoreApplication application(argc, argv);
        return bench::refreshOnePass(QString::fromLocal8Bit(argv[2]), kVehicle) > 0 ? 0 : 1;
    }
    QCoreApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    return bench::runOverLogBases(argc, argv);
}
