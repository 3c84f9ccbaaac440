// A base's transaction at the level of its files: rolled back and played back byte for byte,
// a journal cut short or damaged, and a base another program holds.
#include "dbase/dbf_base.h"
#include "dbase/dbf_table.h"
#include "system/error.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

namespace {

using Files = std::map<QString, QByteArray>;

// Each test works on two tables in its own temporary folder, `fuel` with a memo field and `keys`
// without one. The tests take a snapshot with `files()`, alter the base and compare snapshots, so
// a leftover journal counts as a difference just like a changed table byte.
class BaseJournal : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString folder;
    QStringList notices;

    void SetUp() override
    {
        folder = dir.filePath(QStringLiteral("base"));
        QDir().mkpath(folder);
        dbase::Table::create(path(u"fuel"), {{QStringLiteral("ID"), 'N', 8, 0}, {QStringLiteral("NOTE"), 'M', 10, 0}});
        dbase::Table::create(path(u"keys"), {{QStringLiteral("ID"), 'N', 8, 0}});
        auto fuel = dbase::Table::open(path(u"fuel"), dbase::OpenMode::Shared);
        for (int i = 1; i <= 5; ++i)
            fuel->appendRecord({i, QStringLiteral("запись %1").arg(i)});
        dbase::Table::open(path(u"keys"), dbase::OpenMode::Shared)->appendRecord({100});
        // The callback is installed only after the tables are built, and it captures `this`, so it
        // must not outlive the fixture.
        dbase::setRecoveryNotice([this](const QString& text) { notices << text; });
    }
    void TearDown() override
    {
        // Drops the callback that points into this fixture; a later recovery would otherwise
        // append to a destroyed list.
        dbase::setRecoveryNotice({});
        // One test shortens this timeout, and setting it here keeps that value from reaching the
        // next test.
        dbase::setBusyTimeout(std::chrono::milliseconds(5000));
    }

    QString path(QStringView table) const { return folder + u'/' + table.toString() + QStringLiteral(".dbf"); }
    QString journal() const { return QDir(folder).filePath(QLatin1String(dbase::kJournalFileName)); }

    Files files() const
    {
        Files out;
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            if (name != QLatin1String(dbase::kLockFileName))
                out[name] = testsupport::readFile(QDir(folder).filePath(name));
        return out;
    }

    // What a transaction writes: rows changed, a row and a memo text appended, a key counted.
    void change() const
    {
        auto fuel = dbase::Table::open(path(u"fuel"), dbase::OpenMode::Shared);
        // Lists the existing records altered below: 1 by `writeRecord`, 3 by `setDeleted`. The
        // appended record is not in the list, so keep the list in step with the writes when
        // changing them.
        fuel->journalChanges({1, 3});
        // Records count from 0, so this is the row with ID 2. Its new text is longer than the old
        // one, so undoing it has to cope with a memo that grew.
        fuel->writeRecord(1, {20, QStringLiteral("новый текст, длиннее старого")});
        fuel->setDeleted(3, true);
        fuel->appendRecord({6, QStringLiteral("шестая")});
        auto keys = dbase::Table::open(path(u"keys"), dbase::OpenMode::Exclusive);
        keys->writeRecord(0, {101});
    }

    // A program that makes the change in a transaction and dies before its commit.
    void crashDuringChange() const
    {
        // The child reports through its exit code: 0 when the change was made, 3 when something
        // threw. The catch also keeps an exception from unwinding into the test runner, which
        // would then go on running in two processes.
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                dbase::BaseTransaction transaction(folder);
                change();
                ::_exit(0); // the transaction never ends: no destructor runs
            } catch (...) {
                ::_exit(3);
            }
        }
        // Waiting for the child to end ensures its descriptors and locks are gone before the
        // parent touches the base.
        int status = 0;
        ::waitpid(child, &status, 0);
        // `ASSERT_TRUE` returns only from this helper, not from the test that called it.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
};

TEST_F(BaseJournal, ARollbackPutsEveryFileBackAndACommitKeepsTheChange)
{
    const Files before = files();
    {
        dbase::BaseTransaction transaction(folder);
        change();
        EXPECT_TRUE(QFile::exists(journal()));
        transaction.rollback();
    }
    EXPECT_EQ(files(), before);
    {
        dbase::BaseTransaction transaction(folder);
        change();
        transaction.commit();
    }
    EXPECT_NE(files(), before);
    EXPECT_FALSE(QFile::exists(journal()));
    EXPECT_EQ(dbase::Table::open(path(u"keys"), dbase::OpenMode::Shared)->value(0, 0).toLongLong(), 101);
    // Neither an ordinary rollback nor a commit may be reported as a recovery.
    EXPECT_TRUE(notices.isEmpty());
}

// The parts of one transaction: it ends with the last, and one part's failure takes all back.
TEST_F(BaseJournal, APartThatRollsBackTakesBackTheWholeTransaction)
{
    const Files before = files();
    {
        dbase::BaseTransaction outer(folder);
        {
            dbase::BaseTransaction inner(folder);
            change();
            inner.commit();
        }
        EXPECT_TRUE(QFile::exists(journal())) << "committed before its last part ended";
        outer.rollback();
    }
    EXPECT_EQ(files(), before);
    {
        dbase::BaseTransaction outer(folder);
        // Declared after `outer` in the same scope, so it is destroyed first.
        dbase::BaseTransaction inner(folder);
        change();
        inner.rollback();
        outer.commit(); // too late: a part failed
    }
    EXPECT_EQ(files(), before);
}

TEST_F(BaseJournal, TheNextOpenPlaysACrashedTransactionBackAndSaysSoOnce)
{
    const Files before = files();
    crashDuringChange();
    ASSERT_TRUE(QFile::exists(journal()));
    // Reads the raw bytes because opening the table would already play the journal back. Without
    // this check the test could pass on a change that never reached the disk.
    EXPECT_NE(testsupport::readFile(path(u"fuel")), before.at(QStringLiteral("fuel.dbf")));
    const auto fuel = dbase::Table::open(path(u"fuel"), dbase::OpenMode::Shared);
    // The crashed change had appended a sixth record; five means it is gone.
    EXPECT_EQ(fuel->recordCount(), 5U);
    EXPECT_EQ(files(), before);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("База данных восстановлена после сбоя: "))) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(QStringLiteral("fuel.dbf"))) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(QStringLiteral("keys.dbf"))) << notices[0].toStdString();
    // The journal was used up by the first open, so this one has nothing to recover and the count
    // of notices stays at 1.
    dbase::Table::open(path(u"keys"), dbase::OpenMode::Shared);
    EXPECT_EQ(notices.size(), 1);
}

// A journal cut anywhere, or with a damaged byte, is what a crash leaves while the journal was
// written: no table had changed yet. Its play-back must leave those tables exactly as they are;
// the whole journal puts the crashed tables back.
TEST_F(BaseJournal, AJournalCutShortOrDamagedLeavesUnchangedTablesUnchanged)
{
    const Files before = files();
    crashDuringChange();
    const Files crashed = files();
    const QByteArray whole = crashed.at(QLatin1String(dbase::kJournalFileName));
    // Overwrites the given tables and then puts the journal in place, whatever journal the map
    // itself holds. It deletes nothing, which is enough because both snapshots contain the same
    // tables.
    const auto restore = [&](const Files& tables, const QByteArray& journalBytes) {
        for (const auto& [name, bytes] : tables)
            if (name != QLatin1String(dbase::kJournalFileName))
                testsupport::writeFile(QDir(folder).filePath(name), bytes);
        testsupport::writeFile(journal(), journalBytes);
    };
    std::vector<QByteArray> faulty;
    // The cuts start with an empty journal and stop short of the whole one.
    for (qsizetype cut = 0; cut < whole.size(); cut += 5)
        faulty.push_back(whole.left(cut));
    // Flips one bit in every eleventh byte; the length stays right, so only the content can reveal
    // the damage.
    for (qsizetype at = 0; at < whole.size(); at += 11) {
        QByteArray damaged = whole;
        damaged[at] = char(damaged[at] ^ 0x20);
        faulty.push_back(damaged);
    }
    for (std::size_t i = 0; i < faulty.size(); ++i) {
        // The index leads back to the case: with a journal of 100 bytes, 0 to 19 are the cuts, so
        // 3 is a cut at 15 bytes and 23 is the flip at byte 33.
        SCOPED_TRACE(i);
        restore(before, faulty[i]);
        EXPECT_NO_THROW(dbase::recoverBase(folder));
        // An unusable journal must be removed too, not just ignored.
        EXPECT_FALSE(QFile::exists(journal()));
        EXPECT_EQ(files(), before);
    }
    // The counterpart of the loop: the same helper with the undamaged journal must restore the
    // tables, which shows that the journal being damaged above was a working one.
    restore(crashed, whole);
    dbase::recoverBase(folder);
    EXPECT_EQ(files(), before);
}

// Holds the lock file as another program: exclusively or shared.
class OtherProgram
{
public:
    OtherProgram(const QString& folder, short type)
        : m_fd(::open(QFile::encodeName(QDir(folder).filePath(QLatin1String(dbase::kLockFileName))).constData(),
              O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        // Zeroed start and length with `SEEK_SET` cover the whole file, and an open file
        // description lock requires `l_pid` to be 0.
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        // This kind of lock belongs to the open file description, not the process, so it conflicts
        // with locks taken through other descriptors even inside this test. The call does not
        // wait; if it or the open failed, `m_locked` is false, and tests must check it first.
        m_locked = ::fcntl(m_fd, F_OFD_SETLK, &lock) == 0;
    }
    // Closing the descriptor releases the lock.
    ~OtherProgram() { ::close(m_fd); }
    // A copy would close the same descriptor twice.
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    bool locked() const { return m_locked; }

private:
    int m_fd;
    bool m_locked = false;
};

TEST_F(BaseJournal, ABusyBaseIsWaitedForThenRefusedNamingIt)
{
    // Keeps the refused attempts below short, since each waits for the timeout.
    dbase::setBusyTimeout(std::chrono::milliseconds(150));
    const Files before = files();
    {
        const OtherProgram writer(folder, F_WRLCK);
        ASSERT_TRUE(writer.locked());
        for (const bool writing : {true, false}) {
            try {
                // Either object lives only for its own statement, so if it were granted it would
                // be released before the failure is reported.
                if (writing)
                    dbase::BaseTransaction transaction(folder);
                else
                    dbase::BaseLock reading(folder, dbase::BaseLock::Kind::Shared);
                ADD_FAILURE() << "not refused";
            } catch (const rulmo::FileError& e) {
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("База данных %1 занята другой программой").arg(folder)))
                    << e.message().toStdString();
                // Only the refused writer is told that its changes were not written; a reader had
                // none.
                EXPECT_EQ(e.message().contains(QStringLiteral("Изменения не записаны")), writing);
            }
        }
    }
    {
        // Readers share the base; a writer waits for them.
        const OtherProgram reader(folder, F_RDLCK);
        ASSERT_TRUE(reader.locked());
        EXPECT_NO_THROW(dbase::BaseLock lock(folder, dbase::BaseLock::Kind::Shared));
        EXPECT_THROW(dbase::BaseTransaction transaction(folder), rulmo::FileError);
    }
    EXPECT_EQ(files(), before);
    // Both holders are out of scope, so the earlier refusals must not have left the base locked.
    dbase::BaseTransaction transaction(folder); // free again
    transaction.commit();
}

} // namespace
