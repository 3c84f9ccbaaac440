// rulmo-data's backup, export and restore stopped at every call that writes, syncs or renames in
// their folder, by a failing device (that one call fails) or a kill: a backup or an export syncs
// its file before the rename that gives it its name and the folder after it, and is whole or not
// there; a restore leaves, after the next open, exactly one base, the old one with the old
// settings or the new one with the new settings, and nothing of the restore beside it.

#include "data_cli.h"

#include "store/empty_base.h"
#include "tests/support/table_files.h"
#include "tests/support/test_files.h"
#include "tests/support/test_main.h"
#include "transfer/backup_archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// One run of rulmo-data under the fault library.
struct FaultRun
{
    int exitCode = -1; // -1 when killed
    QString injected; // the call that failed or was not made ("fsync", "rename", ...); empty: none
    QString err;
};

#ifndef FAULT_SHIM
#define FAULT_SHIM ""
#endif

FaultRun runUnderFault(const QStringList& arguments, const QString& faultFolder, const char* kind, int at)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LD_PRELOAD"_s, QStringLiteral(FAULT_SHIM));
    environment.insert(u"RULMO_FAULT_DIR"_s, faultFolder);
    environment.insert(u"RULMO_FAULT_KIND"_s, QString::fromLatin1(kind));
    environment.insert(u"RULMO_FAULT_AT"_s, QString::number(at));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(RULMO_DATA_EXE), arguments);
    FaultRun run;
    if (!process.waitForFinished(60000)) {
        run.err = u"rulmo-data did not finish"_s;
        return run;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.err = QString::fromUtf8(process.readAllStandardError());
    static const QRegularExpression report(u"rulmo-fault: injected at call \\d+ \\((\\w+)\\)"_s);
    const QRegularExpressionMatch match = report.match(run.err);
    if (match.hasMatch())
        run.injected = match.captured(1);
    return run;
}

std::map<QString, QByteArray> filesUnder(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = testsupport::readFile(path);
    }
    return files;
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

void copyTree(const QString& from, const QString& to)
{
    for (const auto& [name, bytes] : filesUnder(from)) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(to + u'/' + name).absolutePath()));
        testsupport::writeFile(to + u'/' + name, bytes);
    }
}

// A program folder: the base with a vehicle of `name`, its settings, the file data source.
void makeProgramFolder(const QString& folder, const QString& name, const QByteArray& settings)
{
    rulmo::base::makeEmptyBase(folder + u"/base"_s);
    testsupport::appendNamedRow(folder + u"/base/trans.dbf"_s, {{u"id"_s, 2}, {u"name"_s, name}});
    testsupport::writeFile(folder + u"/rulmo.ini"_s, settings);
    ASSERT_TRUE(QFile::copy(QStringLiteral(RULMO_SOURCE_DIR "/assets/rulmo.dsn"), folder + u"/rulmo.dsn"_s));
}

class InterruptedCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStringLiteral(FAULT_SHIM).isEmpty())
            GTEST_SKIP() << "the fault library is built on Linux only";
        testsupport::useRussianSettings();
        ASSERT_TRUE(m_dir.isValid());
        makeProgramFolder(program(), u"Лада"_s, "[Filter]\r\nTransID=2\r\n");
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    QString program() const { return m_dir.filePath(u"rulmo"_s); }

    // Runs the command under a failing call at 0, 1, 2, ... until a run meets none; `check` sees
    // each run. Returns the calls in their order.
    QStringList everyCall(const std::function<QStringList(int)>& arguments, const QString& faultFolder,
        const std::function<void(const FaultRun&)>& check)
    {
        QStringList calls;
        for (int at = 0; at < 2000; ++at) {
            const FaultRun run = runUnderFault(arguments(at), faultFolder, "eio", at);
            if (run.injected.isEmpty()) {
                EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
                return calls;
            }
            SCOPED_TRACE(u"call %1 (%2)"_s.arg(at).arg(run.injected).toStdString());
            calls << run.injected;
            check(run);
        }
        ADD_FAILURE() << "the command never ran to its end";
        return calls;
    }

    QTemporaryDir m_dir;
};

// The end of a command's calls in its folder: its file synced, renamed, the folder synced; a
// failure of the file's sync fails the command, one of the folder's does not.
void expectSyncRenameSync(const QStringList& calls, const std::vector<int>& exitCodes)
{
    const qsizetype rename = calls.lastIndexOf(u"rename"_s);
    ASSERT_GT(rename, 0) << calls.join(u' ').toStdString();
    EXPECT_EQ(calls.mid(rename + 1), QStringList {u"fsync"_s}) << calls.join(u' ').toStdString();
    EXPECT_EQ(exitCodes[std::size_t(rename) + 1], 0);
    EXPECT_EQ(exitCodes[std::size_t(rename)], 1);
    const qsizetype sync = calls.indexOf(u"fsync"_s);
    ASSERT_GE(sync, 0);
    EXPECT_LT(sync, rename);
    EXPECT_EQ(exitCodes[std::size_t(sync)], 1) << "a failing sync of the file went unnoticed";
}

TEST_F(InterruptedCommands, ABackupIsSyncedBeforeItsRenameAndItsFolderAfter)
{
    const QString out = m_dir.filePath(u"out"_s);
    ASSERT_TRUE(QDir().mkpath(out));
    const QString archive = out + u"/copy.zip"_s;
    std::vector<int> exitCodes;
    const QStringList calls = everyCall(
        [&](int) {
            return QStringList {program(), u"backup"_s, archive};
        },
        out,
        [&](const FaultRun& run) {
            exitCodes.push_back(run.exitCode);
            // Whole under its name, or nothing at all.
            EXPECT_EQ(namesIn(out), run.exitCode == 0 ? QStringList {u"copy.zip"_s} : QStringList {})
                << run.err.toStdString();
            QFile::remove(archive);
        });
    expectSyncRenameSync(calls, exitCodes);
}

TEST_F(InterruptedCommands, AnExportIsSyncedBeforeItsRenameAndItsFolderAfter)
{
    const QString out = m_dir.filePath(u"out"_s);
    ASSERT_TRUE(QDir().mkpath(out));
    const QString file = out + u"/trans.csv"_s;
    testsupport::writeFile(file, "old");
    std::vector<int> exitCodes;
    const QStringList calls = everyCall(
        [&](int) {
            return QStringList {program(), u"export"_s, u"trans"_s, file};
        },
        out,
        [&](const FaultRun& run) {
            exitCodes.push_back(run.exitCode);
            EXPECT_EQ(namesIn(out), QStringList {u"trans.csv"_s});
            if (run.exitCode != 0) {
                EXPECT_EQ(testsupport::readFile(file), QByteArray("old"));
            }
            testsupport::writeFile(file, "old");
        });
    expectSyncRenameSync(calls, exitCodes);
}

TEST_F(InterruptedCommands, ARestoreStoppedAnywhereLeavesOneWholeBaseAfterTheNextOpen)
{
    const QString source = m_dir.filePath(u"source"_s);
    makeProgramFolder(source, u"Нива"_s, "[Filter]\r\nTransID=7\r\n");
    const QString archive = m_dir.filePath(u"copy.zip"_s);
    transfer::writeBackup({source + u"/base"_s, source + u"/rulmo.ini"_s}, archive);
    const auto oldBase = filesUnder(program() + u"/base"_s);
    const auto newBase = filesUnder(source + u"/base"_s);
    const QByteArray oldSettings = testsupport::readFile(program() + u"/rulmo.ini"_s);
    const QByteArray newSettings = testsupport::readFile(source + u"/rulmo.ini"_s);

    for (const char* kind : {"kill", "eio"}) {
        int olds = 0;
        int news = 0;
        for (int at = 0;; ++at) {
            ASSERT_LT(at, 2000) << "the restore never ran to its end";
            const QString run = m_dir.filePath(u"%1-%2"_s.arg(QString::fromLatin1(kind)).arg(at));
            const QString folder = run + u"/rulmo"_s;
            copyTree(program(), folder);
            const FaultRun restore = runUnderFault({folder, u"restore"_s, archive}, run, kind, at);
            SCOPED_TRACE(
                u"%1 at call %2 (%3)"_s.arg(QString::fromLatin1(kind)).arg(at).arg(restore.injected).toStdString());
            if (restore.injected.isEmpty()) {
                ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString();
            }

            // The next open: an export, as a script would run one.
            QString outText;
            QString errText;
            QTextStream out(&outText);
            QTextStream err(&errText);
            EXPECT_EQ(data_cli::RunDataCli({folder, u"export"_s, u"trans"_s, run + u"/trans.csv"_s}, out, err), 0)
                << errText.toStdString();
            EXPECT_EQ(namesIn(folder), (QStringList {u"base"_s, u"rulmo.dsn"_s, u"rulmo.ini"_s}));
            const auto base = filesUnder(folder + u"/base"_s);
            const QByteArray settings = testsupport::readFile(folder + u"/rulmo.ini"_s);
            const bool isOld = base == oldBase && settings == oldSettings;
            const bool isNew = base == newBase && settings == newSettings;
            EXPECT_TRUE(isOld || isNew) << "base old " << (base == oldBase) << ", new " << (base == newBase);
            if (restore.exitCode == 1) {
                EXPECT_TRUE(isOld) << "a failed restore changed the database";
            } else if (restore.exitCode == 0) {
                EXPECT_TRUE(isNew) << "a restore reported as done did not change the database";
            }
            olds += isOld ? 1 : 0;
            news += isNew ? 1 : 0;
            QDir(run).removeRecursively();
            if (restore.injected.isEmpty())
                break;
        }
        // The runs stopped on both sides of the moment the new base takes the name.
        EXPECT_GT(olds, 0) << kind;
        EXPECT_GT(news, 1) << kind;
    }
}

} // namespace
