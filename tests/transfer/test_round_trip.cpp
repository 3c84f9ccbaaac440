// The program's own export reads back through the import unchanged: fill-ups, readings and
// purchases of a demonstration-like base exported, imported into an empty base, exported again
// give the same files, and python3-dbfread reads the same values from both bases.

#include "export_base.h"

#include "db/connection/connection.h"
#include "store/data_module.h"
#include "store/empty_base.h"
#include "system/regional.h"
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

TEST(RoundTrip, TheProgramsOwnExportReadsBackUnchanged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString original = dir.filePath(u"original"_s);
    const QString copy = dir.filePath(u"copy"_s);
    const int fillUps = transfertest::makeExportBase(original);
    rulmo::base::makeEmptyBase(copy);
    const QString first = exportBase(original, dir.filePath(u"first"_s));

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
