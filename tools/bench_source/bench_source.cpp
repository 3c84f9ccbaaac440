// Speed of the data source on the summary report's refresh: the twelve statements and the
// expense chart's, over fuel, run and pay of equal size, warm (copies and indexes built) and
// cold (first use after opening), beside twelve plain scans of the mapped files that parse only
// the fields each statement needs (the limit). Also the peak resident size, and the refresh right
// after the connection saved a fill-up and an odometer reading itself.
//
// Run by hand: bench_source [--benchmark_filter=...]. The tables (250,000 / 500,000 / 1,000,000
// rows each, the benchmarks' shared log base) are written once into $RULMO_BENCH_DIR (kept for later
// runs) or a temporary folder.

#include "db/connection/connection.h"
#include "tools/bench_support/bench_support.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kVehicle = 3; // the selected vehicle
const QString B = QStringLiteral("20200101");
const QString E = QStringLiteral("20201231");

QString lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n'));
}

// The refresh: S1..S12 as the report pastes them, and the expense chart.
QStringList refreshStatements()
{
    const QString v = QStringLiteral("(TRID = %1 or TRID=0 )").arg(kVehicle);
    return {
        u"select  sum (value1) as value2 from  (select  trid,  max(value) as value1 from run where date1 < "_s + B
            + u" and  "_s + v + u"group by trid)"_s,
        u"select  sum (value1) as value2 from  (select  trid,  max(value) as value1 from run where date1 <= "_s + E
            + u" and  "_s + v + u" group by trid)"_s,
        u"select top 1 date1, name from pay where "_s + v + u" order by date1"_s,
        u"select  sum (value1) as value2 from  (select  trid,  min(value) as value1 from run where date1 = 19810105"
        u" and  "_s
            + v + u"  group by trid)"_s,
        u"SELECT sum(value1) as summa FROM pay where "_s + v,
        u"SELECT sum(value1) as summa FROM pay WHERE date1 >= "_s + B + u"and date1 <= "_s + E + u" and "_s + v,
        u"SELECT sum(sum1) as summa, sum(volume) as summa1 FROM fuel where "_s + v,
        u"SELECT sum(sum1) as summa, sum(volume) as summa1 FROM fuel WHERE date1 >= "_s + B + u"and date1 <= "_s + E
            + u" and "_s + v,
        lines({u"SELECT TOP 1 pay.[date1] FROM pay where pay.[wid] = "_s, u"1"_s, u" and "_s + v,
            u"order by pay.[date1] desc"_s}),
        u"select  sum (value1) as value2 from  (select  trid,  max(value) as value1 from run where date1 <= 20201115"
        u" and  "_s
            + v + u"  group by trid)"_s,
        lines({u"SELECT count(*), avg(volume), avg(sum1) from fuel where"_s, u"date1 <= "_s + E + u" and "_s + v}),
        lines({u"SELECT count(*), avg(volume), avg(sum1) from fuel where"_s, u"date1 <= "_s + E,
            u"and date1 >= "_s + B + u" and "_s + v}),
        lines({u"SELECT pay.date1, SUM(pay.value1) as summa FROM pay where"_s, u"(pay.date1 >= "_s + B + u" and "_s,
            u" pay.date1 <= "_s + E + u") and "_s + v, u" group by pay.date1"_s}),
    };
}

double runRefresh(db::Connection& connection, const QStringList& statements)
{
    double check = 0;
    for (const QString& sql : statements) {
        db::ResultSet rs = connection.query(sql);
        while (rs.next())
            for (int c = 0; c < rs.columnCount(); ++c)
                check += rs.number(c);
    }
    return check;
}

void refreshCold(benchmark::State& state)
{
    const QString folder = bench::logBase(state.range(0));
    const QStringList statements = refreshStatements();
    for (auto _ : state) {
        db::Connection connection;
        connection.openFolder(folder);
        benchmark::DoNotOptimize(runRefresh(connection, statements));
    }
    state.counters["peak_MiB"] = bench::peakMiB();
}

void refreshWarm(benchmark::State& state)
{
    const QString folder = bench::logBase(state.range(0));
    const QStringList statements = refreshStatements();
    db::Connection connection;
    connection.openFolder(folder);
    runRefresh(connection, statements);
    for (auto _ : state)
        benchmark::DoNotOptimize(runRefresh(connection, statements));
    state.counters["peak_MiB"] = bench::peakMiB();
}

// Saving an edited fill-up and an odometer reading as the record rules write them (every field
// given), then the refresh. The connection's own writes go into its copies and their indexes, so
// the refresh should cost what a warm one does (refresh_ms) and read no table again
// (copies_read). save_ms is the mean of the saves, the first included (it loads the columns and
// builds the index that finding a record by its key needs); save_median_ms and
// cpu_save_median_ms the typical one. The same values are written back and the files' times restored afterwards: the
// shared base stays as it was.
void refreshAfterSave(benchmark::State& state)
{
    const QString folder = bench::logBase(state.range(0));
    const QStringList statements = refreshStatements();
    const QStringList saves = {
        QStringLiteral(
            "update fuel set id = id, trid = trid, pid = pid, date2 = date2, date1 = date1, volume = volume, "
            "sum1 = sum1, rate = rate where id = 1000"),
        QStringLiteral(
            "update run set id = id, trid = trid, date2 = date2, date1 = date1, value = value where id = 1000"),
    };
    std::vector<std::pair<std::filesystem::path, std::filesystem::file_time_type>> times;
    for (const char* table : {"fuel.dbf", "run.dbf"}) {
        const std::filesystem::path file(QDir(folder).filePath(QString::fromLatin1(table)).toStdString());
        times.emplace_back(file, std::filesystem::last_write_time(file));
    }
    using Clock = std::chrono::steady_clock;
    double saveSeconds = 0;
    double refreshSeconds = 0;
    std::vector<double> savesWall, savesCpu; // each save's, the first (which builds what saves need) included
    std::uint64_t copiesRead = 0;
    {
        db::Connection connection;
        connection.openFolder(folder);
        runRefresh(connection, statements);
        const std::uint64_t before = connection.copiesRead();
        for (auto _ : state) {
            auto start = Clock::now();
            const double cpu = bench::cpuSeconds();
            for (const QString& sql : saves)
                connection.execute(sql);
            savesCpu.push_back(bench::cpuSeconds() - cpu);
            savesWall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            saveSeconds += savesWall.back();
            start = Clock::now();
            benchmark::DoNotOptimize(runRefresh(connection, statements));
            const double refresh = std::chrono::duration<double>(Clock::now() - start).count();
            refreshSeconds += refresh;
            state.SetIterationTime(refresh);
        }
        copiesRead = connection.copiesRead() - before;
    }
    for (const auto& [file, time] : times)
        std::filesystem::last_write_time(file, time);
    const auto n = static_cast<double>(state.iterations());
    state.counters["save_ms"] = saveSeconds / n * 1000;
    // The typical save: the median, the two statements together.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    state.counters["save_median_ms"] = median(savesWall) * 1000;
    state.counters["cpu_save_median_ms"] = median(savesCpu) * 1000;
    state.counters["refresh_ms"] = refreshSeconds / n * 1000;
    state.counters["copies_read"] = static_cast<double>(copiesRead);
}

// Adding a fill-up (as the record rules write it, every field given), then the refresh, on a copy
// of the log base made for it (it grows by a record per iteration). An insert should cost the same
// whatever the size of the table.
void refreshAfterInsert(benchmark::State& state)
{
    const QString base = bench::logBase(state.range(0));
    const QString folder = QDir(bench::benchFolder()).filePath(QStringLiteral("insert_base_%1").arg(state.range(0)));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // With the originals' times: a file written just now might still change within the same
    // tick of the clock, and is read afresh by every statement until that has passed.
    for (const QString& file : QDir(base).entryList(QDir::Files)) {
        QFile::copy(QDir(base).filePath(file), QDir(folder).filePath(file));
        std::filesystem::last_write_time(QDir(folder).filePath(file).toStdString(),
            std::filesystem::last_write_time(QDir(base).filePath(file).toStdString()));
    }
    const QStringList statements = refreshStatements();
    std::vector<double> wall, cpu;
    std::uint64_t copiesRead = 0;
    {
        db::Connection connection;
        connection.openFolder(folder);
        runRefresh(connection, statements);
        const std::uint64_t before = connection.copiesRead();
        qlonglong id = state.range(0) + 1;
        for (auto _ : state) {
            const QString sql = QStringLiteral("insert into fuel (id, trid, pid, date2, date1, volume, sum1, rate) "
                                               "values (%1, %2, 7, '2020-12-31', 20201231, 40.5, 2126.25, 1)")
                                    .arg(id++)
                                    .arg(kVehicle);
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = bench::cpuSeconds();
            connection.execute(sql);
            cpu.push_back(bench::cpuSeconds() - cpuStart);
            wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            benchmark::DoNotOptimize(runRefresh(connection, statements));
        }
        copiesRead = connection.copiesRead() - before;
    }
    QDir(folder).removeRecursively();
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    state.counters["insert_median_ms"] = median(wall) * 1000;
    state.counters["cpu_insert_median_ms"] = median(cpu) * 1000;
    state.counters["copies_read"] = static_cast<double>(copiesRead);
}

// The limit: twelve plain scans of the mapped files, each parsing only the fields its statement
// needs.
void limit(benchmark::State& state)
{
    bench::refreshLimit(state, kVehicle);
}

} // namespace

// The data source first, so that its peak resident size is not the mapped files'.
BENCHMARK(refreshCold)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(refreshWarm)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(refreshAfterSave)
    ->Arg(250000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);
BENCHMARK(refreshAfterInsert)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(limit)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runOverLogBases(argc, argv);
}
