// Speed of the data source on the summary report's refresh: the twelve statements and the
// expense chart's, over fuel, run and pay of equal size, warm (copies and indexes built) and
// cold (first use after opening), beside twelve plain scans of the mapped files that parse only
// the fields each statement needs (the limit). Also the peak resident size.
//
// Run by hand: bench_source [--benchmark_filter=...]. The tables (250,000 / 500,000 / 1,000,000
// rows each) are written once into $RULMO_BENCH_DIR (kept for later runs) or a temporary folder.

#include "db/connection.h"
#include "dbase/dbf_table.h"
#include "tools/mkbase/empty_base.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kVehicles = 20;
constexpr int kVehicle = 3; // the selected vehicle
const QString B = QStringLiteral("20200101");
const QString E = QStringLiteral("20201231");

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

double peakMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A base of `rows` fill-ups, readings and purchases spread over 40 years and 20 vehicles (one
// row in twenty for every vehicle, trid 0), in date order as a log grows.
QString baseFolder(std::int64_t rows)
{
    static std::map<std::int64_t, QString> made;
    if (auto it = made.find(rows); it != made.end())
        return it->second;
    const QString folder = QDir(benchFolder()).filePath(QStringLiteral("base_%1").arg(rows));
    if (!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("keytable.dbf")))) {
        QDir(folder).removeRecursively();
        rulmo::base::makeEmptyBase(folder);
        auto fuel = dbase::Table::open(QDir(folder).filePath(QStringLiteral("fuel.dbf")), dbase::OpenMode::Exclusive);
        auto run = dbase::Table::open(QDir(folder).filePath(QStringLiteral("run.dbf")), dbase::OpenMode::Exclusive);
        auto pay = dbase::Table::open(QDir(folder).filePath(QStringLiteral("pay.dbf")), dbase::OpenMode::Exclusive);
        QRandomGenerator random(2008);
        const QDate start(1981, 1, 1);
        const std::int64_t days = 40 * 365;
        std::array<qlonglong, kVehicles + 1> odometer {};
        const QStringList names = {"Масло", "Фильтр", "Шины", "Щётки", "Мойка", "Стоянка", "Ремонт", "Страховка"};
        auto vehicle = [&] { return random.bounded(20) == 0 ? 0 : 1 + int(random.bounded(kVehicles)); };
        for (std::int64_t i = 0; i < rows; ++i) {
            const QDate day = start.addDays(i * days / rows);
            const qlonglong key = day.year() * 10000 + day.month() * 100 + day.day();
            const qlonglong id = i + 1;
            const int t1 = vehicle();
            fuel->appendRecord({id, t1, int(random.bounded(50)), day, key, 5 + random.bounded(5500) / 100.0,
                                100 + random.bounded(500000) / 100.0, int(random.bounded(6))});
            const int t2 = vehicle();
            odometer[std::size_t(t2)] += 10 + random.bounded(500);
            run->appendRecord({id, t2, day, key, odometer[std::size_t(t2)]});
            const int t3 = vehicle();
            pay->appendRecord({id, day, key, names[int(random.bounded(names.size()))], 1.0 + random.bounded(4),
                               1 + int(random.bounded(5)), 10 + random.bounded(1000000) / 100.0, int(random.bounded(50)),
                               random.bounded(10) == 0 ? 1 + int(random.bounded(10)) : 0, t3, random.bounded(2) == 0,
                               QVariant()});
        }
    }
    made[rows] = folder;
    return folder;
}

QString lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n'));
}

// The refresh: S1..S12 as the report pastes them, and the expense chart.
QStringList refreshStatements()
{
    const QString v = QStringLiteral("(TRID = %1 or TRID=0 )").arg(kVehicle);
    return {
        "select  sum (value1) as value2 from  (select  trid,  max(value) as value1 from run where date1 < " + B
            + " and  " + v + "group by trid)",
        "select  sum (value1) as value2 from  (select  trid,  max(value) as value1 from run where date1 <= " + E
            + " and  " + v + " group by trid)",
        "select top 1 date1, name from pay where " + v + " order by date1",
        "select  sum (value1) as value2 from  (select  trid,  min(value) as value1 from run where date1 = 19810105"
        " and  "
            + v + "  group by trid)",
        "SELECT sum(value1) as summa FROM pay where " + v,
        "SELECT sum(value1) as summa FROM pay WHERE date1 >= " + B + "and date1 <= " + E + " and " + v,
        "SELECT sum(sum1) as summa, sum(volume) as summa1 FROM fuel where " + v,
        "SELECT sum(sum1) as summa, sum(volume) as summa1 FROM fuel WHERE date1 >= " + B + "and date1 <= " + E
            + " and " + v,
        lines({"SELECT TOP 1 pay.[date1] FROM pay where pay.[wid] = ", "1", " and " + v, "order by pay.[date1] desc"}),
        "select  sum (value1) as value2 from  (select  trid,  max(value) as value1 from run where date1 <= 20201115"
        " and  "
            + v + "  group by trid)",
        lines({"SELECT count(*), avg(volume), avg(sum1) from fuel where", "date1 <= " + E + " and " + v}),
        lines({"SELECT count(*), avg(volume), avg(sum1) from fuel where", "date1 <= " + E,
               "and date1 >= " + B + " and " + v}),
        lines({"SELECT pay.date1, SUM(pay.value1) as summa FROM pay where", "(pay.date1 >= " + B + " and ",
               " pay.date1 <= " + E + ") and " + v, " group by pay.date1"}),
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
    const QString folder = baseFolder(state.range(0));
    const QStringList statements = refreshStatements();
    for (auto _ : state) {
        db::Connection connection;
        connection.openFolder(folder);
        benchmark::DoNotOptimize(runRefresh(connection, statements));
    }
    state.counters["peak_MiB"] = peakMiB();
}

void refreshWarm(benchmark::State& state)
{
    const QString folder = baseFolder(state.range(0));
    const QStringList statements = refreshStatements();
    db::Connection connection;
    connection.openFolder(folder);
    runRefresh(connection, statements);
    for (auto _ : state)
        benchmark::DoNotOptimize(runRefresh(connection, statements));
    state.counters["peak_MiB"] = peakMiB();
}

// ---- The limit: plain scans of the mapped files --------------------------------------------

struct Mapped {
    const char* data = nullptr;
    std::size_t size = 0;
    std::uint32_t records = 0;
    std::uint16_t headerLength = 0;
    std::uint16_t recordLength = 0;
    std::map<QString, std::pair<int, int>> fields; // name: offset, length

    explicit Mapped(const QString& path)
    {
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
        if (fd < 0)
            throw std::runtime_error("open");
        struct stat st {};
        fstat(fd, &st);
        size = std::size_t(st.st_size);
        void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (p == MAP_FAILED)
            throw std::runtime_error("mmap");
        madvise(p, size, MADV_SEQUENTIAL);
        data = static_cast<const char*>(p);
        std::memcpy(&records, data + 4, 4);
        std::memcpy(&headerLength, data + 8, 2);
        std::memcpy(&recordLength, data + 10, 2);
        int offset = 1;
        for (const char* f = data + 32; *f != 0x0D; f += 32) {
            const int length = static_cast<unsigned char>(f[16]);
            fields[QString::fromLatin1(f, int(strnlen(f, 11)))] = {offset, length};
            offset += length;
        }
    }
    ~Mapped() { munmap(const_cast<char*>(data), size); }
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
};

// A number as N fields hold it; NaN for blanks.
double parse(const char* p, int length)
{
    const char* end = p + length;
    while (p < end && *p == ' ')
        ++p;
    if (p == end)
        return __builtin_nan("");
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    std::int64_t m = 0;
    int decimals = -1;
    for (; p < end && *p != ' '; ++p) {
        if (*p == '.') {
            decimals = 0;
            continue;
        }
        m = m * 10 + (*p - '0');
        if (decimals >= 0)
            ++decimals;
    }
    static const double pow10[] = {1, 10, 100, 1000, 1e4, 1e5, 1e6, 1e7, 1e8};
    const double v = decimals > 0 ? double(m) / pow10[decimals] : double(m);
    return negative ? -v : v;
}

// One scan: every live record, the listed fields parsed, the vehicle tested, and the values of
// the period summed (what a statement of the refresh needs from its table).
double scan(const Mapped& m, const std::vector<QString>& fieldNames)
{
    std::vector<std::pair<int, int>> fields;
    for (const QString& name : fieldNames)
        fields.push_back(m.fields.at(name));
    const auto trid = m.fields.at(QStringLiteral("TRID"));
    double sum = 0;
    for (std::uint32_t r = 0; r < m.records; ++r) {
        const char* record = m.data + m.headerLength + std::size_t(r) * m.recordLength;
        if (record[0] == '*')
            continue;
        const double t = parse(record + trid.first, trid.second);
        if (t != kVehicle && t != 0)
            continue;
        for (const auto& f : fields)
            sum += parse(record + f.first, f.second);
    }
    return sum;
}

void limit(benchmark::State& state)
{
    const QDir folder(baseFolder(state.range(0)));
    const std::vector<std::pair<QString, std::vector<QString>>> scans = {
        {"run", {"DATE1", "VALUE"}},    {"run", {"DATE1", "VALUE"}},         {"pay", {"DATE1"}},
        {"run", {"DATE1", "VALUE"}},    {"pay", {"VALUE1"}},                 {"pay", {"DATE1", "VALUE1"}},
        {"fuel", {"SUM1", "VOLUME"}},   {"fuel", {"DATE1", "SUM1", "VOLUME"}}, {"pay", {"WID", "DATE1"}},
        {"run", {"DATE1", "VALUE"}},    {"fuel", {"DATE1", "VOLUME", "SUM1"}}, {"fuel", {"DATE1", "VOLUME", "SUM1"}},
    };
    for (auto _ : state) {
        double total = 0;
        for (const auto& [table, fields] : scans) {
            const Mapped m(folder.filePath(table + QStringLiteral(".dbf")));
            total += scan(m, fields);
        }
        benchmark::DoNotOptimize(total);
    }
}

} // namespace

// The data source first, so that its peak resident size is not the mapped files'.
BENCHMARK(refreshCold)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(refreshWarm)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(limit)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Make the tables before measuring anything.
    for (const std::int64_t rows : {250000, 500000, 1000000})
        baseFolder(rows);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
