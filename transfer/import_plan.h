#pragma once
// The plan of an import: for each row of a file, what it will write or why it cannot be written,
// worked out before anything is written. Names of vehicles, places, jobs and units are matched
// against the base (letter case and surrounding blanks ignored) and, when the user allows,
// planned as new rows; a row equal to one the base already has is skipped. The file is planned as
// it is read: the rows to write go to a temporary file, and only the rows a preview shows are held.

#include "transfer/csv_reader.h"
#include "transfer/import_fields.h"
#include "transfer/import_values.h"

#include "system/regional.h"

#include <QChar>
#include <QDate>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace db {
class Connection;
}

namespace transfer {

// Why a row cannot be written; refusalText gives what the user reads.
enum class Refusal { BadDate, BadNumber, BadLogical, MissingField, UnknownVehicle, UnknownPlace, UnknownJob, UnknownUnit };
QString refusalText(Refusal refusal);
Refusal unknownRefusal(LinkTable table);

// The settings of one import.
struct ImportSettings
{
    ImportKind kind = ImportKind::Fuel;
    ColumnMapping mapping; // per column of the file: the field, or empty
    QString dateFormat = QString::fromLatin1(kDefaultDateFormat);
    QChar decimalSeparator = rulmo::sys::decimalSeparator();
    bool createMissing = false; // unknown names become new rows instead of refusals
};

// A settings fault that concerns no single row (a field mapped twice, an unknown field).
class ImportSettingsError : public rulmo::Error
{
public:
    using Error::Error;
};

// A named row of the base that the imported rows may point at.
struct NamedRow
{
    qlonglong id = 0;
    QString name;
    std::optional<qlonglong> vehicle; // jobs: the vehicle they belong to
};

// What the plan needs to know of the base.
struct BaseSnapshot
{
    std::array<std::vector<NamedRow>, kLinkTableCount> named; // by LinkTable
    std::set<QString> existingRows; // duplicate keys of the rows the base has of the kind
};
BaseSnapshot readSnapshot(db::Connection& connection, ImportKind kind);

// Where a link field of a row points: an identifier of the base, a planned new row, or nowhere.
struct LinkTarget
{
    std::optional<qlonglong> id;
    int created = -1; // index into ImportPlan::created
    bool isNull() const { return !id && created < 0; }
    // The identifier to write: the base's, or the one the created row at `created` was given
    // (`createdIds` in the order of the plan's created rows); null for no target.
    QVariant idAmong(const std::vector<qlonglong>& createdIds) const;
};

struct NewNamedRow
{
    LinkTable table;
    QString name; // as the file first wrote it, trimmed
    LinkTarget vehicle; // jobs: the vehicle of the row that named it first
    int firstLine = 0;
};

enum class RowOutcome { Write, Duplicate, Refused };

struct PlannedRow
{
    int line = 0;
    QStringList fields; // the file's fields of the row, in rows a plan keeps for showing
    RowOutcome outcome = RowOutcome::Write;
    Refusal refusal = Refusal::BadDate; // when refused
    QString refusedField; // its caption
    QString refusedValue;
    std::map<QString, QVariant> values; // the table's own fields: "date2" -> QDate, "volume" -> double, ...
    std::map<LinkTable, LinkTarget> links;

    // "будет записана", "уже есть в базе", or the refusal with field and value (its first
    // rulmo::kQuotedValueChars characters)
    QString describe() const;
};

class RowSpool;

// The rows a plan keeps for showing: the first kKeptRows of the file, then refused rows up to
// kKeptRefusals more.
constexpr int kKeptRows = 500;
constexpr int kKeptRefusals = 500;

struct ImportPlan
{
    ImportKind kind = ImportKind::Fuel;
    std::vector<PlannedRow> rows; // the rows kept for showing (all of a small file), in file order
    std::vector<NewNamedRow> created;
    int rowCount = 0; // every row of the file
    int toWrite = 0;
    int duplicates = 0;
    int refused = 0;
    std::shared_ptr<RowSpool> spool; // every row to write, in file order
    const PlannedRow* firstRefused() const; // always among the kept rows
};

// Told how far a long step has come (done of total, in bytes of the file or rows); returning
// false stops the step, which then throws ImportCancelled.
using ImportProgress = std::function<bool(qint64 done, qint64 total)>;

// The user stopped the import; nothing was written.
class ImportCancelled : public rulmo::Error
{
public:
    ImportCancelled();
};

// The plan of every row `rows` has left (a CsvReader, or a reader of another program's files).
// Throws ImportSettingsError for a mapping that does not fit the kind or the file, what the
// reader throws, and ImportCancelled.
ImportPlan planImport(
    RowSource& rows, const ImportSettings& settings, const BaseSnapshot& base, const ImportProgress& progress = {});
// The same over a table read whole.
ImportPlan planImport(const CsvTable& table, const ImportSettings& settings, const BaseSnapshot& base);

// The row of the base a name stands for: written exactly so first, else the first (lowest id)
// equal but for letter case and surrounding blanks; nullptr when none is.
const NamedRow* findNamedRow(const std::vector<NamedRow>& rows, const QString& name);

// The duplicate key of a row: vehicle, day and amounts (purchases: also the name).
QString duplicateKey(ImportKind kind, const std::optional<qlonglong>& vehicle, int dayKey,
    const std::map<QString, QVariant>& values);

} // namespace transfer
