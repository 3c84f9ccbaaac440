#include "store/empty_base.h"

#include "system/error.h"

#include <QDir>
#include <QFileInfo>

namespace rulmo::base {

namespace {

using dbase::FieldDefinition;

// Widths that hold real data: names of up to 100 characters, amounts with kopecks, identifiers
// of ten digits, comments of any length in the memo file.
const FieldDefinition kId {QStringLiteral("ID"), 'N', 10, 0};
FieldDefinition ref(const char* name)
{
    return {QString::fromLatin1(name), 'N', 10, 0};
}
const FieldDefinition kName {QStringLiteral("NAME"), 'C', 100, 0};
const FieldDefinition kComment {QStringLiteral("COMMENT"), 'M', 10, 0};
const FieldDefinition kDate2 {QStringLiteral("DATE2"), 'D', 8, 0};
const FieldDefinition kDate1 {QStringLiteral("DATE1"), 'N', 8, 0};

// Units of measure shipped in metric, with identifiers 1..n.
const char* const kUnits[] = {"шт", "л", "кг", "м", "комплект"};

} // namespace

std::vector<TableDefinition> emptyBaseTables()
{
    std::vector<TableDefinition> tables;
    const QVariant none; // an empty field
    auto add = [&tables](const char* name, std::vector<FieldDefinition> fields,
                   std::vector<std::vector<QVariant>> rows = {}) {
        TableDefinition table;
        table.name = QString::fromLatin1(name);
        table.fields = std::move(fields);
        table.rows = std::move(rows);
        tables.push_back(std::move(table));
    };

    add("pay",
        {kId, kDate2, kDate1, kName, {QStringLiteral("COUNT1"), 'N', 12, 3}, ref("MID"),
            {QStringLiteral("VALUE1"), 'N', 12, 2}, ref("PID"), ref("WID"), ref("TRID"),
            {QStringLiteral("ISONE"), 'L', 1, 0}, kComment});
    add("fuel",
        {kId, ref("TRID"), ref("PID"), kDate2, kDate1, {QStringLiteral("VOLUME"), 'N', 10, 2},
            {QStringLiteral("SUM1"), 'N', 12, 2}, {QStringLiteral("RATE"), 'N', 2, 0}});
    add("run", {kId, ref("TRID"), kDate2, kDate1, {QStringLiteral("VALUE"), 'N', 10, 1}});
    // The reserved rows (id 0) stand for "none chosen" or, for vehicles, for every vehicle; the
    // brackets set them apart and sort them before every name.
    add("place", {kId, kName, kComment, ref("PTID")}, {{0, QStringLiteral("<Не указано>"), none, 0}});
    add("ptype", {kId, kName}, {{0, QStringLiteral("<Не указан>")}});
    add("work",
        {kId, kName, {QStringLiteral("RUN"), 'N', 10, 0}, {QStringLiteral("PERIOD"), 'N', 5, 1}, kComment, ref("WTID"),
            ref("TRID")},
        {{0, QStringLiteral("<Не указана>"), 0, 0, none, 0, 0}});
    add("wtype", {kId, kName, kComment}, {{0, QStringLiteral("<Не указан>"), none}});
    add("trans", {kId, kName}, {{0, QStringLiteral("<Все>")}});
    std::vector<std::vector<QVariant>> units;
    for (const char* unit : kUnits)
        units.push_back({static_cast<int>(units.size()) + 1, QString::fromUtf8(unit)});
    add("metric", {kId, kName}, units);

    // The key table holds the identifier last handed out per table: 0 where only the reserved row
    // exists, the last unit's for metric, so that new rows never take a shipped identifier.
    std::vector<std::vector<QVariant>> keys;
    for (const char* name : {"fuel", "metric", "pay", "place", "ptype", "run", "trans", "work", "wtype"}) {
        const int last = QLatin1String(name) == QLatin1String("metric") ? static_cast<int>(units.size()) : 0;
        keys.push_back({QString::fromLatin1(name), last});
    }
    add("keytable", {{QStringLiteral("TABLE"), 'C', 20, 0}, {QStringLiteral("ID"), 'N', 10, 0}}, keys);
    return tables;
}

void makeEmptyBase(const QString& folder)
{
    const std::vector<TableDefinition> tables = emptyBaseTables();
    const QDir dir(folder);
    for (const TableDefinition& table : tables) {
        for (const char* suffix : {".dbf", ".dbt"}) {
            const QString path = dir.filePath(table.name + QLatin1String(suffix));
            if (QFileInfo::exists(path))
                throw rulmo::FileError(QStringLiteral("Файл %1 уже существует: новая база не пишется поверх старой.")
                                           .arg(QDir::toNativeSeparators(path)));
        }
    }
    if (!QDir().mkpath(folder))
        throw rulmo::FileError(QStringLiteral("Не удалось создать папку %1.").arg(QDir::toNativeSeparators(folder)));
    for (const TableDefinition& table : tables) {
        const QString path = dir.filePath(table.name + QStringLiteral(".dbf"));
        dbase::Table::create(path, table.fields, table.options);
        auto file = dbase::Table::open(path, dbase::OpenMode::Exclusive);
        for (const auto& row : table.rows)
            file->appendRecord(row);
    }
}

} // namespace rulmo::base
