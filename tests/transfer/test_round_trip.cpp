// The program's own export reads back through the import unchanged: fill-ups, readings and
// purchases of a demonstration-like base exported, imported into an empty base, exported again
// give the same files, and python3-dbfread reads the same values from both bases; texts a
// spreadsheet would take for formulas carry an apostrophe in the files and lose it again.

#include "export_base.h"

#include "db/connection/connection.h"
#include "store/data_module.h"
#include "store/empty_base.h"
#include "system/regional.h"
#include "tests/support/table_files.h"
#include "tests/support/test_files.h"
#include "transfer/csv_reader.h"
#include "transfer/import_plan.h"
#include "transfer/import_writer.h"
#include "transfer/screen_export.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using transfer::ImportKind;

QString exportBase(const QString& baseFolder, const QString& csvFolder)
{
    store::DataModule data;
    data.connectFolder(baseFolder);
    transfer::ExportDatabase(data, csvFolder);
    return csvFolder;
}

transfer::ImportResult importFile(store::DataModule& data, ImportKind kind, const QString& path)
{
    const transfer::CsvTable table = transfer::readCsvFile(path);
    transfer::ImportSettings settings;
    settings.kind = kind;
    settings.mapping = transfer::defaultMapping(kind, table.header);
    settings.decimalSeparator = rulmo::sys::decimalSeparator();
    settings.createMissing = true;
    const transfer::ImportPlan plan
        = transfer::planImport(table, settings, transfer::readSnapshot(data.connODBC, kind));
    if (const transfer::PlannedRow* refused = plan.firstRefused())
        ADD_FAILURE() << path.toStdString() << ": line " << refused->line << ": " << refused->describe().toStdString();
    return transfer::writeImport(plan, data.connODBC, data.dbfKeyTable);
}

// The export base holds a purchase stored without a day: it is exported as the screen shows it,
// but a new one is not made, so its line is taken out of what is read back.
const QByteArray kUndatedPurchase = QByteArray("\r\n;") + u"Без даты"_s.toUtf8();

void removeUndatedPurchase(const QString& payCsv)
{
    QByteArray pay = testsupport::readFile(payCsv);
    const qsizetype at = pay.indexOf(kUndatedPurchase);
    ASSERT_GE(at, 0) << "the undated purchase is exported";
    const qsizetype lineEnd = pay.indexOf("\r\n", at + 2);
    pay.remove(at, (lineEnd < 0 ? pay.size() : lineEnd) - at);
    QFile out(payCsv);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(pay);
}

TEST(RoundTrip, TheProgramsOwnExportReadsBackUnchanged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString original = dir.filePath(u"original"_s);
    const QString copy = dir.filePath(u"copy"_s);
    const int fillUps = transfertest::makeExportBase(original);
    rulmo::base::makeEmptyBase(copy);
    const QString first = exportBase(original, dir.filePath(u"first"_s));
    // A purchase stored without a day is exported as the screen shows it, but no new one is
    // made: importing its line is refused, so it is left out of what is read back.
    const QString payCsv = first + u"/pay.csv"_s;
    ASSERT_TRUE(testsupport::readFile(payCsv).contains(kUndatedPurchase)) << "the undated purchase is exported";
    {
        store::DataModule data;
        data.connectFolder(copy);
        data.dbfKeyTable.setFolder(copy);
        const transfer::CsvTable table = transfer::readCsvFile(payCsv);
        transfer::ImportSettings settings;
        settings.kind = ImportKind::Pay;
        settings.mapping = transfer::defaultMapping(ImportKind::Pay, table.header);
        settings.decimalSeparator = rulmo::sys::decimalSeparator();
        settings.createMissing = true;
        const transfer::ImportPlan plan
            = transfer::planImport(table, settings, transfer::readSnapshot(data.connODBC, ImportKind::Pay));
        ASSERT_NE(plan.firstRefused(), nullptr);
        EXPECT_TRUE(plan.firstRefused()->describe().contains(u"Дата"_s)) << plan.firstRefused()->describe().toStdString();
    }
    removeUndatedPurchase(payCsv);

    {
        store::DataModule data;
        data.connectFolder(copy);
        data.dbfKeyTable.setFolder(copy);
        // Fill-ups first: they bring the vehicles and places that the other files name too.
        const transfer::ImportResult fuel = importFile(data, ImportKind::Fuel, first + u"/fuel.csv"_s);
        EXPECT_EQ(fuel.written, fillUps);
        EXPECT_EQ(fuel.duplicates, 0);
        EXPECT_GT(importFile(data, ImportKind::Run, first + u"/run.csv"_s).written, 0);
        EXPECT_GT(importFile(data, ImportKind::Pay, first + u"/pay.csv"_s).written, 0);
    }

    const QString second = exportBase(copy, dir.filePath(u"second"_s));
    for (const char* file : {"fuel.csv", "run.csv", "pay.csv"}) {
        SCOPED_TRACE(file);
        const QByteArray before = testsupport::readFile(first + u'/' + QLatin1StringView(file));
        ASSERT_FALSE(before.isEmpty());
        EXPECT_EQ(testsupport::readFile(second + u'/' + QLatin1StringView(file)), before);
    }

    // The same values in the tables themselves, read by another program's dBase reader.
    QProcess check;
    check.start(QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s,
        {QStringLiteral(RULMO_SOURCE_DIR "/tests/transfer/compare_bases.py"), original, copy});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                   << check.readAllStandardError().toStdString();

    // Importing the same files again finds every row in the base already.
    store::DataModule data;
    data.connectFolder(copy);
    data.dbfKeyTable.setFolder(copy);
    const transfer::ImportResult again = importFile(data, ImportKind::Fuel, first + u"/fuel.csv"_s);
    EXPECT_EQ(again.written, 0);
    EXPECT_EQ(again.duplicates, fillUps);
}

} // namespace

namespace {

// Names a spreadsheet would take for formulas, one per way a formula begins, and a text that
// already begins with an apostrophe in front of one.
const QString kFormulaVehicle = u"=HYPERLINK(\"http://x\",\"y\")"_s;
const std::vector<QString> kFormulaPlaces {u"+7 495 000-00-00"_s, u"-АЗС"_s, u"@дом"_s, u"\tтаб"_s};
const std::vector<QString> kFormulaPurchases {u"'=уже с апострофом"_s, u"=1+1"_s, u"\rв начале возврат"_s,
    u"''@два апострофа"_s, u"'просто апостроф"_s};

void addFormulaRows(const QString& folder)
{
    const auto add = [&folder](const QString& table, const std::map<QString, QVariant>& values) {
        testsupport::appendNamedRow(QDir(folder).filePath(table + u".dbf"_s), values);
    };
    add(u"trans"_s, {{u"ID"_s, 8}, {u"NAME"_s, kFormulaVehicle}});
    QDate day(2024, 3, 10);
    for (std::size_t i = 0; i < kFormulaPlaces.size(); ++i, day = day.addDays(1)) {
        add(u"place"_s, {{u"ID"_s, int(20 + i)}, {u"NAME"_s, kFormulaPlaces[i]}, {u"PTID"_s, 0}});
        add(u"fuel"_s,
            {{u"ID"_s, int(950 + i)}, {u"TRID"_s, 8}, {u"PID"_s, int(20 + i)}, {u"DATE2"_s, day},
                {u"DATE1"_s, testsupport::dateKey(day)}, {u"VOLUME"_s, 30.0 + double(i)}, {u"SUM1"_s, 1500.0}});
    }
    for (std::size_t i = 0; i < kFormulaPurchases.size(); ++i, day = day.addDays(1))
        add(u"pay"_s,
            {{u"ID"_s, int(950 + i)}, {u"DATE2"_s, day}, {u"DATE1"_s, testsupport::dateKey(day)},
                {u"NAME"_s, kFormulaPurchases[i]}, {u"COUNT1"_s, 1}, {u"MID"_s, 1}, {u"VALUE1"_s, -250.5},
                {u"PID"_s, 0}, {u"WID"_s, 0}, {u"TRID"_s, 8}, {u"ISONE"_s, true}});
}

} // namespace

TEST(RoundTrip, TextsThatLookLikeFormulasCarryAnApostropheAndReadBackExactly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString original = dir.filePath(u"original"_s);
    const QString copy = dir.filePath(u"copy"_s);
    transfertest::makeExportBase(original);
    addFormulaRows(original);
    rulmo::base::makeEmptyBase(copy);
    const QString first = exportBase(original, dir.filePath(u"first"_s));

    // In the files: the apostrophe before each such text, none before a negative amount.
    const QByteArray fuel = testsupport::readFile(first + u"/fuel.csv"_s);
    const QByteArray pay = testsupport::readFile(first + u"/pay.csv"_s);
    EXPECT_TRUE(fuel.contains(";\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"\r\n")) << fuel.right(400).toStdString();
    for (const QString& place : kFormulaPlaces)
        EXPECT_TRUE(fuel.contains((u";'"_s + place + u";"_s).toUtf8())) << place.toStdString();
    const struct
    {
        const char* written;
        bool guarded;
    } cells[] = {{"''=уже с апострофом", true}, {"'=1+1", true}, {"\"'\rв начале возврат\"", true},
        {"'''@два апострофа", true}, {";'просто апостроф;", false}};
    for (const auto& cell : cells)
        EXPECT_TRUE(pay.contains(cell.written)) << cell.written;
    EXPECT_TRUE(pay.contains((u";-250"_s + rulmo::sys::decimalSeparator() + u"5;"_s).toUtf8())) << "a negative amount stays a number";
    EXPECT_FALSE(pay.contains("'-250")) << "a negative amount stays a number";
    removeUndatedPurchase(first + u"/pay.csv"_s);

    {
        store::DataModule data;
        data.connectFolder(copy);
        data.dbfKeyTable.setFolder(copy);
        EXPECT_GT(importFile(data, ImportKind::Fuel, first + u"/fuel.csv"_s).written, 0);
        EXPECT_GT(importFile(data, ImportKind::Run, first + u"/run.csv"_s).written, 0);
        EXPECT_GT(importFile(data, ImportKind::Pay, first + u"/pay.csv"_s).written, 0);
    }
    const QString second = exportBase(copy, dir.filePath(u"second"_s));
    for (const char* file : {"fuel.csv", "run.csv", "pay.csv"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(testsupport::readFile(second + u'/' + QLatin1StringView(file)),
            testsupport::readFile(first + u'/' + QLatin1StringView(file)));
    }
    QProcess check;
    check.start(QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s,
        {QStringLiteral(RULMO_SOURCE_DIR "/tests/transfer/compare_bases.py"), original, copy});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                   << check.readAllStandardError().toStdString();
}
