#pragma once
// The plan of importing other trackers' exports: which rows of which tables the neutral records
// become, worked out before anything is written. A vehicle becomes a `trans` row (matched by
// name), a fill-up a `fuel` row with its station as a `place` (of the kind for filling
// stations), each odometer a `run` reading (one per vehicle and day, the highest), a cost a
// `pay` row, a category a kind of job (`wtype`), a recurring cost a job (`work`) that its
// payments point at. Rows the base already has (same vehicle, day and amounts) are skipped.

#include "transfer/app_records.h"
#include "transfer/import_plan.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <map>
#include <vector>

namespace db {
class Connection;
}

namespace transfer {

// The name of the kind of place that new stations get (made when the base has none so named).
inline constexpr const char* kStationKindName = "АЗС";

// One row to write: its table, its own fields, and the fields that point at other rows (an
// existing identifier, or a row planned in AppImportPlan::created).
struct AppPlanRow
{
    QString table; // "trans", "place", "ptype", "wtype", "work", "fuel", "run", "pay"
    QString file;
    int line = 0; // the file's line; 0 for rows made from the whole file
    std::map<QString, QVariant> values;
    std::map<QString, LinkTarget> links; // field ("trid", "pid", ...) -> target
    bool duplicate = false; // the base has it already: not written
};

// What one file brings, for the user to read before anything is written.
struct AppFilePlan
{
    QString file;
    AppFormat format = AppFormat::Fuelio;
    QString units; // "км, литры", "мили, галлоны США (не указаны в файле, приняты)"
    QString currency;
    QString encoding;
    QStringList vehicles; // "Civic → Civic (есть в базе)", "Mini → новый"
    int fillUps = 0;
    int readings = 0;
    int purchases = 0;
    int duplicates = 0;
    QDate first, last;
    std::vector<AppRowError> errors;
    QStringList notCarried;
};

struct AppImportPlan
{
    std::vector<AppPlanRow> created; // named rows, each before the rows that point at it
    std::vector<AppPlanRow> rows; // fill-ups, readings, purchases
    std::vector<AppFilePlan> files;
    std::map<QString, int> newRows; // table -> number of rows made (places, jobs, ...)
    int toWrite = 0;
    int duplicates = 0;

    bool hasErrors() const;
    QString firstError() const; // "файл, строка N: причина", or empty
};

struct AppImportOptions
{
    // The vehicle of files that name none, and the one a one-vehicle file is put under.
    QString vehicle;
    // Before that: the vehicle a file's name of a vehicle goes to ("" for files that name none).
    std::map<QString, QString> vehicleNames;
};

// What the plan needs of the base: named rows and the keys of the rows it has.
struct AppBaseSnapshot
{
    std::map<QString, std::vector<NamedRow>> named; // table -> rows (jobs with their vehicle)
    std::map<QString, std::set<QString>> existing; // "fuel", "run", "pay" -> duplicate keys
};
AppBaseSnapshot readAppSnapshot(db::Connection& connection);

AppImportPlan planAppImport(
    const std::vector<AppExport>& exports, const AppImportOptions& options, const AppBaseSnapshot& base);

// The plan as lines for the command line and the log: per file the app, units, vehicles,
// counts, dates, what is not carried, and each line that cannot be read.
QStringList describeAppPlan(const AppImportPlan& plan);

} // namespace transfer
