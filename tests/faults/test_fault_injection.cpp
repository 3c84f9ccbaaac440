// Writes that fail part-way, at every write call of each change the program makes: a full disk
// (from that call on nothing grows a file) and a failing device (that one call fails). The
// change reports the failure in Russian and names the file; every file holds exactly what it held
// before the change or what the change leaves when nothing fails, never something between; and
// no file is left over.

#include "dbase/dbf_base.h"
#include "tests/faults/fault_support.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using faulttest::Snapshot;

struct Change
{
    const char* name;
    // Clearing runs its statements one by one and packing its files one by one: each file is
    // then before or after on its own. Everything else is one step for all its files.
    bool fileByFile;
    // The calls tried: each of the first `dense`, then one in `stride` (an import of 1,000 lines
    // makes some 4,000 calls; its journal, key table and first rows lie in the first ones).
    int dense = 1000;
    int stride = 1;
};

const Change kChanges[] = {
    {"insert", false},
    {"update", false},
    {"delete", false},
    {"key", false},
    {"settings", false},
    {"clear", true},
    {"pack", true},
    {"import", false, 150, 41},
};

// The tables of a folder as records (memo texts included), with the first failure to read one.
std::map<QString, faulttest::TableRecords> tablesOf(const QString& folder, QString* error)
{
    std::map<QString, faulttest::TableRecords> tables;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.dbf")}, QDir::Files))
        tables[name] = faulttest::readTable(folder + QLatin1Char('/') + name, error);
    return tables;
}

// The names of the files that differ from what was expected (or are missing on either side).
QStringList differing(const Snapshot& files, const Snapshot& expected)
{
    QStringList names;
    for (const auto& [name, bytes] : files) {
        const auto other = expected.find(name);
        if (other == expected.end() || other->second != bytes)
            names << name;
    }
    for (const auto& [name, bytes] : expected) {
        if (!files.contains(name))
            names << name;
    }
    return names;
}

bool sameFile(const Snapshot& files, const Snapshot& other, const QString& name)
{
    const auto a = files.find(name);
    const auto b = other.find(name);
    return a != files.end() && b != other.end() && a->second == b->second;
}

struct Outcome
{
    int runs = 0;
    int refused = 0;
};

Outcome failEveryWrite(const Change& change, const char* kind)
{
    Outcome outcome;
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    const QString clean = dir.filePath(QStringLiteral("clean"));
    EXPECT_EQ(faulttest::runDriver({QStringLiteral("seed"), fresh}).exitCode, 0);
    faulttest::copyFolder(fresh, clean);
    const faulttest::Run cleanRun = faulttest::runDriver({QString::fromLatin1(change.name), clean});
    EXPECT_EQ(cleanRun.exitCode, 0) << cleanRun.out.toStdString();
    const Snapshot before = faulttest::snapshot(fresh);
    const Snapshot after = faulttest::snapshot(clean);
    QString error;
    const auto tablesBefore = tablesOf(fresh, &error);
    const auto tablesAfter = tablesOf(clean, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    for (int at = 0; at < 20000; ++at) {
        if (at >= change.dense && at % change.stride != 0)
            continue;
        SCOPED_TRACE(QStringLiteral("%1, %2 from write call %3").arg(QLatin1String(change.name), QLatin1String(kind)).arg(at).toStdString());
        const QString work = dir.filePath(QStringLiteral("work%1").arg(at));
        faulttest::copyFolder(fresh, work);
        QProcessEnvironment faults;
        faults.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAULT_SHIM));
        faults.insert(QStringLiteral("RULMO_FAULT_DIR"), work);
        faults.insert(QStringLiteral("RULMO_FAULT_AT"), QString::number(at));
        faults.insert(QStringLiteral("RULMO_FAULT_KIND"), QLatin1String(kind));
        const faulttest::Run run = faulttest::runDriver({QString::fromLatin1(change.name), work}, faults);
        ++outcome.runs;
        EXPECT_FALSE(run.crashed) << run.err.toStdString();
        const bool injected = run.err.contains(QStringLiteral("rulmo-fault: injected"));
        // As the next program finds the base: a play-back that the fault stopped is done then.
        dbase::recoverBase(work);
        const Snapshot files = faulttest::snapshot(work);
        if (run.exitCode == 0) {
            // Nothing failed, or only what the change may do without (a folder's sync).
            EXPECT_EQ(differing(files, after), QStringList());
            if (!injected)
                break; // the change ran to its end before the call that would have failed
            continue;
        }
        ++outcome.refused;
        EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(injected);
        // The program's Russian message, naming a file of the folder.
        EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("[А-Яа-я]{4}")))) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("\\w+\\.(dbf|dbt|ini|journal)")))) << run.out.toStdString();
        // Nothing left over, nothing missing.
        std::vector<QString> names;
        std::vector<QString> beforeNames;
        for (const auto& [name, bytes] : files)
            names.push_back(name);
        for (const auto& [name, bytes] : before)
            beforeNames.push_back(name);
        EXPECT_EQ(names, beforeNames);
        if (!change.fileByFile) {
            EXPECT_EQ(differing(files, before), QStringList()) << run.out.toStdString();
            continue;
        }
        QString readError;
        const auto tables = tablesOf(work, &readError);
        EXPECT_TRUE(readError.isEmpty()) << readError.toStdString();
        for (const auto& [name, bytes] : files) {
            if (sameFile(files, before, name) || sameFile(files, after, name))
                continue;
            // A memo file whose texts a packing had begun to move down: the same texts as
            // before or after, in other blocks.
            QString table = name;
            table.replace(QRegularExpression(QStringLiteral("\\.dbt$")), QStringLiteral(".dbf"));
            const auto found = tables.find(table);
            EXPECT_NE(found, tables.end()) << name.toStdString();
            if (found != tables.end()) {
                EXPECT_TRUE(found->second == tablesBefore.at(table) || found->second == tablesAfter.at(table))
                    << name.toStdString();
            }
        }
    }
    return outcome;
}

TEST(FaultInjection, AFullDiskAtAnyWriteLeavesEveryFileBeforeOrAfter)
{
    for (const Change& change : kChanges) {
        const Outcome outcome = failEveryWrite(change, "enospc");
        std::printf("full disk, %s: %d runs, %d refused\n", change.name, outcome.runs, outcome.refused);
    }
}

TEST(FaultInjection, AFailingWriteAnywhereLeavesEveryFileBeforeOrAfter)
{
    for (const Change& change : kChanges) {
        const Outcome outcome = failEveryWrite(change, "eio");
        EXPECT_GT(outcome.refused, 0) << change.name;
        std::printf("I/O error, %s: %d runs, %d refused\n", change.name, outcome.runs, outcome.refused);
    }
}

} // namespace
