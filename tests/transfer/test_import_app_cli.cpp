// rulmo-data's import of other trackers' exports over a program folder: what it prints and
// returns for files of several apps in one run, a second run, a dry run, and the files and
// command lines it refuses without writing anything.

#include "app_fixtures.h"
#include "cli_fixture.h"
#include "import_app_command.h"

#include "tests/support/table_files.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace Qt::StringLiterals;
using apptest::fixture;

using testsupport::CommandRun;

// Runs RunImportAppCommand on sample exports of other fuel trackers, over the program folder that
// ProgramFolderTest provides. run() captures the exit code and both streams, and files() takes a
// snapshot of the base, so a test can check what was said as well as what was stored. The options
// supply what an export leaves out, such as the vehicle or the units, and --dry-run stops after
// the plan. Code 1 stands for a file that cannot be taken, 2 for a wrong command line.
class ImportAppCli : public transfertest::ProgramFolderTest
{
protected:
    CommandRun run(const QStringList& arguments)
    {
        return testsupport::runCommand([&](QTextStream& out, QTextStream& err) {
            return data_cli::RunImportAppCommand(m_folder, arguments, out, err);
        });
    }

    // Files whose name starts with "keytable" are left out, in whatever case, so equal snapshots
    // here say nothing about the identifier counters.
    std::map<QString, QByteArray> files() const
    {
        std::map<QString, QByteArray> bytes;
        const QDir base(m_folder + u"/base"_s);
        for (const QString& name : base.entryList(QDir::Files))
            if (!name.startsWith(u"keytable"_s, Qt::CaseInsensitive))
                bytes[name] = testsupport::readFile(base.filePath(name));
        return bytes;
    }
};

TEST_F(ImportAppCli, FilesOfSeveralAppsInOneRunThenNothingTheSecondTime)
{
    const QStringList arguments {fixture("fuelio_backup.csv"), fixture("drivvo.csv"), u"--vehicle"_s, u"Octavia"_s};
    const CommandRun first = run(arguments);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.err.isEmpty());
    // The last line must add up both files: 3 + 2 fill-ups, 3 + 4 readings and 2 + 4 purchases.
    for (const char* part : {"Программа: Fuelio", "Программа: Drivvo", "Транспорт: Octavia → Octavia (новый)",
             "Заправок: 3, показаний пробега: 3, покупок: 2", "Заправок: 2, показаний пробега: 4, покупок: 4",
             "Загружено: заправок 5, показаний пробега 7, покупок 6; пропущено (уже есть в базе): 0"})
        EXPECT_TRUE(first.out.contains(QString::fromUtf8(part))) << part << "\n" << first.out.toStdString();
    // Both files went to the one vehicle the user named.
    EXPECT_EQ(testsupport::liveColumn(table("trans"), u"NAME"_s), QVariantList({u"<Все>"_s, u"Octavia"_s}));
    EXPECT_EQ(testsupport::recordCount(table("fuel")), 5U);

    const auto written = files();
    const CommandRun again = run(arguments);
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    // The first run stored 5 + 7 + 6 = 18 rows, and the second must recognise all of them as
    // present.
    EXPECT_TRUE(
        again.out.contains(u"Загружено: заправок 0, показаний пробега 0, покупок 0; пропущено (уже есть в базе): 18"_s))
        << again.out.toStdString();
    EXPECT_EQ(files(), written);
}

TEST_F(ImportAppCli, ADryRunPrintsThePlanAndWritesNothing)
{
    // Taken before the run, since the printed promise that nothing was written is checked against
    // the files themselves.
    const auto before = files();
    const CommandRun dry = run({fixture("acar_export.csv"), u"--dry-run"_s});
    ASSERT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_TRUE(dry.out.contains(u"Будет записано строк: 9, уже есть в базе: 0"_s)) << dry.out.toStdString();
    EXPECT_TRUE(dry.out.contains(u"Пробный запуск: ничего не записано."_s));
    EXPECT_EQ(files(), before);
}

TEST_F(ImportAppCli, UnitsGivenForAFileThatNamesNone)
{
    // The dry run is given both units and must report them as set by the user, not read from the
    // file.
    const CommandRun dry = run({fixture("lubelogger_odometer.csv"), u"--vehicle"_s, u"Tacoma"_s, u"--distance"_s,
        u"mi"_s, u"--volume"_s, u"usgal"_s, u"--dry-run"_s});
    ASSERT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_TRUE(dry.out.contains(u"единицы: мили, галлоны США (в файле не указаны, заданы при загрузке)"_s))
        << dry.out.toStdString();
    // Readings need no volume unit, so --volume can be left out. A mile is 1.609344 km: 13250
    // miles make 21323.808, stored as 21323.8.
    const CommandRun written
        = run({fixture("lubelogger_odometer.csv"), u"--vehicle"_s, u"Tacoma"_s, u"--distance"_s, u"mi"_s});
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    // 13250 mi
    EXPECT_EQ(testsupport::liveColumn(table("run"), u"VALUE"_s), QVariantList({21323.8}));
}

TEST_F(ImportAppCli, RefusalsWriteNothing)
{
    // Where two files are given, the good one comes first: it must not be stored before the later
    // one is refused. A refusal must also hold in a dry run. The cases with code 2 cover a missing
    // file list, options without a value, an unknown option and an unknown unit.
    const struct
    {
        QStringList arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {{fixture("lubelogger_fuel.csv"), fixture("lubelogger_bad_line.csv"), u"--vehicle"_s, u"Tacoma"_s}, 1,
            "lubelogger_bad_line.csv, строка 3: неверная дата"},
        {{fixture("lubelogger_bad_line.csv"), u"--vehicle"_s, u"Tacoma"_s, u"--dry-run"_s}, 1, "строка 3"},
        {{fixture("fuelio_backup.csv"), fixture("unknown.csv")}, 1, "unknown.csv - не выгрузка известной программы"},
        {{fixture("spritmonitor_de.csv")}, 1, "файл не называет транспорт"},
        {{fixture("missing.csv")}, 1, "missing.csv"},
        {{}, 2, "хотя бы один файл"},
        {{fixture("drivvo.csv"), u"--vehicle"_s}, 2, "--vehicle"},
        {{fixture("drivvo.csv"), u"--car"_s, u"Gol"_s}, 2, "--car"},
        {{fixture("spritmonitor_de.csv"), u"--distance"_s, u"miles"_s}, 2, "--distance"},
        {{fixture("spritmonitor_de.csv"), u"--volume"_s}, 2, "--volume"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh snapshot for each case, so a change made by one does not show up as a failure of
        // those after it.
        const auto before = files();
        const CommandRun refused = run(c.arguments);
        EXPECT_EQ(refused.exitCode, c.exitCode);
        EXPECT_TRUE(refused.err.contains(QString::fromUtf8(c.message))) << refused.err.toStdString();
        EXPECT_EQ(files(), before);
    }
}

} // namespace
