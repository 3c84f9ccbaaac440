// Reading speed of the dBase library: every record of a fuel table read and its volume summed,
// beside a plain loop over the mapped file that parses the same field (the limit).
//
// Run by hand: bench_dbase [--benchmark_filter=...]. The tables (10,000 / 100,000 / 1,000,000
// rows) are written once into a temporary folder, or into $RULMO_BENCH_DIR when it is set (kept
// there for later runs).

#include "dbase/dbf_table.h"
#include "tools/bench_support/bench_support.h"
#include "store/empty_base.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>

namespace {

// The fuel table of an empty base, filled with `rows` fill-ups (written once per size).
QString fuelTable(std::int64_t rows)
{
    static std::map<std::int64_t, QString> made;
    if (auto it = made.find(rows); it != made.end())
        return it->second;
    const QString path = QDir(bench::benchFolder()).filePath(QStringLiteral("fuel_%1.dbf").arg(rows));
    if (!QFileInfo::exists(path)) {
        for (const rulmo::base::TableDefinition& table : rulmo::base::emptyBaseTables())
            if (table.name == QLatin1String("fuel"))
                dbase::Table::create(path, table.fields, table.options);
        auto table = dbase::Table::open(path, dbase::OpenMode::Exclusive);
        QRandomGenerator random(2008);
        const QDate start(2000, 1, 1);
        for (std::int64_t i = 0; i < rows; ++i) {
            const int centilitres = 500 + static_cast<int>(random.bounded(5500));
            bench::appendFillUp(*table, static_cast<std::uint32_t>(i), qlonglong(1 + i % 3), qlonglong(1 + i % 40),
                start.addDays(i / 3), centilitres);
        }
    }
    made[rows] = path;
    return path;
}

void readThroughLibrary(benchmark::State& state)
{
    const QString path = fuelTable(state.range(0));
    double sum = 0;
    for (auto _ : state) {
        auto table = dbase::Table::open(path, dbase::OpenMode::Shared);
        const int volume = table->fieldIndex(u"volume");
        const int recordLength = table->header().recordLength;
        const std::uint32_t block = 4096;
        const std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(block) * recordLength]);
        sum = 0;
        for (std::uint32_t first = 0; first < table->recordCount(); first += block) {
            const std::uint32_t count = std::min(block, table->recordCount() - first);
            table->readRaw(first, count, buffer.get());
            for (std::uint32_t i = 0; i < count; ++i) {
                const char* raw = buffer.get() + static_cast<std::size_t>(i) * recordLength;
                if (raw[0] == '*')
                    continue;
                if (const std::optional<double> v = table->decodeNumber(volume, raw))
                    sum += *v;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["sum"] = sum;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The data source opens a table for every statement: what one open (and close) costs.
void openTable(benchmark::State& state)
{
    const QString path = fuelTable(10'000);
    for (auto _ : state) {
        auto table = dbase::Table::open(path, dbase::OpenMode::Shared);
        benchmark::DoNotOptimize(table->recordCount());
    }
}

void mappedLoop(benchmark::State& state)
{
    const QString path = fuelTable(state.range(0));
    double sum = 0;
    for (auto _ : state) {
        const bench::MappedTable table(path);
        const auto [offset, length] = table.field(QStringLiteral("VOLUME"));
        sum = 0;
        for (std::uint32_t i = 0; i < table.records(); ++i) {
            const char* record = table.record(i);
            if (record[0] == '*')
                continue;
            const double v = bench::parseNumber(record + offset, length);
            if (!std::isnan(v)) // a blank field
                sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["sum"] = sum;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(readThroughLibrary)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(mappedLoop)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(openTable)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
