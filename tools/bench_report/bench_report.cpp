// Speed of the refresh's computation: the summary report (S1..S12 with the job section) and the
// expense chart, run by the same code as the window on the scratch and job queries, warm (the
// data source has read the tables before) and first-time (a new connection each time), beside
// the limit: twelve plain scans of the table files reading only the fields each statement needs.
//
// Run by hand: bench_report [--benchmark_filter=...]. The tables (250,000 / 500,000 / 1,000,000
// rows each of fuel, run and pay) are written once into $RULMO_BENCH_DIR (kept for later runs)
// or a temporary folder.

#include "db/connection.h"
#include "db/query.h"
#include "dbase/dbf_table.h"
#include "reports/charts.h"
#include "reports/summary_report.h"
#include "store/screen_queries.h"
#include "tools/mkbase/empty_base.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kVehicles = 20;
constexpr int kVehicle = 3;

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
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Values in the order of a table's fields, given by name.
std::vector<QVariant> byName(const dbase::Table& table, const std::map<QString, QVariant>& values)
{
    std::vector<QVariant> record(table.fields().size());
    for (const auto& [name, value] : values)
        record[static_cast<std::size_t>(table.fieldIndex(name))] = value;
    return record;
}

// `rows` fill-ups, readings and purchases over 40 years and 20 vehicles (one row in twenty for
// every vehicle), in date order as a log grows; ten jobs.
QString baseFolder(std::int64_t rows)
{
    static std::map<std::int64_t, QString> made;
    if (auto it = made.find(rows); it != made.end())
        return it->second;
    const QString folder = QDir(benchFolder()).filePath(QStringLiteral("report_base_%1").arg(rows));
    if (!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("keytable.dbf")))) {
        QDir(folder).removeRecursively();
        rulmo::base::makeEmptyBase(folder);
        auto open = [&folder](const char* name) {
            return dbase::Table::open(
                QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".dbf")), dbase::OpenMode::Exclusive);
        };
        auto fuel = open("fuel");
        auto run = open("run");
        auto pay = open("pay");
        auto work = open("work");
        for (int job = 1; job <= 10; ++job)
            work->appendRecord(byName(*work,
                {{"id", job}, {"name", QStringLiteral("Работа %1").arg(job)}, {"run", 10000}, {"period", 2},
                    {"trid", job % 4}}));
        QRandomGenerator random(2008);
        const QDate start(1981, 1, 1);
        const std::int64_t days = 40 * 365;
        std::array<qlonglong, kVehicles + 1> odometer {};
        const QStringList names = {QStringLiteral("Масло"), QStringLiteral("Фильтр"), QStringLiteral("Шины"),
            QStringLiteral("Мойка"), QStringLiteral("Ремонт"), QStringLiteral("Стоянка")};
        auto vehicle = [&] { return random.bounded(20) == 0 ? 0 : 1 + static_cast<int>(random.bounded(kVehicles)); };
        for (std::int64_t i = 0; i < rows; ++i) {
            const QDate day = start.addDays(i * days / rows);
            const int key = day.year() * 10000 + day.month() * 100 + day.day();
            const qlonglong id = i + 1;
            fuel->appendRecord(byName(*fuel,
                {{"id", id}, {"trid", vehicle()}, {"pid", static_cast<int>(random.bounded(50))}, {"date2", day},
                    {"date1", key}, {"volume", 5 + random.bounded(5500) / 100.0},
                    {"sum1", 100 + random.bounded(500000) / 100.0}, {"rate", static_cast<int>(random.bounded(6))}}));
            const int t = vehicle();
            odometer[static_cast<std::size_t>(t)] += 10 + random.bounded(500);
            run->appendRecord(byName(*run,
                {{"id", id}, {"trid", t}, {"date2", day}, {"date1", key},
                    {"value", static_cast<double>(odometer[static_cast<std::size_t>(t)])}}));
            pay->appendRecord(byName(*pay,
                {{"id", id}, {"date2", day}, {"date1", key},
                    {"name", names[static_cast<int>(random.bounded(names.size()))]}, {"count1", 1.0}, {"mid", 1},
                    {"value1", 10 + random.bounded(1000000) / 100.0}, {"pid", static_cast<int>(random.bounded(50))},
                    {"wid", random.bounded(10) == 0 ? 1 + static_cast<int>(random.bounded(10)) : 0},
                    {"trid", vehicle()}, {"isone", random.bounded(2) == 0}}));
        }
    }
    made[rows] = folder;
    return folder;
}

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
    const QString folder = baseFolder(state.range(0));
    for (auto _ : state) {
        db::Connection connection;
        connection.openFolder(folder);
        Window window(connection);
        benchmark::DoNotOptimize(refresh(window));
    }
    state.counters["peak_MiB"] = peakMiB();
}

void refreshWarm(benchmark::State& state)
{
    const QString folder = baseFolder(state.range(0));
    db::Connection connection;
    connection.openFolder(folder);
    Window window(connection);
    refresh(window);
    for (auto _ : state)
        benchmark::DoNotOptimize(refresh(window));
    state.counters["peak_MiB"] = peakMiB();
}

// The limit: twelve plain scans of the files, reading only what each statement needs.

// A table file mapped into memory, as the fastest plain reader would see it.
struct FileTable
{
    const char* data = nullptr;
    std::size_t size = 0;
    std::uint32_t records = 0;
    std::uint16_t headerLength = 0;
    std::uint16_t recordLength = 0;
    std::map<QString, std::pair<int, int>> fields; // upper-case name: offset, length

    explicit FileTable(const QString& path)
    {
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
        if (fd < 0)
            throw std::runtime_error("open");
        struct stat st
        {
        };
        fstat(fd, &st);
        size = static_cast<std::size_t>(st.st_size);
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (mapped == MAP_FAILED)
            throw std::runtime_error("mmap");
        madvise(mapped, size, MADV_SEQUENTIAL);
        data = static_cast<const char*>(mapped);
        std::memcpy(&records, data + 4, 4);
        std::memcpy(&headerLength, data + 8, 2);
        std::memcpy(&recordLength, data + 10, 2);
        int offset = 1;
        for (const char* f = data + 32; *f != 0x0D; f += 32) {
            const int length = static_cast<unsigned char>(f[16]);
            fields[QString::fromLatin1(f, static_cast<int>(strnlen(f, 11))).toUpper()] = {offset, length};
            offset += length;
        }
    }
    ~FileTable() { munmap(const_cast<char*>(data), size); }
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;
};

double parseNumber(const char* p, int length)
{
    const char* end = p + length;
    while (p < end && *p == ' ')
        ++p;
    if (p == end)
        return std::nan("");
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::int64_t mantissa = 0;
    int decimals = -1;
    for (; p < end && *p != ' '; ++p) {
        if (*p == '.') {
            decimals = 0;
            continue;
        }
        mantissa = mantissa * 10 + (*p - '0');
        if (decimals >= 0)
            ++decimals;
    }
    static const double pow10[] = {1, 10, 100, 1000, 1e4, 1e5, 1e6, 1e7, 1e8};
    const double value = decimals > 0 ? static_cast<double>(mantissa) / pow10[decimals] : static_cast<double>(mantissa);
    return negative ? -value : value;
}

double scan(const QString& path, const std::vector<QString>& names)
{
    const FileTable table(path);
    std::vector<std::pair<int, int>> fields;
    for (const QString& name : names)
        fields.push_back(table.fields.at(name));
    const auto trid = table.fields.at(QStringLiteral("TRID"));
    double sum = 0;
    const char* base = table.data + table.headerLength;
    for (std::uint32_t r = 0; r < table.records; ++r) {
        const char* record = base + static_cast<std::size_t>(r) * table.recordLength;
        if (record[0] == '*')
            continue;
        const double t = parseNumber(record + trid.first, trid.second);
        if (t != kVehicle && t != 0)
            continue;
        for (const auto& field : fields)
            sum += parseNumber(record + field.first, field.second);
    }
    return sum;
}

void limit(benchmark::State& state)
{
    const QDir folder(baseFolder(state.range(0)));
    const std::vector<std::pair<QString, std::vector<QString>>> scans = {
        {"run", {"DATE1", "VALUE"}},
        {"run", {"DATE1", "VALUE"}},
        {"pay", {"DATE1"}},
        {"run", {"DATE1", "VALUE"}},
        {"pay", {"VALUE1"}},
        {"pay", {"DATE1", "VALUE1"}},
        {"fuel", {"SUM1", "VOLUME"}},
        {"fuel", {"DATE1", "SUM1", "VOLUME"}},
        {"pay", {"WID", "DATE1"}},
        {"run", {"DATE1", "VALUE"}},
        {"fuel", {"DATE1", "VOLUME", "SUM1"}},
        {"fuel", {"DATE1", "VOLUME", "SUM1"}},
    };
    for (auto _ : state) {
        double total = 0;
        for (const auto& [table, fields] : scans)
            total += scan(folder.filePath(table + QStringLiteral(".dbf")), fields);
        benchmark::DoNotOptimize(total);
    }
}

} // namespace

BENCHMARK(refreshFirstTime)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(refreshWarm)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(limit)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    for (const std::int64_t rows : {250000, 500000, 1000000})
        baseFolder(rows);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
