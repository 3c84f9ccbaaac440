/*
 * Builds the log bases that the benchmarks read and provides the clocks, memory figures and child
 * process runner that measure them. logBase fills a folder under benchFolder through exclusively
 * opened tables and remembers its path, so later calls in the process reuse it. The comparison
 * figures bypass the data source: MappedTable maps a table file, scanForVehicle parses chosen
 * fields of it, and refreshScans and refreshOnePass add such scans up. The temporary folder and
 * the map of finished bases are unlocked statics, so these helpers expect calls from one thread,
 * and a temporary folder's paths hold only until the process ends.
 */
#include "tools/bench_support/bench_support.h"

#include <algorithm>

#include "dbase/dbf_table.h"
#include "store/empty_base.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace bench {

QString benchFolder()
{
    // Static, so that every caller gets the same folder and it is removed only at process exit. It
    // stays unused while RULMO_BENCH_DIR is set, and that folder is left in place for later runs.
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

// On Linux ru_maxrss is in KiB, hence the division. It is the highest value since the process
// started and never falls, so a benchmark also reports what earlier ones in the same run reached.
double peakMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Packs the date into decimal digits, 31 December 2020 becoming 20201231, so that comparing keys
// as integers gives calendar order.
int dateKey(const QDate& date)
{
    return date.year() * 10000 + date.month() * 100 + date.day();
}

std::unique_ptr<dbase::Table> openForWriting(const QString& folder, const QString& table)
{
    return dbase::Table::open(QDir(folder).filePath(table + QStringLiteral(".dbf")), dbase::OpenMode::Exclusive);
}

// Places each value at its field's position, so callers need not know the column order. Fields
// that are not named stay as invalid QVariants. Each name has to exist in the table, because the
// index is used as it comes.
std::vector<QVariant> byName(const dbase::Table& table, const std::map<QString, QVariant>& values)
{
    std::vector<QVariant> record(table.fields().size());
    for (const auto& [name, value] : values)
        record[static_cast<std::size_t>(table.fieldIndex(name))] = value;
    return record;
}

QString logBase(std::int64_t rows)
{
    static std::map<std::int64_t, QString> made;
    if (auto it = made.find(rows); it != made.end())
        return it->second;
    const QString folder = QDir(benchFolder()).filePath(QStringLiteral("log_base_%1").arg(rows));
    // The presence of keytable.dbf marks a folder as already built; without it, whatever is there
    // is cleared and the base is written from the start.
    if (!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("keytable.dbf")))) {
        QDir(folder).removeRecursively();
        rulmo::base::makeEmptyBase(folder);
        // The four writers hold their tables exclusively and are released at the end of this
        // block, before the folder's path goes to a caller that opens it.
        auto fuel = openForWriting(folder, QStringLiteral("fuel"));
        auto run = openForWriting(folder, QStringLiteral("run"));
        auto pay = openForWriting(folder, QStringLiteral("pay"));
        auto work = openForWriting(folder, QStringLiteral("work"));
        for (int job = 1; job <= 10; ++job)
            work->appendRecord(byName(*work,
                {{u"id"_s, job}, {u"name"_s, QStringLiteral("Работа %1").arg(job)}, {u"run"_s, 10000}, {u"period"_s, 2},
                    {u"trid"_s, job % 4}}));
        // The fixed seed gives the same rows on each build of a given size, which keeps runs
        // comparable. The draws share one sequence, so adding, removing or reordering one changes
        // all the values after it.
        QRandomGenerator random(2008);
        const QDate start(1981, 1, 1);
        // Rows are spread evenly over 14,600 days and their dates never go back: of 1,000,000
        // rows, row 500,000 falls on day 7,300, and about 68 rows share a day. The 64-bit type
        // matters, since row number times days passes the 32-bit range.
        const std::int64_t days = 40 * 365;
        std::array<qlonglong, kLogVehicles + 1> odometer {};
        const QStringList names = {QStringLiteral("Масло"), QStringLiteral("Фильтр"), QStringLiteral("Шины"),
            QStringLiteral("Мойка"), QStringLiteral("Ремонт"), QStringLiteral("Стоянка")};
        // One draw in twenty gives the shared vehicle 0; the others fall evenly on 1 to
        // kLogVehicles. The odometer array therefore needs kLogVehicles + 1 places.
        auto vehicle = [&] { return random.bounded(20) == 0 ? 0 : 1 + static_cast<int>(random.bounded(kLogVehicles)); };
        for (std::int64_t i = 0; i < rows; ++i) {
            const QDate day = start.addDays(i * days / rows);
            const int key = dateKey(day);
            const qlonglong id = i + 1;
            fuel->appendRecord(byName(*fuel,
                {{u"id"_s, id}, {u"trid"_s, vehicle()}, {u"pid"_s, static_cast<int>(random.bounded(50))},
                    {u"date2"_s, day}, {u"date1"_s, key}, {u"volume"_s, 5 + random.bounded(5500) / 100.0},
                    {u"sum1"_s, 100 + random.bounded(500000) / 100.0},
                    {u"rate"_s, static_cast<int>(random.bounded(6))}}));
            const int t = vehicle();
            // In a log of many millions of readings each is a shorter trip, so that a vehicle's
            // odometer stays within its field (eight digits before the point).
            const int trip = 10 + static_cast<int>(random.bounded(500));
            // Readings only grow, so a vehicle's largest value is also its latest. Trips run from
            // 10 to 509, or from 2 to 64 in the shortened form.
            odometer[static_cast<std::size_t>(t)] += rows > 2000000 ? trip / 8 + 1 : trip;
            run->appendRecord(byName(*run,
                {{u"id"_s, id}, {u"trid"_s, t}, {u"date2"_s, day}, {u"date1"_s, key},
                    {u"value"_s, static_cast<double>(odometer[static_cast<std::size_t>(t)])}}));
            // About one payment in ten carries a wid from 1 to 10, matching the ids given to the
            // work records above; the rest have 0.
            pay->appendRecord(byName(*pay,
                {{u"id"_s, id}, {u"date2"_s, day}, {u"date1"_s, key},
                    {u"name"_s, names[static_cast<int>(random.bounded(names.size()))]}, {u"count1"_s, 1.0},
                    {u"mid"_s, 1}, {u"value1"_s, 10 + random.bounded(1000000) / 100.0},
                    {u"pid"_s, static_cast<int>(random.bounded(50))},
                    {u"wid"_s, random.bounded(10) == 0 ? 1 + static_cast<int>(random.bounded(10)) : 0},
                    {u"trid"_s, vehicle()}, {u"isone"_s, random.bounded(2) == 0}}));
        }
    }
    // The program refuses a vehicle missing from trans; bases written before they were named lack them.
    if (openForWriting(folder, QStringLiteral("trans"))->recordCount() <= 1) // only the reserved vehicle 0
        addVehicles(folder, kLogVehicles + 1);
    // Reached only on the first request for a size in this process, because later ones return from
    // the map at the top.
    if (qEnvironmentVariable("RULMO_BENCH_CACHE") == QLatin1String("reread"))
        rereadIntoPageCache(folder);
    made[rows] = folder;
    return folder;
}

// Drops the tables' cached pages and reads each file through again, so that the pages are loaded
// afresh by plain sequential reads. The bytes read are thrown away; only the effect on the page
// cache counts.
void rereadIntoPageCache(const QString& folder)
{
    const QStringList tables = QDir(folder).entryList({QStringLiteral("*.dbf"), QStringLiteral("*.dbt")}, QDir::Files);
    std::vector<char> buffer(std::size_t(1) << 20);
    for (const QString& name : tables) {
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("cannot open " + path.toStdString());
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    }
}

// The count includes number 0, which is not written here: a count of 30 appends places 1 to 29.
// Values are given by position, so they must follow the table's column order.
void addPlaces(const QString& folder, int count, const QString& nameFormat)
{
    auto place = openForWriting(folder, QStringLiteral("place"));
    for (int i = 1; i < count; ++i)
        place->appendRecord({qlonglong(i), nameFormat.arg(i), QVariant(), 0});
}

// As with places, the count includes vehicle 0, so a count of 4 appends vehicles 1 to 3.
void addVehicles(const QString& folder, int count)
{
    auto trans = openForWriting(folder, QStringLiteral("trans"));
    for (int i = 1; i < count; ++i)
        trans->appendRecord({qlonglong(i), QStringLiteral("Машина %1").arg(i)});
}

void appendFillUp(dbase::Table& fuel, std::uint32_t index, qlonglong vehicle, const QVariant& place, const QDate& day,
    int centilitres)
{
    const double volume = centilitres / 100.0;
    // The price is worked out in whole hundredths and cut, not rounded: 533 centilitres give 533 *
    // 5250 / 100 = 27982, that is 279.82. Widening first keeps a large volume from overflowing
    // int.
    const double sum = static_cast<double>(static_cast<qlonglong>(centilitres) * 5250 / 100) / 100.0;
    fuel.appendRecord(
        {qlonglong(index) + 1, vehicle, place, day, qlonglong(dateKey(day)), volume, sum, qlonglong(index % 6)});
}

MappedTable::MappedTable(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("open");
    struct stat st
    {
    };
    ::fstat(fd, &st);
    m_size = static_cast<std::size_t>(st.st_size);
    // The mapping outlives the descriptor, which can be closed at once, before either outcome is
    // handled. An empty file cannot be mapped and ends in the exception below.
    void* mapped = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        throw std::runtime_error("mmap");
    ::madvise(mapped, m_size, MADV_SEQUENTIAL);
    m_data = static_cast<const char*>(mapped);
    // The header's numbers are little-endian and are copied as they stand, so this relies on a
    // little-endian machine. memcpy also avoids unaligned reads.
    std::memcpy(&m_records, m_data + 4, 4);
    std::memcpy(&m_headerLength, m_data + 8, 2);
    std::memcpy(&m_recordLength, m_data + 10, 2);
    // Offsets start at 1 because byte 0 of a record is its deletion mark. Descriptors are 32 bytes
    // each and end at 0x0D; widths of 10 and 8 give offsets 1 and 11. Names are stored in upper
    // case, so look them up that way.
    int offset = 1;
    for (const char* f = m_data + 32; *f != 0x0D; f += 32) {
        const int length = static_cast<unsigned char>(f[16]);
        m_fields[QString::fromLatin1(f, static_cast<int>(strnlen(f, 11))).toUpper()] = {offset, length};
        offset += length;
    }
}

MappedTable::~MappedTable()
{
    ::munmap(const_cast<char*>(m_data), m_size);
}

// Gathers the digits into one integer and divides once at the end: "  -12.50" gives mantissa 1250
// with 2 decimals, so -12.5. A blank field gives NaN. Characters are not checked, and the power
// table allows at most 8 decimals.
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

double scanForVehicle(const QString& path, const std::vector<QString>& names, int vehicle)
{
    const MappedTable table(path);
    std::vector<std::pair<int, int>> fields;
    for (const QString& name : names)
        fields.push_back(table.field(name));
    const auto trid = table.field(QStringLiteral("TRID"));
    double sum = 0;
    for (std::uint32_t r = 0; r < table.records(); ++r) {
        const char* record = table.record(r);
        if (record[0] == '*')
            continue;
        const double t = parseNumber(record + trid.first, trid.second);
        // A blank TRID parses as NaN, which differs from both values, so such a record is skipped
        // too. Testing the vehicle first spares other vehicles' records the parsing of their
        // remaining fields.
        if (t != vehicle && t != 0)
            continue;
        for (const auto& field : fields)
            sum += parseNumber(record + field.first, field.second);
    }
    // The total mixes dates with amounts and means nothing in itself; returning it keeps the
    // parsing from being optimised away.
    return sum;
}

double refreshScans(const QString& folder, int vehicle)
{
    // One entry per statement, in the order of the summary report's twelve. Dates are parsed but
    // not compared with a period, and each entry maps its file anew, so each table is scanned four
    // times.
    static const std::vector<std::pair<QString, std::vector<QString>>> scans = {
        {u"run"_s, {u"DATE1"_s, u"VALUE"_s}},
        {u"run"_s, {u"DATE1"_s, u"VALUE"_s}},
        {u"pay"_s, {u"DATE1"_s}},
        {u"run"_s, {u"DATE1"_s, u"VALUE"_s}},
        {u"pay"_s, {u"VALUE1"_s}},
        {u"pay"_s, {u"DATE1"_s, u"VALUE1"_s}},
        {u"fuel"_s, {u"SUM1"_s, u"VOLUME"_s}},
        {u"fuel"_s, {u"DATE1"_s, u"SUM1"_s, u"VOLUME"_s}},
        {u"pay"_s, {u"WID"_s, u"DATE1"_s}},
        {u"run"_s, {u"DATE1"_s, u"VALUE"_s}},
        {u"fuel"_s, {u"DATE1"_s, u"VOLUME"_s, u"SUM1"_s}},
        {u"fuel"_s, {u"DATE1"_s, u"VOLUME"_s, u"SUM1"_s}},
    };
    const QDir dir(folder);
    double total = 0;
    for (const auto& [table, fields] : scans)
        total += scanForVehicle(dir.filePath(table + QStringLiteral(".dbf")), fields, vehicle);
    return total;
}

double refreshOnePass(const QString& folder, int vehicle)
{
    // The same fields merged by table: three scans in place of twelve, with each needed field
    // parsed once per record.
    static const std::vector<std::pair<QString, std::vector<QString>>> scans = {
        {u"fuel"_s, {u"DATE1"_s, u"SUM1"_s, u"VOLUME"_s}},
        {u"run"_s, {u"DATE1"_s, u"VALUE"_s}},
        {u"pay"_s, {u"DATE1"_s, u"VALUE1"_s, u"WID"_s}},
    };
    const QDir dir(folder);
    double total = 0;
    for (const auto& [table, fields] : scans)
        total += scanForVehicle(dir.filePath(table + QStringLiteral(".dbf")), fields, vehicle);
    return total;
}

// Takes a copy because it sorts. An even count averages the middle two, so 3, 1, 2, 10 gives 2.5;
// an empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// User plus system time of all the process's threads since it started, so only the difference
// between two calls measures a piece of work. Child processes are not included.
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds
        = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

ProcessUsage runProcess(const QString& program, const QStringList& arguments, const QStringList& environment)
{
    // Everything the child needs is made before fork: after it, the child only calls exec.
    std::vector<QByteArray> argumentBytes {QFile::encodeName(program)};
    for (const QString& argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    // These pointers lead into argumentBytes, which must stay alive and unchanged until execve.
    // The list ends with a null pointer, as execve requires.
    std::vector<char*> argv;
    for (QByteArray& bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    // The child gets a home folder of its own under the bench folder, and inherited XDG_ variables
    // are dropped below, so the user's own settings folders are not passed on.
    const QString home = QDir(benchFolder()).filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    std::vector<QByteArray> environmentBytes {"HOME=" + QFile::encodeName(home)};
    QList<QByteArray> givenNames;
    for (const QString& entry : environment) {
        environmentBytes.push_back(entry.toLocal8Bit());
        // The name is kept with its equals sign, so that a given LANG= replaces the inherited LANG
        // but not LANGUAGE. Entries have to be in the form NAME=value.
        givenNames.push_back(environmentBytes.back().left(environmentBytes.back().indexOf('=') + 1));
    }
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const bool given = std::any_of(
            givenNames.begin(), givenNames.end(), [&](const QByteArray& name) { return entry.startsWith(name); });
        if (!given && !entry.startsWith("HOME=") && !entry.startsWith("XDG_"))
            environmentBytes.push_back(entry);
    }
    std::vector<char*> envp;
    for (QByteArray& bytes : environmentBytes)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);

    timespec started {};
    ::clock_gettime(CLOCK_MONOTONIC, &started);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork");
    // execve does no PATH search, so the program must be given as a path. If it fails, _exit ends
    // the child with 127 without running the parent's exit handlers or flushing its copied
    // buffers.
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would mix in those that ran
    // before it.
    if (::wait4(child, &status, 0, &usage) != child)
        throw std::runtime_error("wait4");
    timespec ended {};
    ::clock_gettime(CLOCK_MONOTONIC, &ended);
    auto seconds
        = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    ProcessUsage result;
    result.userSeconds = seconds(usage.ru_utime);
    result.systemSeconds = seconds(usage.ru_stime);
    result.cpuSeconds = result.userSeconds + result.systemSeconds;
    result.wallSeconds = static_cast<double>(ended.tv_sec - started.tv_sec)
        + static_cast<double>(ended.tv_nsec - started.tv_nsec) / 1e9;
    result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // A child ended by a signal has no exit code and is reported as -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void refreshLimit(benchmark::State& state, int vehicle)
{
    // Fetched before the timed loop, so that building a base is not counted; mapping the files is,
    // on each iteration.
    const QString folder = logBase(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(refreshScans(folder, vehicle));
}

int runOverLogBases(int argc, char** argv)
{
    // All three sizes are prepared before any benchmark starts, even those a filter leaves out, so
    // the later logBase calls for them only look up a path.
    for (const std::int64_t rows : {250000, 500000, 1000000})
        logBase(rows);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
