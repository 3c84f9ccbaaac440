// The command-line companions as a script runs them: mkbase makes a database, rulmo-sql reads and
// changes it, and what one statement writes the next one (and the file) sees.

#include "tests/support/program_runs.h"
#include "tests/support/test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using testsupport::CommandRun;
using testsupport::runProcess;

CommandRun sql(const QString& folder, const QString& statement)
{
    return runProcess(QStringLiteral(RULMO_SQL_EXE), {folder, statement});
}

// Each test gets a new base made by mkbase, so rows changed by one test are not seen by another. A
// failed assertion in SetUp keeps the test body from running.
class CommandLineTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const CommandRun made = runProcess(QStringLiteral(MKBASE_EXE), {base()});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }
    QString base() const { return m_dir.filePath(QStringLiteral("base")); }

private:
    QTemporaryDir m_dir;
};

TEST_F(CommandLineTools, SqlPrintsAHeaderLineAndTabSeparatedRows)
{
    const CommandRun inserted = sql(base(),
        QStringLiteral("insert into fuel ([id], [trid], [date2], [date1], [volume], [sum1]) "
                       "select '7', '0', '2008-03-15', '20080315', '40.5', '1234.5'"));
    ASSERT_EQ(inserted.exitCode, 0) << inserted.err.toStdString();

    // The literal holds a real tab character, and the expected output shows it as a backslash and
    // a "t". A tab inside a value thus cannot be taken for a column separator.
    const CommandRun read = sql(base(),
        QStringLiteral("select id, date2, volume, _x from (select id, date2, volume, "
                       "'a\tb' as _x from fuel)"));
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_EQ(read.out, QStringLiteral("id\tdate2\tvolume\t_x\n7\t2008-03-15\t40.5\ta\\tb\n"));
}

TEST_F(CommandLineTools, SqlReportsARefusedStatementWithItsMessage)
{
    // The message has to name the unknown table, and standard output has to stay empty so that a
    // script does not read an error as rows.
    const CommandRun refused = sql(base(), QStringLiteral("select nothing from nowhere"));
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("nowhere"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.out.isEmpty());

    const CommandRun tooLong
        = sql(base(), QStringLiteral("update trans set name = '%1' where id = 0").arg(QString(300, u'x')));
    EXPECT_NE(tooLong.exitCode, 0);
    // A name cut to the field's width would still begin with "xxx", so a count of 0 shows that the
    // long value was refused whole, not shortened and stored.
    const CommandRun kept = sql(base(), QStringLiteral("select count(*) as n from trans where name like 'xxx%'"));
    EXPECT_EQ(kept.out, QStringLiteral("n\n0\n"));
}

TEST_F(CommandLineTools, SqlCountsChangedRowsInRussian)
{
    const CommandRun changed = sql(base(), QStringLiteral("update trans set name = 'x' where id = 0"));
    ASSERT_EQ(changed.exitCode, 0) << changed.err.toStdString();
    // The count goes to standard error, which leaves standard output to the rows. The wording
    // follows the number: 1 and 0 take different Russian endings.
    EXPECT_EQ(changed.err, QStringLiteral("1 строка изменена\n"));
    EXPECT_EQ(sql(base(), QStringLiteral("delete from trans where id = 99")).err, QStringLiteral("0 строк изменено\n"));
}

// Every program answers --help and --version on standard output with exit code 0, before it
// needs a display or a window (none is given here), and a usage error on standard error with 2.
TEST(EveryProgram, AnswersHelpVersionAndUsageErrors)
{
    struct Case
    {
        // Also the name the program must give itself in its help, version and error texts.
        const char* name;
        const char* program;
        QStringList wrongUsage; // empty: every command line is valid (dsnsetup opens its window)
    };
    const Case cases[] = {
        {"rulmo", RULMO_EXE, {u"--no-such-option"_s}},
        {"dsnsetup", DSNSETUP_EXE, {}},
        {"rulmo-sql", RULMO_SQL_EXE, {u"only-a-folder"_s}},
        {"rulmo-dbf", RULMO_DBF_EXE, {u"unpack"_s, u"fuel.dbf"_s}},
        {"rulmo-report", RULMO_REPORT_EXE, {u"/tmp"_s, u"--chart"_s, u"pie"_s}},
        {"rulmo-data", RULMO_DATA_EXE, {u"/tmp"_s, u"export"_s, u"metric"_s, u"metric.csv"_s}},
        {"mkbase", MKBASE_EXE, {u"one"_s, u"two"_s}},
        {"mkdemo", MKDEMO_EXE, {u"folder"_s, u"--end"_s, u"yesterday"_s}},
    };
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        noDisplay.remove(QString::fromLatin1(name));
    // Keeps the two output channels apart. A run that does not start, crashes or takes longer than
    // 60 seconds returns a result with nothing filled in, and the checks on its text then fail.
    auto run = [](const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        CommandRun result;
        if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
            result.exitCode = process.exitCode();
            result.out = QString::fromUtf8(process.readAllStandardOutput());
            result.err = QString::fromUtf8(process.readAllStandardError());
        }
        return result;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* option : {"--help", "-h"}) {
            const CommandRun help = run(QString::fromUtf8(c.program), {QString::fromLatin1(option)}, noDisplay);
            EXPECT_EQ(help.exitCode, 0) << option << help.err.toStdString();
            // Two layouts are accepted: the usage on the heading's own line, or on the line below
            // it, indented by two spaces.
            EXPECT_TRUE(help.out.startsWith(QStringLiteral("Использование: ") + QString::fromLatin1(c.name))
                || help.out.startsWith(QStringLiteral("Использование:\n  ") + QString::fromLatin1(c.name)))
                << help.out.toStdString();
            EXPECT_EQ(help.err, QString());
        }
        for (const char* option : {"--version", "-V"}) {
            const CommandRun version = run(QString::fromUtf8(c.program), {QString::fromLatin1(option)}, noDisplay);
            EXPECT_EQ(version.exitCode, 0) << option;
            // The whole output is compared, so a new version number has to be entered here as
            // well.
            EXPECT_EQ(version.out, QString::fromLatin1(c.name) + QStringLiteral(" 0.0.3.1\n"));
            EXPECT_EQ(version.err, QString());
        }
        if (c.wrongUsage.isEmpty())
            continue;
        // Unlike help and version, a usage error may be found after the program has set up its
        // window system, so this run gets a platform that needs no display.
        QProcessEnvironment offscreen = noDisplay;
        offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const CommandRun wrong = run(QString::fromUtf8(c.program), c.wrongUsage, offscreen);
        EXPECT_EQ(wrong.exitCode, 2) << wrong.err.toStdString();
        EXPECT_EQ(wrong.out, QString());
        EXPECT_TRUE(wrong.err.startsWith(QString::fromLatin1(c.name) + QStringLiteral(": "))) << wrong.err.toStdString();
        EXPECT_TRUE(wrong.err.contains(QStringLiteral("--help"))) << wrong.err.toStdString();
    }
}

// Two program folders of one user, each with a base of its own, report at the same time: every
// run copies its folder's data source file into the user's data source folder and connects by that
// name, so a run must not take up a copy that another folder's run has made meanwhile.
TEST(ReportsOfTwoProgramFolders, RunAtOnceEachReadTheirOwnBase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folders[2] = {dir.filePath(u"first"_s), dir.filePath(u"second"_s)};
    // The first folder gets mkdemo's data up to a fixed day, the second a base straight from
    // mkbase, so their reports can be told apart. The first item is the program, the rest are its
    // arguments.
    const QStringList makers[2] = {{QStringLiteral(MKDEMO_EXE), folders[0] + u"/base"_s, u"--end"_s, u"2026-06-30"_s},
        {QStringLiteral(MKBASE_EXE), folders[1] + u"/base"_s}};
    for (int f = 0; f < 2; ++f) {
        ASSERT_TRUE(testsupport::makeProgramFolder(folders[f]));
        const CommandRun made = runProcess(makers[f].first(), makers[f].mid(1));
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }
    const QStringList pages[3]
        = {{u"--page"_s, u"ownership"_s}, {u"--page"_s, u"economy"_s}, {u"--chart"_s, u"fuel"_s}};
    // The period and "today" are fixed, so the expected output does not depend on the day the test
    // runs.
    auto arguments = [&](int f, int page) {
        return QStringList {folders[f], u"--from"_s, u"2025-01-01"_s, u"--to"_s, u"2026-06-30"_s, u"--vehicle"_s,
                   u"0"_s, u"--today"_s, u"2026-06-30"_s}
        + pages[page];
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // What each command prints when it runs alone.
    QString alone[2][3];
    for (int f = 0; f < 2; ++f)
        for (int page = 0; page < 3; ++page) {
            const CommandRun run = runProcess(QStringLiteral(RULMO_REPORT_EXE), arguments(f, page));
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            alone[f][page] = run.out;
        }
    // If both bases printed the same, a run that read the wrong one would go unnoticed.
    ASSERT_NE(alone[0][0], alone[1][0]) << "the two bases must give different figures";

    constexpr int kRounds = 12;
    constexpr int kAtOnce = 8;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < kAtOnce; ++i) {
            // Held by pointer because a QProcess can be neither copied nor moved when the vector
            // grows.
            auto& process = processes.emplace_back(std::make_unique<QProcess>());
            process->setProcessEnvironment(environment);
            // Neighbours ask for the same page from different folders: 0 and 1 take the first
            // page, 2 and 3 the second, 4 and 5 the third, 6 and 7 the first again. All eight are
            // started before any is waited for, so that they overlap.
            process->start(QStringLiteral(RULMO_REPORT_EXE), arguments(i % 2, (i / 2) % 3));
        }
        for (int i = 0; i < kAtOnce; ++i) {
            QProcess& process = *processes[i];
            // Leaving the test here destroys the remaining QProcess objects, which kills the
            // programs still running.
            ASSERT_TRUE(process.waitForFinished(60000));
            const QString out = QString::fromUtf8(process.readAllStandardOutput());
            EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
            // The counter goes up only on a mismatch. The first three are printed in full and
            // later ones are just counted, which keeps the log readable.
            if (out != alone[i % 2][(i / 2) % 3] && ++wrong <= 3)
                ADD_FAILURE() << "round " << round << ": " << arguments(i % 2, (i / 2) % 3).join(u' ').toStdString()
                              << " printed\n"
                              << out.toStdString() << "alone it prints\n"
                              << alone[i % 2][(i / 2) % 3].toStdString();
        }
    }
    // The total is 12 * 8 = 96 runs.
    EXPECT_EQ(wrong, 0) << "of " << kRounds * kAtOnce << " runs";
}


// rulmo-report writes the printed report by running rulmo-report-pdf beside it with the same
// command line, offscreen when there is no display; without that program it says so.
TEST(ReportPdf, WrittenByThePrintingProgramBesideIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(u"program"_s);
    ASSERT_TRUE(testsupport::makeProgramFolder(folder));
    ASSERT_EQ(runProcess(QStringLiteral(MKDEMO_EXE), {folder + u"/base"_s, u"--end"_s, u"2026-06-30"_s}).exitCode, 0);
    // QFile::copy does not create folders, so the target folder has to be made first.
    ASSERT_TRUE(QDir().mkpath(folder + u"/reports"_s));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RULMO_SOURCE_DIR "/assets/reports/main.frf"), folder + u"/reports/main.frf"_s));
    // rulmo-report alone in a folder of its own: no printing program beside it.
    const QString alone = dir.filePath(u"alone/rulmo-report"_s);
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"alone"_s)));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RULMO_REPORT_EXE), alone));

    // With these variables gone, the printing program has to manage without a display and without
    // being told which platform to use.
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        noDisplay.remove(QString::fromLatin1(name));
    struct Case
    {
        QString program;
        int exitCode;
    };
    // Both cases use the same program folder and period; they differ only in whether the printing
    // program stands beside rulmo-report.
    for (const Case& c : {Case {QStringLiteral(RULMO_REPORT_EXE), 0}, Case {alone, 1}}) {
        SCOPED_TRACE(c.program.toStdString());
        // The exit code goes into the name, so the file made by the first case cannot be mistaken
        // for output of the second.
        const QString pdf = dir.filePath(u"report-%1.pdf"_s.arg(c.exitCode));
        QProcess process;
        process.setProcessEnvironment(noDisplay);
        process.start(c.program,
            {folder, u"--from"_s, u"2026-01-01"_s, u"--to"_s, u"2026-06-30"_s, u"--vehicle"_s, u"0"_s, u"--pdf"_s, pdf});
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), c.exitCode) << err.toStdString();
        QFile file(pdf);
        if (c.exitCode == 0) {
            // The totals are still printed as text when a PDF is asked for.
            EXPECT_TRUE(out.startsWith(u"Итого пробег"_s)) << out.toStdString();
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // A PDF file begins with these five bytes; the pages themselves are not checked.
            EXPECT_EQ(file.read(5), QByteArray("%PDF-"));
        } else {
            // The message must name the program that was not found, and no file may be left
            // behind.
            EXPECT_TRUE(err.contains(u"rulmo-report-pdf"_s)) << err.toStdString();
            EXPECT_FALSE(file.exists());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The tests open no window themselves, so an application object without a display is enough
    // here.
    return testsupport::runTests<QCoreApplication>(argc, argv);
}
