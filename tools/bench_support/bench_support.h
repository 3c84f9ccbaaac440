#pragma once
// What the benchmarks share: the folder their tables are written into, the tables themselves
// (fill-ups, readings and purchases by the million), the peak resident size, and the plain
// reader of mapped table files that gives a benchmark its limit.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QDate;

namespace benchmark {
class State;
}

namespace dbase {
class Table;
}

namespace bench {

// $RULMO_BENCH_DIR (made when missing, its tables kept for later runs), else a temporary folder
// that lasts as long as the program.
QString benchFolder();

// The peak resident size of the program so far, in MiB.
double peakMiB();

// The key the tables keep beside a date: yyyymmdd.
int dateKey(const QDate& date);

// A table of a base folder, opened exclusively for writing rows into it.
std::unique_ptr<dbase::Table> openForWriting(const QString& folder, const QString& table);

// Values in the order of a table's fields, given by name.
std::vector<QVariant> byName(const dbase::Table& table, const std::map<QString, QVariant>& values);

// The vehicles of the log base: 1..kLogVehicles, and trid 0 (every vehicle) in one row of twenty.
constexpr int kLogVehicles = 20;

// An empty base with `rows` fill-ups, readings and purchases over 40 years and kLogVehicles
// vehicles (named in trans), in date order as a log grows, and ten jobs: written once per size into
// benchFolder()/log_base_<rows> and kept there. Returns the base folder.
//
// Reading the files costs the system what the page cache makes it: files just written (the set-up,
// a program appending records) sit in small pages, files read back from the disk in large ones,
// which cost a mapped pass a fraction of the time. With $RULMO_BENCH_CACHE=reread each process
// drops the base's table files from the page cache and reads them back once before it measures,
// so that every run sees them as read from the disk; otherwise they stay as they are.
QString logBase(std::int64_t rows);

// Drops the table files of `folder` from the page cache and reads them back in.
void rereadIntoPageCache(const QString& folder);

// Places 1..count-1 named by `nameFormat` (%1 the number), beside the reserved place 0.
void addPlaces(const QString& folder, int count, const QString& nameFormat);
// Vehicles 1..count-1, "Машина 1" and on, beside the reserved vehicle 0.
void addVehicles(const QString& folder, int count);
// The fill-up numbered `index` from 0 (id index + 1, rate index % 6): `centilitres` of fuel at
// 52.50 a litre.
void appendFillUp(dbase::Table& fuel, std::uint32_t index, qlonglong vehicle, const QVariant& place, const QDate& day,
    int centilitres);

// A table file mapped into memory, as the fastest plain reader would see it.
class MappedTable
{
public:
    explicit MappedTable(const QString& path);
    ~MappedTable();
    MappedTable(const MappedTable&) = delete;
    MappedTable& operator=(const MappedTable&) = delete;

    std::uint32_t records() const { return m_records; }
    // The record `index` from 0, its deletion flag first.
    const char* record(std::uint32_t index) const
    {
        return m_data + m_headerLength + static_cast<std::size_t>(index) * m_recordLength;
    }
    // Where a field lies in a record: offset and length; the name in upper case.
    std::pair<int, int> field(const QString& upperName) const { return m_fields.at(upperName); }

private:
    const char* m_data = nullptr;
    std::size_t m_size = 0;
    std::uint32_t m_records = 0;
    std::uint16_t m_headerLength = 0;
    std::uint16_t m_recordLength = 0;
    std::map<QString, std::pair<int, int>> m_fields;
};

// A number as an N field holds it; NaN for blanks.
double parseNumber(const char* p, int length);

// One plain scan of a table file: every live record of `vehicle` or of every vehicle (trid 0),
// the named fields (upper case) parsed and summed.
double scanForVehicle(const QString& path, const std::vector<QString>& fields, int vehicle);

// The limit of the summary report's refresh over a base folder: twelve plain scans, each
// reading only the fields its statement needs.
double refreshScans(const QString& folder, int vehicle);
// That limit as a benchmark over the log base of state.range(0) rows.
void refreshLimit(benchmark::State& state, int vehicle);

// The floor of a first refresh over a base folder: one plain scan of each of fuel, run and pay,
// reading the fields that any of the refresh's statements needs from that table.
double refreshOnePass(const QString& folder, int vehicle);

// Processor time of the program so far, user and system, in seconds.
double cpuSeconds();

// Processor time of `f`, in seconds.
template <typename F> double cpuOf(F&& f)
{
    const double start = cpuSeconds();
    f();
    return cpuSeconds() - start;
}

// The middle value (the mean of the two middle ones for an even count); 0 for none.
double median(std::vector<double> values);

// What a child process used: processor time (user and system, and each apart), the time from its
// start to its end, and peak resident size.
struct ProcessUsage
{
    double cpuSeconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    double wallSeconds = 0;
    double peakMiB = 0;
    int exitCode = -1;
};
// Runs `program` with `arguments`, its output thrown away, its home in the bench folder;
// `environment` ("NAME=value") is added to (or replaces) the inherited environment.
ProcessUsage runProcess(const QString& program, const QStringList& arguments, const QStringList& environment = {});

// Writes the log bases of 250,000, 500,000 and 1,000,000 rows before measuring anything, then
// runs the benchmarks the command line names; the program's exit code.
int runOverLogBases(int argc, char** argv);

} // namespace bench
