// The main window's start against the report process: the built rulmo, started offscreen from a
// program folder of its own whose base is the benchmarks' log base, runs as a user starts it up to
// the moment its main window is shown with the report computed (a probe loaded into it ends it
// there), beside rulmo-report printing the report of the same period, vehicle and job from the
// same folder. Each iteration runs both; the counters give medians of processor time (user and
// system apart), of the time from start to end, of peak resident size, and of their ratios.
//
// Run by hand: bench_window [--benchmark_filter=...]. $RULMO_EXE, $RULMO_REPORT and
// $RULMO_WINDOW_PROBE name other builds of the programs and the probe; the tables go into
// $RULMO_BENCH_DIR as for every benchmark.

#include "tools/bench_support/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using bench::median;

QString given(const char* variable, const char* built)
{
    const QString path = qEnvironmentVariable(variable);
    return path.isEmpty() ? QString::fromLocal8Bit(built) : path;
}

// A copy of the built program's folder (the program, its pictures, help and report form) with the
// log base as its base and the period, vehicle and job of rulmo-report's arguments in its settings.
QString programFolder(std::int64_t rows, const QString& program)
{
    const QString folder = QDir(bench::benchFolder()).filePath(QStringLiteral("window_program_%1").arg(rows));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QDir source = QFileInfo(program).absoluteDir();
    QDirIterator files(source.path(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = source.relativeFilePath(path);
        if (relative.startsWith(u"base/"_s) || relative == u"rulmo.ini"_s)
            continue;
        const QString target = QDir(folder).filePath(relative);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(path, target);
    }
    QFile::link(bench::logBase(rows), QDir(folder).filePath(u"base"_s));
    QFile settings(QDir(folder).filePath(u"rulmo.ini"_s));
    if (!settings.open(QIODevice::WriteOnly))
        throw std::runtime_error("rulmo.ini");
    settings.write("[Filter]\r\nWorkID=1\r\nTransID=3\r\nDateBegin=01.01.2020\r\nDateEnd=31.12.2020\r\n");
    return folder;
}

QStringList reportArguments(const QString& folder)
{
    return {folder, u"--from"_s, u"2020-01-01"_s, u"--to"_s, u"2020-12-31"_s, u"--vehicle"_s, u"3"_s, u"--job"_s,
        u"1"_s};
}

void windowAgainstReport(benchmark::State& state)
{
    const QString built = given("RULMO_EXE", RULMO_EXE);
    const QString report = given("RULMO_REPORT", RULMO_REPORT_EXE);
    const QString probe = given("RULMO_WINDOW_PROBE", WINDOW_PROBE);
    if (!QFileInfo(built).isExecutable() || !QFileInfo(report).isExecutable()) {
        state.SkipWithError("rulmo or rulmo-report not found");
        return;
    }
    const QString folder = programFolder(state.range(0), built);
    const QString window = QDir(folder).filePath(QFileInfo(built).fileName());
    const QStringList environment = {u"QT_QPA_PLATFORM=offscreen"_s, u"LD_PRELOAD="_s + probe};
    std::vector<double> cpu[2], user[2], system[2], wall[2], peak[2], cpuRatio, wallRatio, peakRatio;
    for (auto _ : state) {
        const bench::ProcessUsage r = bench::runProcess(report, reportArguments(folder));
        const bench::ProcessUsage w = bench::runProcess(window, {}, environment);
        if (r.exitCode != 0 || w.exitCode != 0) {
            state.SkipWithError(w.exitCode == 3 ? "the window showed no report" : "a process failed");
            return;
        }
        for (const auto& [i, usage] : {std::pair {0, r}, std::pair {1, w}}) {
            cpu[i].push_back(usage.cpuSeconds);
            user[i].push_back(usage.userSeconds);
            system[i].push_back(usage.systemSeconds);
            wall[i].push_back(usage.wallSeconds);
            peak[i].push_back(usage.peakMiB);
        }
        cpuRatio.push_back(w.cpuSeconds / r.cpuSeconds);
        wallRatio.push_back(w.wallSeconds / r.wallSeconds);
        peakRatio.push_back(w.peakMiB / r.peakMiB);
    }
    for (const auto& [i, name] : {std::pair {0, "report"}, std::pair {1, "window"}}) {
        const std::string n(name);
        state.counters["cpu_" + n + "_ms"] = median(cpu[i]) * 1000;
        state.counters["user_" + n + "_ms"] = median(user[i]) * 1000;
        state.counters["sys_" + n + "_ms"] = median(system[i]) * 1000;
        state.counters["wall_" + n + "_ms"] = median(wall[i]) * 1000;
        state.counters["peak_" + n + "_MiB"] = median(peak[i]);
    }
    state.counters["cpu_window_per_report"] = median(cpuRatio);
    state.counters["wall_window_per_report"] = median(wallRatio);
    state.counters["peak_window_per_report"] = median(peakRatio);
}

} // namespace

BENCHMARK(windowAgainstReport)->Arg(0)->Arg(250000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return bench::runOverLogBases(argc, argv);
}
