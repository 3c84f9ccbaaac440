// The base's journal and lock as other programs meet them: the order of a commit's calls, a
// play-back killed part-way, a base held by another program, several programs writing and
// reading one table at once, and a backup taken while another program writes.
#include "dbase/dbf_base.h"
#include "dbase/dbf_table.h"
#include "tests/faults/fault_support.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <set>
#include <vector>

namespace {

using DriverRun = faulttest::Run;

// One line of the shim's trace: the name of the call, then the file or folder it worked on. The
// order of the lines is what the tests below judge.
struct Call
{
    QString what; // pwrite, fsync, unlink, ...
    QString path;
};

// Environment that loads the fault shim into a driver run on `folder`. With a trace path the calls
// are recorded; with killAt of 0 or more the run is killed at that call. The two are independent,
// and the default of -1 stands for no kill because 0 is a valid call number.
QProcessEnvironment shim(const QString& folder, const QString& tracePath = {}, long killAt = -1)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAULT_SHIM));
    env.insert(QStringLiteral("RULMO_FAULT_DIR"), folder);
    if (!tracePath.isEmpty())
        env.insert(QStringLiteral("RULMO_FAULT_TRACE"), tracePath);
    if (killAt >= 0) {
        env.insert(QStringLiteral("RULMO_FAULT_AT"), QString::number(killAt));
        env.insert(QStringLiteral("RULMO_FAULT_KIND"), QStringLiteral("kill"));
    }
    return env;
}

std::vector<Call> traced(const QString& tracePath)
{
    std::vector<Call> calls;
    for (const QByteArray& line : testsupport::readFile(tracePath).split('\n')) {
        const qsizetype space = line.indexOf(' ');
        // Splitting at the first space keeps a path that has spaces in it whole. The empty piece
        // after the last newline has no space and is dropped here, so it does not become a call.
        if (space > 0)
            calls.push_back({QString::fromUtf8(line.left(space)), QString::fromUtf8(line.mid(space + 1))});
    }
    return calls;
}

bool isTable(const QString& path)
{
    // Memo files count as tables, so orderProblems asks the same journal and sync order of them as
    // of the .dbf files.
    return path.endsWith(QLatin1String(".dbf")) || path.endsWith(QLatin1String(".dbt"));
}

bool isJournal(const QString& path)
{
    return path.endsWith(QLatin1String(dbase::kJournalFileName));
}

bool isWrite(const Call& c)
{
    // A truncation counts as a write: it changes the file too, so it needs the journal before it
    // and a sync after it.
    return c.what == QLatin1String("pwrite") || c.what == QLatin1String("write") || c.what == QLatin1String("ftruncate");
}

// Every transaction of a trace: the journal written and synced, then the folder synced, before a
// table changes; every table it changed synced before the journal goes; the folder synced after.
QStringList orderProblems(const std::vector<Call>& calls, const QString& folder)
{
    QStringList problems;
    // Set by a journal write and cleared by the journal's sync. journalSynced stays true when the
    // journal grows later in a transaction, so this flag is what catches a table write that
    // follows an unsynced addition.
    bool journalDirty = false;
    bool journalSynced = false;
    bool folderSynced = false;
    bool inTransaction = false;
    // Tables written since their own last sync. A table written again after its sync goes back in,
    // and the set must be empty when the journal is removed.
    std::set<QString> unsynced;
    int transactions = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call& c = calls[i];
        const QString where = QStringLiteral("call %1 (%2 %3)").arg(i).arg(c.what, c.path);
        if (isJournal(c.path) && isWrite(c)) {
            journalDirty = true;
            inTransaction = true;
        } else if (isJournal(c.path) && c.what == QLatin1String("fsync")) {
            journalDirty = false;
            journalSynced = true;
        } else if (c.path == folder && c.what == QLatin1String("fsync")) {
            // A folder sync counts only when the journal was synced before it. For journal write,
            // folder sync, journal sync, table write, this stays false and the table write is
            // reported.
            folderSynced = journalSynced;
        } else if (isTable(c.path) && isWrite(c)) {
            if (!inTransaction || journalDirty || !journalSynced || !folderSynced)
                problems << where + QStringLiteral(": a table changes before its journal is durable");
            unsynced.insert(c.path);
        } else if (isTable(c.path) && c.what == QLatin1String("fsync")) {
            unsynced.erase(c.path);
        } else if (isJournal(c.path) && c.what == QLatin1String("unlink")) {
            // Removing the journal is the commit: from then on no opener can put the old rows
            // back, so the new ones must already be on disk. One problem is noted for each table
            // still unsynced.
            for (const QString& table : unsynced)
                problems << where + QStringLiteral(": the commit point comes before ") + table + QStringLiteral(" is synced");
            unsynced.clear();
            // The folder's sync must be the very next call, not just a later one. The bound check
            // covers a trace that ends with the unlink, which is then reported.
            const bool folderAfter = i + 1 < calls.size() && calls[i + 1].path == folder
                && calls[i + 1].what == QLatin1String("fsync");
            if (!folderAfter)
                problems << where + QStringLiteral(": the folder is not synced after the journal goes");
            // The next transaction has to earn its own journal sync and folder sync; without this
            // reset it would pass on those of the one before.
            inTransaction = journalSynced = folderSynced = false;
            ++transactions;
        }
    }
    if (inTransaction)
        problems << QStringLiteral("the last transaction does not end");
    // A trace without a single commit breaks none of the rules above, so an empty trace would
    // otherwise pass as good order.
    if (transactions == 0)
        problems << QStringLiteral("no transaction");
    return problems;
}

TEST(Journal, ACommitSyncsTheJournalBeforeTheTablesAndTheTablesBeforeTheCommitPoint)
{
    for (const char* change : {"insert", "update", "delete", "clear", "import"}) {
        SCOPED_TRACE(change);
        QTemporaryDir dir;
        const QString work = dir.filePath(QStringLiteral("work"));
        ASSERT_EQ(faulttest::runDriver({QStringLiteral("seed"), work}).exitCode, 0);
        const QString tracePath = dir.filePath(QStringLiteral("trace"));
        const DriverRun run = faulttest::runDriver({QString::fromLatin1(change), work}, shim(work, tracePath));
        ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        // The folder is compared with the traced paths as plain text, so it must be spelled here
        // just as the trace spells it; otherwise no folder sync would be recognised.
        EXPECT_EQ(orderProblems(traced(tracePath), work), QStringList());
        EXPECT_FALSE(QFile::exists(QDir(work).filePath(QLatin1String(dbase::kJournalFileName))));
    }
}

// The fault is found by its own trace: a good check must see each kind of misordering.
TEST(Journal, TheOrderCheckSeesEachMisordering)
{
    const QString f = QStringLiteral("/b");
    const auto call = [](const char* what, const char* path) { return Call {QLatin1String(what), QLatin1String(path)}; };
    // Indexes for the cases below: 0 journal write, 1 journal sync, 2 folder sync, 3 table write,
    // 4 table sync, 5 journal removed, 6 folder sync. The paths are made up and no file is opened.
    const std::vector<Call> good = {call("pwrite", "/b/rulmo.journal"), call("fsync", "/b/rulmo.journal"),
        call("fsync", "/b"), call("pwrite", "/b/fuel.dbf"), call("fsync", "/b/fuel.dbf"),
        call("unlink", "/b/rulmo.journal"), call("fsync", "/b")};
    // The right order has to pass first: if the check complained about everything, the cases below
    // would prove nothing.
    EXPECT_EQ(orderProblems(good, f), QStringList());
    struct Case
    {
        const char* fault;
        std::vector<std::size_t> order; // indexes of `good`
    };
    // In the first case call 3 comes right after 0, while the journal is still dirty, so the table
    // write is reported. In the third, call 5 comes before 4: fuel.dbf is still unsynced and the
    // next call is not the folder's sync, which gives two problems.
    const Case cases[] = {
        {"table before the journal's sync", {0, 3, 1, 2, 4, 5, 6}},
        {"table before the folder's sync", {0, 1, 3, 2, 4, 5, 6}},
        {"commit point before the table's sync", {0, 1, 2, 3, 5, 4, 6}},
        {"no folder sync after the commit point", {0, 1, 2, 3, 4, 5}},
        {"no commit point", {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<Call> calls;
        for (const std::size_t i : c.order)
            calls.push_back(good[i]);
        EXPECT_FALSE(orderProblems(calls, f).isEmpty()) << c.fault;
    }
}

// A multi-row update killed after its journal is durable and some rows are written leaves a
// hot journal; the opener that plays it back is killed at each of its calls in turn, and the
// next opener still puts every table back as it was.
TEST(Journal, APlayBackKilledAtAnyCallIsPlayedBackAgain)
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    ASSERT_EQ(faulttest::runDriver({QStringLiteral("seed"), fresh}).exitCode, 0);
    // A traced run on a copy shows where the table writes lie. The same change on another copy of
    // the same files is expected to make the same calls, so an index in this trace serves as the
    // call number for the kill.
    const QString probe = dir.filePath(QStringLiteral("probe"));
    faulttest::copyFolder(fresh, probe);
    const QString tracePath = dir.filePath(QStringLiteral("trace"));
    ASSERT_EQ(faulttest::runDriver({QStringLiteral("update"), probe}, shim(probe, tracePath)).exitCode, 0);
    const std::vector<Call> calls = traced(tracePath);
    long tableWrites = 0;
    long killAt = -1;
    // Stops at the fourth write to a table, when the journal is already in place and the update is
    // part-way. With fewer than four such writes killAt stays -1 and the assertion below ends the
    // test.
    for (std::size_t i = 0; i < calls.size() && killAt < 0; ++i)
        if (isTable(calls[i].path) && isWrite(calls[i]) && ++tableWrites == 4)
            killAt = long(i);
    ASSERT_GT(killAt, 0);
    const QString crashed = dir.filePath(QStringLiteral("crashed"));
    faulttest::copyFolder(fresh, crashed);
    ASSERT_TRUE(faulttest::runDriver({QStringLiteral("update"), crashed}, shim(crashed, {}, killAt)).crashed);
    ASSERT_TRUE(QFile::exists(QDir(crashed).filePath(QLatin1String(dbase::kJournalFileName))));
    ASSERT_NE(faulttest::snapshot(crashed), faulttest::snapshot(fresh));

    const faulttest::Snapshot before = faulttest::snapshot(fresh);
    int kills = 0;
    // Every round starts from its own copy of the crashed base. The first round that is not killed
    // has run past the opener's last call, so it checks the complete play-back and ends the loop.
    for (long at = 0; at < 200; ++at) {
        SCOPED_TRACE(at);
        const QString work = dir.filePath(QStringLiteral("work%1").arg(at));
        faulttest::copyFolder(crashed, work);
        const DriverRun run = faulttest::runDriver({QStringLiteral("watch"), work, QStringLiteral("0")}, shim(work, {}, at));
        if (!run.crashed) {
            EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
            // Counted rather than just looked for, so a play-back reported twice by one opener
            // fails as well.
            EXPECT_EQ(run.err.count(QStringLiteral("База данных восстановлена после сбоя: ")), 1) << run.err.toStdString();
            EXPECT_EQ(faulttest::snapshot(work), before);
            break;
        }
        ++kills;
        // No shim this time: this opener runs to its end and must reach the old state whatever the
        // killed one had already put back.
        const DriverRun again = faulttest::runDriver({QStringLiteral("watch"), work, QStringLiteral("0")});
        EXPECT_EQ(again.exitCode, 0) << again.out.toStdString();
        EXPECT_EQ(faulttest::snapshot(work), before);
    }
    EXPECT_GT(kills, 3);
}

// Holds the base's lock file as another program would, for as long as it lives.
class HeldBase
{
public:
    // O_CREAT covers a base whose lock file does not exist yet. O_CLOEXEC keeps the descriptor out
    // of the driver processes the test starts, so the lock stays with this object alone.
    explicit HeldBase(const QString& folder)
        : m_fd(::open(QFile::encodeName(QDir(folder).filePath(QLatin1String(dbase::kLockFileName))).constData(),
              O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        // Zeroed start and length with SEEK_SET cover the whole file, however long it grows. An
        // open-file-description lock also requires l_pid to be 0.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // This call does not wait: if the lock is taken it fails and locked() tells the test. The
        // lock belongs to this open file, so opening and closing the lock file elsewhere in the
        // test process does not drop it, as it would an ordinary fcntl lock.
        m_locked = m_fd >= 0 && ::fcntl(m_fd, F_OFD_SETLK, &lock) == 0;
    }
    ~HeldBase() { ::close(m_fd); }
    HeldBase(const HeldBase&) = delete;
    HeldBase& operator=(const HeldBase&) = delete;
    bool locked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};

TEST(Journal, ABaseAnotherProgramHoldsIsWaitedForThenRefusedWithNothingWritten)
{
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("work"));
    ASSERT_EQ(faulttest::runDriver({QStringLiteral("seed"), work}).exitCode, 0);
    const faulttest::Snapshot before = faulttest::snapshot(work);
    const HeldBase held(work);
    ASSERT_TRUE(held.locked());
    for (const char* change : {"insert", "import"}) {
        SCOPED_TRACE(change);
        const DriverRun run = faulttest::runDriver({QString::fromLatin1(change), work});
        EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("База данных %1 занята другой программой").arg(work)))
            << run.out.toStdString();
        EXPECT_EQ(faulttest::snapshot(work), before);
    }
}

std::unique_ptr<QProcess> startDriver(const QStringList& arguments)
{
    // Returns while the driver still runs, so several can work at once; finish() collects the
    // result. If a test ends early, QProcess's destructor kills the driver.
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral(DATA_DRIVER), arguments);
    EXPECT_TRUE(process->waitForStarted());
    return process;
}

QString finish(QProcess& process)
{
    process.waitForFinished(240000); // false too when it had finished already
    EXPECT_EQ(process.state(), QProcess::NotRunning);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The two rows of run (ids 9001 and 9002, vehicle 9) that every update of the hammer changes
// together.
void addPair(const QString& folder)
{
    for (const int id : {9001, 9002}) {
        // Both values start at 0 and change together, so the two rows are equal at any moment
        // between updates.
        const DriverRun run = faulttest::runDriver({QStringLiteral("sql"), folder,
            QStringLiteral("insert into run ([ID],[TRID],[DATE2],[DATE1],[VALUE]) select '%1','9','01.01.2010',"
                           "'20100101','0'")
                .arg(id)});
        ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    }
}

// The live rows of a run table: id and value.
std::multimap<qlonglong, double> runRows(const QString& path)
{
    // A multimap keeps repeated ids, so a row written twice shows up as a count of 2 instead of
    // vanishing.
    std::multimap<qlonglong, double> rows;
    const auto table = dbase::Table::open(path, dbase::OpenMode::Shared);
    const int id = table->fieldIndex(u"ID");
    const int value = table->fieldIndex(u"VALUE");
    for (std::uint32_t r = 0; r < table->recordCount(); ++r)
        if (!table->isDeleted(r))
            rows.emplace(table->value(r, id).toLongLong(), table->value(r, value).toDouble());
    return rows;
}

// Four programs insert and update one table, a fifth reads it all the while: every insert
// reported done is there once, no update is lost, no read sees half a statement.
TEST(Journal, FourProgramsWritingOneTableLoseNothingAndAReaderSeesOnlyWholeStatements)
{
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("work"));
    ASSERT_EQ(faulttest::runDriver({QStringLiteral("seed"), work}).exitCode, 0);
    addPair(work);
    constexpr int kWorkers = 4;
    constexpr int kStatements = 200;
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 1; w <= kWorkers; ++w)
        workers.push_back(startDriver({QStringLiteral("hammer"), work, QString::number(w), QString::number(kStatements)}));
    auto reader = startDriver({QStringLiteral("watch"), work, QStringLiteral("3000")});
    std::multiset<qlonglong> inserted;
    int updates = 0;
    int refused = 0;
    for (auto& worker : workers) {
        for (const QString& line : finish(*worker).split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("I "))) {
                inserted.insert(line.mid(2).toLongLong());
            } else if (line == QLatin1String("U")) {
                ++updates;
            } else {
                // Only a base that stayed busy may refuse a statement, and it says so.
                ++refused;
                EXPECT_TRUE(line.contains(QStringLiteral("занята другой программой"))) << line.toStdString();
            }
        }
    }
    const QString read = finish(*reader).trimmed();
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^R (\\d+) (\\d+)$")).match(read);
    ASSERT_TRUE(m.hasMatch()) << read.toStdString();
    EXPECT_GT(m.captured(1).toInt(), 10);
    EXPECT_EQ(m.captured(2).toInt(), 0) << "reads that saw half a statement";
    // The drivers print one line per statement, so the three counts must add up to 4 * 200 = 800;
    // a statement that ended without a word would leave the sum short.
    EXPECT_EQ(int(inserted.size()) + updates + refused, kWorkers * kStatements);
    std::printf("%zu inserts and %d updates done, %d refused as busy, %s reads\n", inserted.size(), updates, refused,
        m.captured(1).toUtf8().constData());

    std::multiset<qlonglong> present;
    const std::multimap<qlonglong, double> rows = runRows(QDir(work).filePath(QStringLiteral("run.dbf")));
    // Leaves out the pair 9001 and 9002 and other rows below 10000, which the workers did not
    // report as inserts.
    for (const auto& [id, value] : rows)
        if (id >= 10000)
            present.insert(id);
    // Compared as multisets, both ways: a reported insert that is missing fails, and so does a row
    // that is there twice or that no worker reported.
    EXPECT_EQ(present, inserted);
    ASSERT_EQ(rows.count(9001), 1U);
    ASSERT_EQ(rows.count(9002), 1U);
    // Each update adds 1 to both rows. If two programs both read 5 and both wrote 6, two updates
    // would be reported but the value would have grown by one, and this would fail.
    EXPECT_EQ(rows.find(9001)->second, double(updates));
    EXPECT_EQ(rows.find(9002)->second, double(updates));
}

// Backups taken while another program updates two rows at a time: each archive restores to a
// base with both rows before or both after an update, never one of each.
TEST(Journal, ABackupTakenDuringUpdatesHoldsOneMoment)
{
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("work"));
    ASSERT_EQ(faulttest::runDriver({QStringLiteral("seed"), work}).exitCode, 0);
    addPair(work);
    auto writer = startDriver({QStringLiteral("hammer"), work, QStringLiteral("1"), QStringLiteral("3000")});
    int archives = 0;
    std::set<double> moments;
    // waitForFinished(0) only asks whether the writer has ended. Backups go on while it runs, up
    // to 12, and the last condition makes sure of one even if the writer was quicker.
    while ((!writer->waitForFinished(0) && archives < 12) || archives == 0) {
        const QString archive = dir.filePath(QStringLiteral("copy%1.zip").arg(archives));
        const DriverRun run = faulttest::runDriver({QStringLiteral("backup"), work, archive});
        ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
        const QString restored = dir.filePath(QStringLiteral("restored%1").arg(archives));
        QProcess unzip; // python3 unpacks it, as another program would
        unzip.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])"),
                archive, restored});
        ASSERT_TRUE(unzip.waitForFinished());
        ASSERT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
        const std::multimap<qlonglong, double> rows = runRows(QDir(restored).filePath(QStringLiteral("base/run.dbf")));
        ASSERT_EQ(rows.count(9001), 1U);
        ASSERT_EQ(rows.count(9002), 1U);
        // 41 and 41 is a moment between updates; 41 and 42 would mean the backup caught the table
        // in the middle of a statement.
        EXPECT_EQ(rows.find(9001)->second, rows.find(9002)->second) << "archive " << archives;
        moments.insert(rows.find(9001)->second);
        ++archives;
    }
    finish(*writer);
    // At least two different values show that updates went on between backups; with a single value
    // the equality above would say little about a base in use.
    EXPECT_GT(moments.size(), 1U) << "the backups were not taken while the updates ran";
    std::printf("%d backups over %zu moments of the updates\n", archives, moments.size());
}

} // namespace
