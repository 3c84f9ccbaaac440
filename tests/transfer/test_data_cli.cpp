// rulmo-data over a program folder: export of a screen's file and of the whole base, and the exit
// codes of wrong command lines and of files that cannot be written (in-process); backup and restore
// as a script runs them: the archive written and put back byte for byte, a damaged archive refused
// with exit code 1 and nothing changed, a wrong command line refused with exit code 2.

#include "data_cli.h"

#include "export_base.h"

#include "store/empty_base.h"
#include "tests/support/print_qt.h"
#include "tests/support/program_runs.h"
#include "tests/support/table_files.h"
#include "tests/support/test_files.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// Checks the rulmo-data command line against a program folder built afresh in a temporary
// directory. DataCli calls RunDataCli inside the test process and captures its two streams, while
// DataCliBackup starts the real executable and reads what it prints. The tests then compare exit
// code, output, messages and the files on disk: 0 means done, 1 a failure with folders or files, 2
// a command line that cannot be understood. SetUp has to finish before a command is run, because
// the commands work on the folder it fills.
class DataCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::useRussianSettings();
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no command runs over a
        // half-made folder; TearDown still runs.
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(u"rulmo"_s);
        ASSERT_TRUE(testsupport::makeProgramFolder(folder));
        // The returned count is the number of fuel rows an export must give; the first test adds
        // one for the header line.
        fillUps = transfertest::makeExportBase(folder + u"/base"_s);
    }
    // The default locale belongs to the whole process, so it is put back to C for the tests that
    // run afterwards.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    testsupport::CommandRun run(const QStringList& arguments)
    {
        return testsupport::runCommand(
            [&](QTextStream& out, QTextStream& err) { return data_cli::RunDataCli(arguments, out, err); });
    }
    // The lines of a file without its byte order mark (no line breaks inside fuel's fields).
    static QStringList lines(const QString& path)
    {
        const QByteArray bytes = testsupport::readFile(path);
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        // Skips the three bytes of the mark. A text that ends in CRLF splits into one empty string
        // too many: two lines give three parts, and the last is dropped so that the size equals
        // the number of lines.
        QStringList result = QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s);
        if (!result.isEmpty() && result.back().isEmpty())
            result.removeLast();
        return result;
    }

    QTemporaryDir dir;
    QString folder;
    int fillUps = 0;
};

TEST_F(DataCli, ExportsEveryRowOfAScreen)
{
    const QString file = dir.filePath(u"fuel.csv"_s);
    const testsupport::CommandRun result = run({folder, u"export"_s, u"fuel"_s, file});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QDir::toNativeSeparators(file) + u"\n"_s);
    EXPECT_EQ(result.err, QString());
    const QStringList written = lines(file);
    // The front entry has to be the fuel screen: its header and sample line are compared with the
    // file exported as fuel, so reordering the list breaks this test.
    const transfertest::ScreenCase& fuel = transfertest::screenCases().front();
    // An ASSERT, because front() below must not be called on an empty list.
    ASSERT_EQ(written.size(), fillUps + 1);
    EXPECT_EQ(written.front(), QString::fromUtf8(fuel.header));
    EXPECT_TRUE(written.contains(QString::fromUtf8(fuel.line)));
}

TEST_F(DataCli, ExportsTheWholeBaseIntoAFolder)
{
    const QString out = dir.filePath(u"csv"_s);
    const testsupport::CommandRun result = run({folder, u"export"_s, u"all"_s, out});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    QStringList expected;
    QStringList names;
    for (const transfertest::ScreenCase& c : transfertest::screenCases()) {
        expected << QDir::toNativeSeparators(QDir(out).filePath(c.fileName));
        names << c.fileName;
    }
    // Paths are printed one to a line in the order of screenCases(), so order counts here. The
    // folder listing below comes sorted by name, hence the sort before it is compared; equality
    // also shows that no extra file was left there.
    EXPECT_EQ(result.out, expected.join(u'\n') + u"\n"_s);
    names.sort();
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), names);
}

TEST_F(DataCli, WrongCommandLinesAndFailuresSayWhyWithTheirExitCodes)
{
    // A plain file standing where a folder is needed: nothing can be created beneath it, whatever
    // rights the user has, so the two unwritable cases do not depend on permissions.
    const QString blocker = dir.filePath(u"plain-file"_s);
    testsupport::writeFile(blocker, "x");
    struct Case
    {
        const char* what;
        QStringList arguments;
        int code;
        QString message; // a part of standard error
    };
    // Messages are searched for as a part of standard error; the first case alone pins the full
    // list of screens and the closing hint.
    const Case cases[] = {
        {"unknown screen", {folder, u"export"_s, u"metric"_s, dir.filePath(u"m.csv"_s)}, 2,
            u"rulmo-data: export: неизвестный экран \"metric\" (экраны: fuel, run, pay, place, ptype, trans, work, "
            u"wtype, или all)\nПодробнее: rulmo-data --help\n"_s},
        {"screen names are lower case", {folder, u"export"_s, u"Fuel"_s, dir.filePath(u"f.csv"_s)}, 2,
            u"неизвестный экран \"Fuel\""_s},
        {"no file", {folder, u"export"_s, u"fuel"_s}, 2, u"export: нужны ЭКРАН и ФАЙЛ"_s},
        {"one argument too many", {folder, u"export"_s, u"fuel"_s, u"a.csv"_s, u"b.csv"_s}, 2,
            u"export: нужны ЭКРАН и ФАЙЛ"_s},
        {"unknown command", {folder, u"dump"_s, u"fuel"_s}, 2, u"неизвестная команда \"dump\""_s},
        {"no command", {folder}, 2, u"нужны ПАПКА_ПРОГРАММЫ и КОМАНДА"_s},
        {"no program folder", {dir.filePath(u"nowhere"_s), u"export"_s, u"fuel"_s, dir.filePath(u"f.csv"_s)}, 1,
            u"Папка программы"_s},
        {"unwritable file", {folder, u"export"_s, u"run"_s, blocker + u"/run.csv"_s}, 1,
            QDir::toNativeSeparators(blocker + u"/run.csv"_s)},
        {"unwritable folder", {folder, u"export"_s, u"all"_s, blocker}, 1, QDir::toNativeSeparators(blocker)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testsupport::CommandRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.code);
        EXPECT_TRUE(result.err.startsWith(u"rulmo-data: "_s)) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(c.message)) << result.err.toStdString();
        EXPECT_EQ(result.out, QString());
    }
    // The targets named in refused cases must not appear, not even as empty files, and the blocker
    // must keep its one byte.
    EXPECT_FALSE(QFile::exists(dir.filePath(u"m.csv"_s)));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"f.csv"_s)));
    EXPECT_EQ(testsupport::readFile(blocker), QByteArray("x"));
}

// rulmo-data itself in a process of its own, as a script runs it.
testsupport::CommandRun rulmoData(const QStringList& arguments)
{
    // RULMO_DATA_EXE has to expand to a string literal, since QStringLiteral accepts nothing else.
    return testsupport::runProcess(QStringLiteral(RULMO_DATA_EXE), arguments);
}

// Starts from an empty base with one added vehicle and a settings file, so that a backup has both
// a table and rulmo.ini to bring back. The archive lies beside the program folder, which keeps it
// out of programFiles().
class DataCliBackup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::useRussianSettings();
        ASSERT_TRUE(m_dir.isValid());
        rulmo::base::makeEmptyBase(folder() + u"/base"_s);
        testsupport::appendNamedRow(folder() + u"/base/trans.dbf"_s, {{u"id"_s, 2}, {u"name"_s, u"Лада"_s}});
        testsupport::writeFile(folder() + u"/rulmo.ini"_s, "[Filter]\r\nTransID=2\r\n");
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    QString folder() const { return m_dir.filePath(u"rulmo"_s); }
    QString archive() const { return m_dir.filePath(u"copy.zip"_s); }
    // Maps each path, relative to the folder, to the file's bytes, hidden files included.
    // Comparing two such maps shows added, missing and changed files alike; an empty directory
    // leaves no trace in them.
    std::map<QString, QByteArray> programFiles() const
    {
        std::map<QString, QByteArray> files;
        QDirIterator it(folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files[QDir(folder()).relativeFilePath(path)] = testsupport::readFile(path);
        }
        return files;
    }

    QTemporaryDir m_dir;
};

TEST_F(DataCliBackup, BackupThenRestoreGivesBackEveryFile)
{
    const testsupport::CommandRun backup = rulmoData({folder(), u"backup"_s, archive()});
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    EXPECT_EQ(backup.out, u"Резервная копия: "_s + archive() + u"\n"_s);
    // Taken after the backup and before the edits: this is the state the restore must reproduce.
    // The edits touch the table and the settings, so a restore that did nothing could not pass.
    const auto before = programFiles();

    testsupport::appendNamedRow(folder() + u"/base/trans.dbf"_s, {{u"id"_s, 3}, {u"name"_s, u"Нива"_s}});
    testsupport::writeFile(folder() + u"/rulmo.ini"_s, "[Filter]\r\nTransID=3\r\n");
    const testsupport::CommandRun restore = rulmoData({folder(), u"restore"_s, archive()});
    ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString();
    EXPECT_EQ(restore.out, u"Восстановлено из копии: "_s + archive() + u"\n"_s);
    EXPECT_TRUE(programFiles() == before);
}

TEST_F(DataCliBackup, ADamagedArchiveOrAWrongCommandLineChangesNothing)
{
    ASSERT_EQ(rulmoData({folder(), u"backup"_s, archive()}).exitCode, 0);
    QByteArray cut = testsupport::readFile(archive());
    // A zip file closes with an end record of at least 22 bytes, so losing the last 30 bytes
    // breaks it while the beginning still looks whole.
    testsupport::writeFile(archive(), cut.left(cut.size() - 30));
    const auto before = programFiles();

    struct Case
    {
        QStringList arguments;
        int exitCode;
        const char* said;
    };
    const Case cases[] = {
        {{folder(), u"restore"_s, archive()}, 1, "База данных не изменена"},
        {{folder(), u"restore"_s, m_dir.filePath(u"missing.zip"_s)}, 1, "не восстановлена"},
        {{m_dir.filePath(u"nowhere"_s), u"backup"_s, archive()}, 1, "не найдена"},
        {{folder(), u"restore"_s}, 2, "один файл"},
        {{folder(), u"copy"_s, archive()}, 2, "неизвестная команда \"copy\""},
        {{folder()}, 2, "нужны ПАПКА_ПРОГРАММЫ и КОМАНДА"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const testsupport::CommandRun run = rulmoData(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.said))) << run.err.toStdString();
        // Compared after each case, so the trace names the command line that changed something.
        EXPECT_TRUE(programFiles() == before);
    }
    // The temporary directory may hold nothing but the archive and the program folder: no
    // missing.zip, no "nowhere" folder and no leftovers. The parentheses keep the macro from
    // splitting the braced list at its comma.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        (QStringList {u"copy.zip"_s, u"rulmo"_s}));

    // Help needs no program folder and goes to standard output with code 0, unlike the usage
    // errors above.
    const testsupport::CommandRun help = rulmoData({u"--help"_s});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(u"restore ФАЙЛ"_s)) << help.out.toStdString();
}

} // namespace
