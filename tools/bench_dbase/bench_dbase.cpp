// Reading speed of the dBase library: every record of a fuel table read and its volume summed,
// beside a plain loop over the mapped file that parses the same field (the limit).
//
// Run by hand: bench_dbase [--benchmark_filter=...]. The tables (10,000 / 100,000 / 1,000,000
// rows) are written once into a temporary folder, or into $RULMO_BENCH_DIR when it is set (kept
// there for later runs).

#include "dbase/dbf_table.h"
#include "tools/mkbase/empty_base.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

QString benchFolder()
{
    static std::unique_ptr<QTemporaryDir> temporary;
    const QByteArray given = qgetenv("RULMO_BENCH_DIR");
    if (!given.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(given));
        return QString::fromLocal8Bit(given);
    }
    if (!temporary)
        temporary = std::make_unique<QTemporaryDir>();
    return temporary->path();
}

// The fuel table of an empty base, filled with `rows` fill-ups (written once per size).
QString fuelTable(std::int64_t rows)
{
    static std::map<std::int64_t, QString> made;
    if (auto it = made.find(rows); it != made.end())
        return it->second;
    const QString path = QDir(benchFolder()).filePath(QStringLiteral("fuel_%1.dbf").arg(rows));
    if (!QFileInfo::exists(path)) {
        for (const rulmo::base::TableDefinition& table : rulmo::base::emptyBaseTables())
            if (table.name == QLatin1String("fuel"))
                dbase::Table::create(path, table.fields, table.options);
        auto table = dbase::Table::open(path, dbase::OpenMode::Exclusive);
        QRandomGenerator random(2008);
        const QDate start(2000, 1, 1);
        for (std::int64_t i = 0; i < rows; ++i) {
            const QDate day = start.addDays(i / 3);
            const qint64 volume = 500 + random.bounded(5500); // hundredths of a litre
            const qint64 price = volume * 5250 / 100; // kopecks at 52.50 a litre
            table->appendRecord({qlonglong(i + 1), qlonglong(1 + i % 3), qlonglong(1 + i % 40), day,
                qlonglong(day.year() * 10000 + day.month() * 100 + day.day()), static_cast<double>(volume) / 100.0,
                static_cast<double>(price) / 100.0, qlonglong(i % 6)});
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

constexpr double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The field parsed in place: blanks, a sign, digits with one point.
inline bool parseField(const char* p, const char* end, double& out)
{
    while (p < end && *p == ' ')
        ++p;
    if (p == end)
        return false;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    std::uint64_t mantissa = 0;
    int fraction = 0;
    bool point = false;
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned>(*p - '0');
        if (d < 10) {
            mantissa = mantissa * 10 + d;
            fraction += point;
        } else if (*p == '.') {
            point = true;
        } else {
            break;
        }
    }
    const double value = static_cast<double>(mantissa) / kPow10[fraction];
    out = negative ? -value : value;
    return true;
}

void mappedLoop(benchmark::State& state)
{
    const QString path = fuelTable(state.range(0));
    // The field's place is taken from the library once; the loop itself knows nothing of it.
    int offset = 0;
    int length = 0;
    {
        auto table = dbase::Table::open(path, dbase::OpenMode::Shared);
        const dbase::Field& f = table->fields()[static_cast<std::size_t>(table->fieldIndex(u"volume"))];
        offset = f.offset;
        length = f.length;
    }
    double sum = 0;
    for (auto _ : state) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        struct stat st;
        ::fstat(fd, &st);
        const auto size = static_cast<std::size_t>(st.st_size);
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        const char* bytes = static_cast<const char*>(mapped);
        std::uint32_t count = 0;
        std::uint16_t headerLength = 0;
        std::uint16_t recordLength = 0;
        std::memcpy(&count, bytes + 4, 4);
        std::memcpy(&headerLength, bytes + 8, 2);
        std::memcpy(&recordLength, bytes + 10, 2);
        sum = 0;
        const char* record = bytes + headerLength;
        for (std::uint32_t i = 0; i < count; ++i, record += recordLength) {
            if (record[0] == '*')
                continue;
            double v = 0;
            if (parseField(record + offset, record + offset + length, v))
                sum += v;
        }
        benchmark::DoNotOptimize(sum);
        ::munmap(mapped, size);
        ::close(fd);
    }
    state.counters["sum"] = sum;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(readThroughLibrary)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(mappedLoop)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(openTable)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
