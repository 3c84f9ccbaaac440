// Opening the fuel screen's query (its join of fuel, place and trans) over a million fill-ups,
// against stepping the same statement's rows through the connection in the same run; the bytes
// the query holds per row against the fuel table's record length; filtering the buffered rows.
//
// Run by hand: bench_query [--benchmark_filter=...]. The base is written once into a temporary
// folder, or into $RULMO_BENCH_DIR/query_base when that is set (kept there for later runs).

#include "db/connection/connection.h"
#include "db/query/query.h"
#include "dbase/dbf_table.h"
#include "store/screen_queries.h"
#include "tools/bench_support/bench_support.h"
#include "store/empty_base.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace {

constexpr std::uint32_t kFuelRows = 1'000'000;
constexpr int kPlaces = 60;
constexpr int kVehicles = 4;

const QStringList kFuelSql = store::FuelQueryText();

const QString kPeriodAndVehicle = QStringLiteral("(date1 >= 20080101and date1 <= 20081231) and (TRID = 3 or TRID=0 )");
const QString kOtherPeriod = QStringLiteral("(date1 >= 20050101and date1 <= 20101231) and (0=0)");

QString baseFolder()
{
    return QDir(bench::benchFolder()).filePath(QStringLiteral("query_base"));
}

// An empty base, then a million fill-ups over twenty years, sixty places (every fiftieth fill-up
// without one) and four vehicles.
void makeBase(const QString& folder)
{
    const QString fuelPath = QDir(folder).filePath(QStringLiteral("fuel.dbf"));
    if (QFileInfo::exists(fuelPath)
        && dbase::Table::open(fuelPath, dbase::OpenMode::Shared)->recordCount() == kFuelRows)
        return;
    QDir(folder).removeRecursively();
    rulmo::base::makeEmptyBase(folder);
    bench::addPlaces(folder, kPlaces, QStringLiteral("АЗС №%1, Садовая ул."));
    bench::addVehicles(folder, kVehicles);
    auto fuel = dbase::Table::open(fuelPath, dbase::OpenMode::Exclusive);
    QRandomGenerator random(2008);
    const QDate start(2000, 1, 1);
    for (std::uint32_t i = 0; i < kFuelRows; ++i) {
        const QVariant place = i % 50 == 0 ? QVariant() : QVariant(qlonglong(i % kPlaces));
        bench::appendFillUp(
            *fuel, i, qlonglong(i % kVehicles), place, start.addDays(i % 7300), 500 + random.bounded(5500));
    }
}

struct Bench
{
    Bench()
    {
        const QString folder = baseFolder();
        makeBase(folder);
        recordLength = dbase::Table::open(QDir(folder).filePath(QStringLiteral("fuel.dbf")), dbase::OpenMode::Shared)
                           ->header()
                           .recordLength;
        connection.openFolder(folder);
        // The first statement over a table builds the connection's copy of it; keep that out of
        // the figures.
        stepThrough();
    }

    // Every value of every row taken once as the engine holds it, stored nowhere: what any
    // reader of the rows pays at least through the engine's interface.
    double readEveryValue()
    {
        db::ResultSet rows = connection.query(kFuelSql.join(u'\n'));
        const int columns = rows.columnCount();
        double sum = 0;
        while (rows.next()) {
            for (int c = 0; c < columns; ++c) {
                const db::ResultSet::RawValue v = rows.raw(c);
                sum += v.storage == db::ResultSet::Storage::Text ? double(v.text.size()) : v.real + double(v.integer);
            }
        }
        return sum;
    }

    std::int64_t stepThrough()
    {
        db::ResultSet rows = connection.query(kFuelSql.join(u'\n'));
        std::int64_t count = 0;
        while (rows.next())
            ++count;
        return count;
    }

    db::Connection connection;
    int recordLength = 0;
};

Bench& bench()
{
    static Bench b;
    return b;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The limit: the connection stepping through every row of the statement.
void stepStatement(benchmark::State& state)
{
    Bench& b = bench();
    std::int64_t rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = b.stepThrough());
    state.counters["rows"] = static_cast<double>(rows);
}

// Stepping and reading every column once, typed: what any reader of the rows pays at least.
void stepAndReadColumns(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        db::ResultSet rows = b.connection.query(kFuelSql.join(u'\n'));
        const int columns = rows.columnCount();
        double sum = 0;
        while (rows.next()) {
            for (int c = 0; c < columns; ++c) {
                if (rows.isNull(c))
                    continue;
                switch (rows.columnKind(c)) {
                case db::ValueKind::Integer:
                    sum += static_cast<double>(rows.integer(c));
                    break;
                case db::ValueKind::Number:
                    sum += rows.number(c);
                    break;
                case db::ValueKind::Date:
                    sum += static_cast<double>(rows.date(c).day());
                    break;
                case db::ValueKind::Text:
                    sum += static_cast<double>(rows.text(c).size());
                    break;
                case db::ValueKind::Logical:
                    sum += rows.logical(c) ? 1 : 0;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

// Opening the query (every row into the buffer), timed without the release of the buffer.
void openQuery(benchmark::State& state, bool filtered)
{
    Bench& b = bench();
    std::size_t bytes = 0;
    int shown = 0;
    for (auto _ : state) {
        db::Query query(b.connection, QStringLiteral("qryFuel"));
        query.sql() = kFuelSql;
        query.setFilter(filtered ? kPeriodAndVehicle : QStringLiteral("0=0"));
        query.setFiltered(true);
        const auto start = Clock::now();
        query.open();
        state.SetIterationTime(secondsSince(start));
        bytes = query.memoryUsage();
        shown = query.recordCount();
    }
    state.counters["rows_shown"] = shown;
    state.counters["bytes_per_row"] = static_cast<double>(bytes) / kFuelRows;
    state.counters["record_length"] = b.recordLength;
    state.counters["bytes_per_record_length"] = static_cast<double>(bytes) / kFuelRows / b.recordLength;
}

// Both in one iteration, so the ratio compares like with like on a shared machine: medians of
// the processor times and of each iteration's ratio (cpu_open_per_step), the steady figure when
// other work shares the cores. cpu_read_per_step: stepping and taking every value once through
// the engine's interface, the least that loading the rows can cost.
void openAgainstStep(benchmark::State& state)
{
    Bench& b = bench();
    std::vector<double> step, open, read, openRatio, readRatio;
    for (auto _ : state) {
        const auto start = Clock::now();
        step.push_back(bench::cpuOf([&] { benchmark::DoNotOptimize(b.stepThrough()); }));
        db::Query query(b.connection, QStringLiteral("qryFuel"));
        query.sql() = kFuelSql;
        query.setFilter(QStringLiteral("0=0"));
        query.setFiltered(true);
        open.push_back(bench::cpuOf([&] { query.open(); }));
        read.push_back(bench::cpuOf([&] { benchmark::DoNotOptimize(b.readEveryValue()); }));
        openRatio.push_back(open.back() / step.back());
        readRatio.push_back(read.back() / step.back());
        state.SetIterationTime(secondsSince(start));
    }
    state.counters["cpu_step_ms"] = bench::median(step) * 1000;
    state.counters["cpu_open_ms"] = bench::median(open) * 1000;
    state.counters["cpu_open_per_step"] = bench::median(openRatio);
    state.counters["cpu_read_per_step"] = bench::median(readRatio);
}

// A new screen filter over the buffered million rows.
void refilter(benchmark::State& state)
{
    Bench& b = bench();
    db::Query query(b.connection, QStringLiteral("qryFuel"));
    query.sql() = kFuelSql;
    query.setFilter(QStringLiteral("0=0"));
    query.setFiltered(true);
    query.open();
    bool flip = false;
    for (auto _ : state) {
        query.setFilter(flip ? kPeriodAndVehicle : kOtherPeriod);
        flip = !flip;
        benchmark::DoNotOptimize(query.recordCount());
    }
}

BENCHMARK(stepStatement)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(stepAndReadColumns)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(openQuery, all_rows, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(openQuery, screen_filter, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(openAgainstStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(refilter)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
