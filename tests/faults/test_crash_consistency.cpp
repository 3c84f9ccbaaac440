// Runs killed at random moments. The driver changes a base folder as the program does (inserts,
// updates and deletes through the connection, packing through the maintenance command) and is
// killed with SIGKILL after a random time. After each kill: python3-dbfread, before anything of
// ours opens the files, reads exactly the changes that had ended (the one that was running is
// there whole or not at all); every table opens; each header's record count matches its file's
// size; every memo reference points at a text inside the memo file; no ".packing" file outlives
// the opening; and every record is there byte for byte, as a run that was never killed leaves it.
// The same holds for a run killed at each write call of a change in turn.
// RULMO_CRASH_TRIALS and RULMO_CRASH_SEED choose the number of trials and the seed;
// scripts/crash-trials.sh runs a few hundred.

#include "tests/faults/fault_support.h"

#include "dbase/dbf_base.h"
#include "dbase/dbf_table.h"
#include "system/error.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <random>

namespace {

const char* const kPlainReader = R"(
import dbfread, json, sys
out = {}
for folder in sys.argv[1:]:
    tables = {}
    for name in ('pay', 'fuel', 'run'):
        try:
            table = dbfread.DBF(folder + '/' + name + '.dbf', encoding='cp1251', char_decode_errors='strict')
            tables[name] = [[str(v) for v in record.values()] for record in table]
        except Exception as e:
            tables[name] = 'error: %s' % e
    out[folder] = tables
print(json.dumps(out, ensure_ascii=False))
)";

// What python3-dbfread reads from the folders, by folder.
QJsonObject readPlainly(const QStringList& folders)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList {QStringLiteral("-c"), QString::fromLatin1(kPlainReader)} + folders);
    if (!python.waitForFinished(120000))
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// What python3-dbfread reads from a folder after the next open of the base (which plays back a
// transaction the kill interrupted); before that open every table must already read as a
// dBase file, its rows as the kill left them.
QJsonObject readPlainlyAfterOpen(const QString& folder, QStringList& problems)
{
    const QJsonObject left = readPlainly({folder}).value(folder).toObject();
    for (const QString& table : left.keys())
        if (left.value(table).isString())
            problems << table + QStringLiteral(" as the kill left it: ") + left.value(table).toString();
    dbase::recoverBase(folder);
    return readPlainly({folder});
}

struct Log
{
    int ended = 0; // changes that ran to their end
    QString running; // the change under way when the run was killed, if any
};

Log readLog(const QString& path)
{
    Log log;
    QString begun;
    for (const QByteArray& line : testsupport::readFile(path).split('\n')) {
        if (line.startsWith("B ")) {
            begun = QString::fromUtf8(line.mid(2));
        } else if (line == "C") {
            ++log.ended;
            begun.clear();
        }
    }
    log.running = begun;
    return log;
}

// The tables of a folder as records; every failure to open or read goes to `problems`.
std::map<QString, faulttest::TableRecords> readTables(const QString& folder, QStringList& problems)
{
    std::map<QString, faulttest::TableRecords> tables;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.dbf")}, QDir::Files)) {
        QString error;
        tables[name] = faulttest::readTable(folder + QLatin1Char('/') + name, &error);
        if (!error.isEmpty())
            problems << error;
    }
    return tables;
}

// The header's count against the file's size, and every memo reference against the memo file.
void checkFiles(const QString& folder, QStringList& problems)
{
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        if (name.endsWith(QLatin1String(".packing")))
            problems << name + QStringLiteral(" outlived the opening");
    }
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.dbf")}, QDir::Files)) {
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray bytes = testsupport::readFile(path);
        const auto table = dbase::Table::open(path, dbase::OpenMode::Shared);
        const dbase::Header& h = table->header();
        if (bytes.size() != h.headerLength + qsizetype(h.recordCount) * h.recordLength + 1)
            problems << QStringLiteral("%1: %2 records, %3 bytes").arg(name).arg(h.recordCount).arg(bytes.size());
        if (table->memoPath().isEmpty())
            continue;
        const QByteArray memo = testsupport::readFile(table->memoPath());
        const auto* head = reinterpret_cast<const unsigned char*>(memo.constData());
        const std::uint32_t next = memo.size() >= 4 ? head[0] | (head[1] << 8) | (head[2] << 16) | (std::uint32_t(head[3]) << 24) : 0;
        for (std::uint32_t r = 0; r < h.recordCount; ++r) {
            const QByteArray raw = bytes.mid(h.headerLength + qsizetype(r) * h.recordLength, h.recordLength);
            for (const dbase::Field& f : table->fields()) {
                if (f.type != 'M')
                    continue;
                const QByteArray digits = raw.mid(f.offset, f.length).trimmed();
                if (digits.isEmpty())
                    continue;
                const std::uint32_t block = digits.toUInt();
                if (block == 0 || block >= next || qsizetype(block) * 512 >= memo.size())
                    problems << QStringLiteral("%1 record %2 refers to memo block %3 (next free %4, %5 bytes)")
                                    .arg(name)
                                    .arg(r)
                                    .arg(block)
                                    .arg(next)
                                    .arg(memo.size());
            }
        }
    }
}

// Records of `expected` that `tables` does not hold byte for byte.
int missingRecords(const std::map<QString, faulttest::TableRecords>& tables,
    const std::map<QString, faulttest::TableRecords>& expected)
{
    int missing = 0;
    for (const auto& [name, records] : expected) {
        const auto found = tables.find(name);
        for (const faulttest::Record& record : records) {
            if (record.deleted)
                continue;
            if (found == tables.end() || std::find(found->second.begin(), found->second.end(), record) == found->second.end())
                ++missing;
        }
    }
    return missing;
}

QString replayed(const QString& initial, const QString& folder, const QString& log, int changes)
{
    QDir(folder).removeRecursively();
    faulttest::copyFolder(initial, folder);
    const faulttest::Run run = faulttest::runDriver({QStringLiteral("replay"), folder, log, QString::number(changes)});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    return folder;
}

TEST(CrashConsistency, RunsKilledAtRandomMomentsLoseNothing)
{
    const int trials = qEnvironmentVariableIsSet("RULMO_CRASH_TRIALS") ? qEnvironmentVariableIntValue("RULMO_CRASH_TRIALS") : 24;
    const unsigned seed = qEnvironmentVariableIsSet("RULMO_CRASH_SEED") ? unsigned(qEnvironmentVariableIntValue("RULMO_CRASH_SEED")) : 13;
    QTemporaryDir dir;
    const QString initial = dir.filePath(QStringLiteral("initial"));
    ASSERT_EQ(faulttest::runDriver({QStringLiteral("seed"), initial}).exitCode, 0);
    std::mt19937 random(seed);
    int lost = 0;
    int changesEnded = 0;
    int killedWhileChanging = 0;
    int killedWhilePacking = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(QStringLiteral("trial %1 (seed %2)").arg(trial).arg(seed + unsigned(trial)).toStdString());
        const QString work = dir.filePath(QStringLiteral("work"));
        const QString logPath = dir.filePath(QStringLiteral("changes.log"));
        QDir(work).removeRecursively();
        QFile::remove(logPath);
        faulttest::copyFolder(initial, work);

        QProcess churn;
        churn.start(QStringLiteral(DATA_DRIVER),
            {QStringLiteral("churn"), work, QString::number(seed + unsigned(trial)), logPath});
        ASSERT_TRUE(churn.waitForStarted());
        if (trial % 2 == 0) {
            QThread::msleep(80 + random() % 500);
        } else {
            // A packing takes most of a run's time (it syncs every file it writes); these
            // trials kill right after a chosen change has begun, most often a statement.
            const qsizetype target = 1 + qsizetype(random() % 150);
            const auto begun = [&logPath] {
                const QByteArray log = testsupport::readFile(logPath);
                return log.startsWith("B ") ? log.count("\nB ") + 1 : 0;
            };
            QElapsedTimer waited;
            waited.start();
            while (begun() < target && waited.elapsed() < 5000)
                QThread::usleep(100);
        }
        ::kill(pid_t(churn.processId()), SIGKILL);
        churn.waitForFinished();
        ASSERT_EQ(churn.exitStatus(), QProcess::CrashExit) << churn.readAllStandardOutput().toStdString();

        const Log log = readLog(logPath);
        changesEnded += log.ended;
        killedWhileChanging += log.running.isEmpty() ? 0 : 1;
        killedWhilePacking += log.running == QLatin1String("PACK") ? 1 : 0;
        QStringList problems;
        const QJsonObject plain = readPlainlyAfterOpen(work, problems);

        const QString before = replayed(initial, dir.filePath(QStringLiteral("before")), logPath, log.ended);
        const QString after = log.running.isEmpty()
            ? before
            : replayed(initial, dir.filePath(QStringLiteral("after")), logPath, log.ended + 1);
        const auto tables = readTables(work, problems);
        checkFiles(work, problems);
        EXPECT_EQ(problems, QStringList());
        const auto expectedBefore = readTables(before, problems);
        const auto expectedAfter = readTables(after, problems);
        // A packing goes file by file: each table as before or after it, on its own.
        const QJsonObject expectedPlain = readPlainly({before, after});
        for (const auto& [name, records] : tables) {
            const bool isBefore = records == expectedBefore.at(name);
            const bool isAfter = records == expectedAfter.at(name);
            EXPECT_TRUE(isBefore || isAfter) << name.toStdString() << " after " << log.running.toStdString();
            if (!isBefore && !isAfter)
                lost += std::min(missingRecords({{name, records}}, {{name, expectedBefore.at(name)}}),
                    missingRecords({{name, records}}, {{name, expectedAfter.at(name)}}));
            QString table = name;
            table.chop(4);
            const QJsonValue read = plain.value(work).toObject().value(table);
            if (read.isUndefined())
                continue; // a table the plain reader is not asked about
            EXPECT_TRUE(read == expectedPlain.value(before).toObject().value(table)
                || read == expectedPlain.value(after).toObject().value(table))
                << name.toStdString() << " after " << log.running.toStdString();
        }
    }
    std::printf("crash trials: %d, changes ended before the kills: %d, kills during a change: %d "
                "(during a packing: %d), records lost: %d\n",
        trials, changesEnded, killedWhileChanging, killedWhilePacking, lost);
    EXPECT_EQ(lost, 0);
}

// Whether a kill at write call `at` of a change is tried: every call of the changes of a few
// rows; of the 1,000-line import (some 4,000 calls) the first and last hundred, where its journal
// and commit lie, and every 37th in between, unless RULMO_KILL_EVERY_CALL is set
// (scripts/crash-trials.sh sets it).
bool tried(const char* change, int at)
{
    if (std::strcmp(change, "import") != 0 || qEnvironmentVariableIsSet("RULMO_KILL_EVERY_CALL"))
        return true;
    return at < 100 || at % 37 == 0 || at >= 3945;
}

// A kill at each write call in turn of the changes the program makes: a row, many rows in one
// statement, a clearing, an import, a key, a packing.
TEST(CrashConsistency, AKillAtAnyWriteCallLeavesEachTableBeforeOrAfter)
{
    for (const char* change : {"insert", "update-one", "delete-one", "update", "delete", "clear", "import", "key", "pack"}) {
        QTemporaryDir dir;
        const QString fresh = dir.filePath(QStringLiteral("fresh"));
        const QString clean = dir.filePath(QStringLiteral("clean"));
        ASSERT_EQ(faulttest::runDriver({QStringLiteral("seed"), fresh}).exitCode, 0);
        faulttest::copyFolder(fresh, clean);
        ASSERT_EQ(faulttest::runDriver({QString::fromLatin1(change), clean}).exitCode, 0);
        const QJsonObject expectedPlain = readPlainly({fresh, clean});
        QStringList problems;
        const auto before = readTables(fresh, problems);
        const auto after = readTables(clean, problems);
        ASSERT_EQ(problems, QStringList());
        int kills = 0;
        for (int at = 0; at < 20000; ++at) {
            if (!tried(change, at))
                continue;
            SCOPED_TRACE(QStringLiteral("%1, killed at write call %2").arg(QLatin1String(change)).arg(at).toStdString());
            const QString work = dir.filePath(QStringLiteral("work%1").arg(at));
            faulttest::copyFolder(fresh, work);
            QProcessEnvironment faults;
            faults.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAULT_SHIM));
            faults.insert(QStringLiteral("RULMO_FAULT_DIR"), work);
            faults.insert(QStringLiteral("RULMO_FAULT_AT"), QString::number(at));
            faults.insert(QStringLiteral("RULMO_FAULT_KIND"), QStringLiteral("kill"));
            const faulttest::Run run = faulttest::runDriver({QString::fromLatin1(change), work}, faults);
            const QJsonObject plain = readPlainlyAfterOpen(work, problems).value(work).toObject();
            const auto tables = readTables(work, problems);
            checkFiles(work, problems);
            EXPECT_EQ(problems, QStringList());
            problems.clear();
            if (!run.crashed) {
                EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
                EXPECT_TRUE(tables == after);
                break;
            }
            ++kills;
            for (const auto& [name, records] : tables)
                EXPECT_TRUE(records == before.at(name) || records == after.at(name)) << name.toStdString();
            for (const QString& table : plain.keys())
                EXPECT_TRUE(plain.value(table) == expectedPlain.value(fresh).toObject().value(table)
                    || plain.value(table) == expectedPlain.value(clean).toObject().value(table))
                    << table.toStdString();
        }
        EXPECT_GT(kills, 0);
        std::printf("%s: killed at %d of its write calls, one at a time\n", change, kills);
    }
}

} // namespace
