// The empty database: ten tables that python3-dbfread reads, with the reserved rows, the units and
// the key-table rows; the maker never writes over an existing table.

#include "dbase/dbf_table.h"
#include "dbf_test_support.h"
#include "system/error.h"
#include "store/empty_base.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;

using dbase::OpenMode;
using dbase::Table;
using namespace dbftest;

namespace {

// Makes the empty database in a temporary folder and examines it in three ways: through a Python
// script using dbfread, through Table with realistic rows, and by running the mkbase program. This
// list drives the script: its names follow the folder on the command line, and the JSON that comes
// back is keyed by them. A table added to the database has to be added here, to the field map and,
// unless it is the key table, to the expected keys. The program test is compiled only when
// MKBASE_EXE is defined.
const char* const kTables[] = {"pay", "fuel", "run", "place", "ptype", "work", "wtype", "trans", "metric", "keytable"};

// Every table read by python3-dbfread: {name: {"fields": [...], "records": [[...], ...]}}.
const char* const kReadBase = R"(
import dbfread, json, os, sys
base = {}
for name in sys.argv[2:]:
    table = dbfread.DBF(os.path.join(sys.argv[1], name + '.dbf'), char_decode_errors='strict')
    base[name] = {'fields': table.field_names, 'version': table.header.dbversion,
                  'records': [list(r.values()) for r in table], 'deleted': len(list(table.deleted))}
print(json.dumps(base, ensure_ascii=False))
)";

TEST(EmptyBase, DbfreadReadsTheTenTablesWithTheirRows)
{
    SKIP_WITHOUT_PYTHON();
    QTemporaryDir dir;
    // Neither rulmo nor base exists yet, so the maker has to create the missing parent folders as
    // well.
    const QString folder = dir.filePath(QStringLiteral("rulmo/base"));
    rulmo::base::makeEmptyBase(folder);

    QStringList arguments {folder};
    for (const char* name : kTables)
        arguments << QString::fromLatin1(name);
    const PythonResult result = runPython(QString::fromUtf8(kReadBase), arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err.constData();
    // Output that is not valid JSON gives an empty object, which the size check below turns into a
    // failure.
    const QJsonObject base = QJsonDocument::fromJson(result.out).object();
    ASSERT_EQ(base.size(), 10);

    // The fields each part of the program names, matched without regard to letter case.
    const std::map<QString, QStringList> fields = {
        {u"pay"_s,
            {u"id"_s, u"date2"_s, u"date1"_s, u"name"_s, u"count1"_s, u"mid"_s, u"value1"_s, u"pid"_s, u"wid"_s,
                u"trid"_s, u"isone"_s, u"comment"_s}},
        {u"fuel"_s, {u"id"_s, u"trid"_s, u"pid"_s, u"date2"_s, u"date1"_s, u"volume"_s, u"sum1"_s, u"rate"_s}},
        {u"run"_s, {u"id"_s, u"trid"_s, u"date2"_s, u"date1"_s, u"value"_s}},
        {u"place"_s, {u"id"_s, u"name"_s, u"comment"_s, u"ptid"_s}},
        {u"ptype"_s, {u"id"_s, u"name"_s}},
        {u"work"_s, {u"id"_s, u"name"_s, u"run"_s, u"period"_s, u"comment"_s, u"wtid"_s, u"trid"_s}},
        {u"wtype"_s, {u"id"_s, u"name"_s, u"comment"_s}},
        {u"trans"_s, {u"id"_s, u"name"_s}},
        {u"metric"_s, {u"id"_s, u"name"_s}},
        {u"keytable"_s, {u"table"_s, u"id"_s}},
    };
    for (const auto& [name, expected] : fields) {
        SCOPED_TRACE(name.toStdString());
        QStringList names;
        // Lower-casing here allows the tables to spell their field names in any letter case.
        for (const QJsonValue& v : base[name].toObject()[QStringLiteral("fields")].toArray())
            names << v.toString().toLower();
        if (name == QLatin1String("pay")) {
            EXPECT_EQ(names, expected); // its own order, which its screen shows
        } else {
            // Presence is enough for these tables: extra fields and another order pass.
            for (const QString& field : expected)
                EXPECT_TRUE(names.contains(field)) << field.toStdString();
        }
        EXPECT_EQ(base[name].toObject()[QStringLiteral("deleted")].toInt(), 0);
    }

    auto records = [&base](const char* name) {
        return base[QLatin1String(name)].toObject()[QStringLiteral("records")].toArray();
    };
    for (const char* name : {"pay", "fuel", "run"})
        EXPECT_TRUE(records(name).isEmpty()) << name;
    // One reserved row with id 0 and a Russian name in each reference table.
    for (const char* name : {"trans", "place", "ptype", "work", "wtype"}) {
        SCOPED_TRACE(name);
        // An ASSERT, because the lines below index the first row.
        ASSERT_EQ(records(name).size(), 1);
        const QJsonArray row = records(name)[0].toArray();
        // The default of -1 keeps a missing or non-numeric identifier from passing as the expected
        // 0.
        EXPECT_EQ(row[0].toInt(-1), 0);
        EXPECT_TRUE(row[1].toString().contains(QRegularExpression(QStringLiteral("[А-Яа-я]"))))
            << row[1].toString().toStdString();
    }
    EXPECT_EQ(records("trans")[0].toArray()[1].toString(), QStringLiteral("<Все>"));

    // Units with identifiers 1..n, and the key table's metric row at n, so new units follow them.
    const QJsonArray units = records("metric");
    ASSERT_GE(units.size(), 3);
    QStringList unitNames;
    for (int i = 0; i < units.size(); ++i) {
        // Identifiers must run without gaps in record order: the first row has 1, the second 2.
        EXPECT_EQ(units[i].toArray()[0].toInt(), i + 1);
        unitNames << units[i].toArray()[1].toString();
    }
    EXPECT_TRUE(unitNames.contains(QStringLiteral("л")) && unitNames.contains(QStringLiteral("шт")));

    EXPECT_EQ(base[QStringLiteral("keytable")].toObject()[QStringLiteral("version")].toInt(), 0x03);
    std::map<QString, int> keys;
    // Keyed by table name, so the order of the rows in the key table does not matter.
    for (const QJsonValue& row : records("keytable"))
        keys[row.toArray()[0].toString()] = row.toArray()[1].toInt(-1);
    // Nine rows are expected, one for each table but the key table itself. Comparing whole maps
    // also catches a row too many. The metric value follows the number of units, so adding a unit
    // needs no change here, and the reference tables with one reserved row stay at 0.
    const std::map<QString, int> expectedKeys
        = {{u"fuel"_s, 0}, {u"metric"_s, static_cast<int>(units.size())}, {u"pay"_s, 0}, {u"place"_s, 0},
            {u"ptype"_s, 0}, {u"run"_s, 0}, {u"trans"_s, 0}, {u"work"_s, 0}, {u"wtype"_s, 0}};
    EXPECT_EQ(keys, expectedKeys);
}

TEST(EmptyBase, TablesHoldRealDataAndTheKeyTableIsDBase3)
{
    QTemporaryDir dir;
    rulmo::base::makeEmptyBase(dir.path());
    auto key = Table::open(dir.filePath(QStringLiteral("keytable.dbf")), OpenMode::Exclusive);
    EXPECT_EQ(key->header().version, 0x03);
    ASSERT_EQ(key->fields().size(), 2u);
    EXPECT_EQ(key->fields()[0].type, 'C');
    EXPECT_EQ(key->fields()[1].type, 'N');
    // With no decimals the field reads back as a whole number, not as a double.
    EXPECT_EQ(key->fields()[1].decimals, 0);

    auto pay = Table::open(dir.filePath(QStringLiteral("pay.dbf")), OpenMode::Shared);
    EXPECT_EQ(pay->codePage(), 1251);
    const QString longName = QStringLiteral(
        "Комплект зимних шин Nokian Hakkapeliitta 10 205/55 R16 с установкой и балансировкой, гарантия");
    // Guards the sample, not the table: a name edited beyond 100 characters stops the test here
    // instead of looking like a fault of the name field.
    ASSERT_LE(longName.size(), 100);
    // The twelve values stand in the field order that the dbfread test demands for pay. date1
    // holds the same day as date2, written as the integer 20080315. The comment is 27 characters
    // repeated 50 times, 1350 in all, far more than a classic character field of 254 could take.
    const std::uint32_t r = pay->appendRecord({1, QDate(2008, 3, 15), 20080315, longName, 4, 1, 123456.78, 0, 0, 0,
        true, QStringLiteral("Очень длинный комментарий. ").repeated(50)});
    EXPECT_EQ(pay->value(r, pay->fieldIndex(u"name")).toString(), longName);
    EXPECT_DOUBLE_EQ(pay->value(r, pay->fieldIndex(u"value1")).toDouble(), 123456.78);
    EXPECT_THROW(
        pay->appendRecord({2, QDate(2008, 3, 15), 20080315, QString(), 1, 1, 0.001, 0, 0, 0, false, QVariant()}),
        rulmo::ConversionError); // amounts keep kopecks, no more

    auto fuel = Table::open(dir.filePath(QStringLiteral("fuel.dbf")), OpenMode::Shared);
    // The values go in by position, so this row depends on the order of the fuel fields, which the
    // dbfread test leaves unchecked: a QDate landing on a number field would be refused.
    fuel->appendRecord({1, 1, 0, QDate(2008, 3, 15), 20080315, 45.67, 2345.5, 5});
    EXPECT_DOUBLE_EQ(fuel->value(0, fuel->fieldIndex(u"Volume")).toDouble(), 45.67);
    EXPECT_EQ(fuel->value(0, fuel->fieldIndex(u"date1")).toLongLong(), 20080315);
}

#ifdef MKBASE_EXE
// Waits up to 60000 ms, one minute. The check is an EXPECT because gtest's ASSERT macros cannot be
// used in a function that returns a value.
int runMkbase(const QString& folder)
{
    QProcess process;
    process.start(QStringLiteral(MKBASE_EXE), {folder});
    EXPECT_TRUE(process.waitForFinished(60000));
    return process.exitCode();
}

TEST(EmptyBase, MkbaseRefusesToOverwriteAnExistingTable)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("base"));
    EXPECT_EQ(runMkbase(folder), 0);
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.dbf")}).size(), 10);
    {
        // The added row makes the file differ from a freshly made one, so the byte comparison
        // below would reveal a table that was written anew.
        auto trans = Table::open(QDir(folder).filePath(QStringLiteral("trans.dbf")), OpenMode::Shared);
        trans->appendRecord({1, QStringLiteral("Лада Калина")});
    }
    const QByteArray trans = readFile(QDir(folder).filePath(QStringLiteral("trans.dbf")));
    EXPECT_EQ(runMkbase(folder), 1);
    EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("trans.dbf"))), trans);

    // One table present is enough to refuse, and nothing else is made beside it.
    const QString partial = dir.filePath(QStringLiteral("partial"));
    QDir().mkpath(partial);
    writeFile(QDir(partial).filePath(QStringLiteral("trans.dbf")), trans);
    EXPECT_EQ(runMkbase(partial), 1);
    // Lists all files and not just *.dbf, so a memo file left behind by a half-done run would be
    // found too.
    EXPECT_EQ(QDir(partial).entryList(QDir::Files), QStringList {QStringLiteral("trans.dbf")});
}
#endif

} // namespace
