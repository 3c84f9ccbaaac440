// Groups of changes put back byte for byte: many appends, records written again and again (the
// group keeps only the first old bytes of each), and an operation that fails inside a group.

#include "dbase/dbf_table.h"
#include "dbf_test_support.h"
#include "system/error.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

using dbase::OpenMode;
using dbase::Table;
using namespace dbftest;

namespace {

// Gives each test a fresh pair of files holding three records. Record 1 has no note, so both kinds
// of record are there before any group begins.
class DbfUndo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = dir.filePath(u"pay.dbf"_s);
        Table::create(file, {{u"ID"_s, 'N', 10}, {u"NAME"_s, 'C', 20}, {u"COMMENT"_s, 'M'}});
        auto table = Table::open(file, OpenMode::Shared);
        table->appendRecord({1, u"один"_s, u"заметка"_s});
        table->appendRecord({2, u"два"_s, QVariant()});
        table->appendRecord({3, u"три"_s, u"третья"_s});
        memo = table->memoPath();
    }

    QTemporaryDir dir;
    QString file;
    QString memo;
};

using Changes = std::function<void(Table&)>;

struct Case
{
    const char* name;
    Changes changes;
};

void appendMany(Table& t, int count)
{
    // Every third record carries a note: with a count of 5, ids 100 and 103 get one and the others
    // get an empty value. So the memo file grows more slowly than the table.
    for (int i = 0; i < count; ++i)
        t.appendRecord({100 + i, u"новая %1"_s.arg(i), i % 3 == 0 ? QVariant(u"текст %1"_s.arg(i)) : QVariant()});
}

const Case kCases[] = {
    {"a thousand appends", [](Table& t) { appendMany(t, 1000); }},
    {"the same records written again and again",
        [](Table& t) {
            for (int round = 0; round < 5; ++round)
                for (std::uint32_t r = 0; r < 3; ++r) {
                    // The note changes length each round: it is empty in round 0 and 9 * 160 =
                    // 1440 characters in round 4. Rewrites therefore meet both shorter and longer
                    // old notes.
                    t.writeRecord(r, {int(r), u"круг %1"_s.arg(round), u"заметка %1"_s.arg(round).repeated(round * 40)});
                    t.setDeleted(r, round % 2 == 0);
                }
        }},
    {"a deletion mark, then the whole record",
        [](Table& t) {
            // In the dBASE format the deletion mark is the first byte of a record. The first
            // change touches less than the later full write, and the undo must still bring back
            // the whole record.
            t.setDeleted(1, true);
            t.writeRecord(1, {2, u"другое"_s, u"новая заметка"_s});
            t.setDeleted(1, false);
        }},
    {"records the group appended, written again",
        [](Table& t) {
            // These become records 3 to 7, so the writes to 4, 5 and 3 below hit records that did
            // not exist when the group began, while record 0 is an old one that loses its note.
            appendMany(t, 5);
            t.writeRecord(4, {5, u"изменена"_s, u"длинная"_s.repeated(300)});
            t.setDeleted(5, true);
            t.writeRecord(0, {1, u"первый"_s, QVariant()});
            appendMany(t, 5);
            t.writeRecord(3, {4, u"снова"_s, u"короткая"_s});
        }},
};

TEST_F(DbfUndo, AGroupRolledBackLeavesBothFilesByteForByte)
{
    // The cases share one pair of files and nothing resets them in between: each starts from what
    // the previous rollback left.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const QByteArray dbf = readFile(file);
        const QByteArray dbt = readFile(memo);
        auto table = Table::open(file, OpenMode::Shared);
        table->beginChanges();
        c.changes(*table);
        table->rollbackChanges();
        EXPECT_EQ(readFile(file), dbf);
        EXPECT_EQ(readFile(memo), dbt);
        // The open table must also forget the appended records, not just the files. The next line
        // reads a note through a newly opened table.
        EXPECT_EQ(table->recordCount(), 3u);
        EXPECT_EQ(Table::open(file, OpenMode::Shared)->value(2, 2).toString(), u"третья"_s);
    }
}

TEST_F(DbfUndo, AGroupCommittedWritesWhatTheSameChangesWriteAlone)
{
    // The expected bytes come from running the same changes without a group, starting from the
    // same files.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const QByteArray dbf = readFile(file);
        const QByteArray dbt = readFile(memo);
        c.changes(*Table::open(file, OpenMode::Shared));
        const QByteArray aloneDbf = readFile(file);
        const QByteArray aloneDbt = readFile(memo);
        writeFile(file, dbf);
        writeFile(memo, dbt);

        auto table = Table::open(file, OpenMode::Shared);
        table->beginChanges();
        c.changes(*table);
        table->commitChanges();
        table->rollbackChanges(); // nothing left to take back
        EXPECT_EQ(readFile(file), aloneDbf);
        EXPECT_EQ(readFile(memo), aloneDbt);
        // The commit is meant to stay, so the starting files are written back by hand for the next
        // case.
        writeFile(file, dbf);
        writeFile(memo, dbt);
    }
}

// Files may not grow beyond `bytes` while it lives (writes past it fail as on a full quota).
class FileSizeLimit
{
public:
    // The signal is ignored before the limit is set: by default SIGXFSZ ends the process, but when
    // it is ignored the write fails with an error instead. The limit holds for every file this
    // process writes, so keep the object's scope short.
    explicit FileSizeLimit(rlim_t bytes)
        : m_signal(std::signal(SIGXFSZ, SIG_IGN))
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_old), 0);
        rlimit limit = m_old;
        // Only the soft limit is lowered. The hard one stays, so the destructor can raise the
        // limit again without special rights.
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        // Restored after the limit, so that no write can meet the low limit with the default
        // action back in force.
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old {};
    void (*m_signal)(int);
};

TEST_F(DbfUndo, AnOperationFailingInsideAGroupTakesBackItsOwnBytesOnly)
{
    {
        auto table = Table::open(file, OpenMode::Shared);
        for (int i = 0; i < 300; ++i)
            table->appendRecord({10 + i, u"запись"_s, QVariant()});
    }
    const QByteArray dbf = readFile(file);
    const QByteArray dbt = readFile(memo);
    // One limit serves both files and is taken from the table's size, so the memo file must be
    // well below it for the note to fit while the record does not.
    ASSERT_GT(dbf.size(), dbt.size() + 1024);
    auto table = Table::open(file, OpenMode::Shared);
    table->beginChanges();
    table->appendRecord({1000, u"в группе"_s, u"заметка группы"_s});
    table->writeRecord(0, {1, u"первый"_s, u"другая"_s});
    const QByteArray middleDbf = readFile(file);
    const QByteArray middleDbt = readFile(memo);
    {
        // The memo text fits and its file's next-block number is overwritten; the record does not fit.
        FileSizeLimit limit(rlim_t(middleDbf.size() + 5));
        // Only 5 bytes are left after the table's end, while the ID and NAME fields alone take 30,
        // so the record can be written only in part.
        EXPECT_THROW(table->appendRecord({1001, u"не поместится"_s, u"текст"_s}), rulmo::FileError);
    }
    EXPECT_EQ(readFile(file), middleDbf);
    EXPECT_EQ(readFile(memo), middleDbt);
    // 3 records from the set-up, 300 added above and 1 from the group; the failed one is not
    // counted.
    EXPECT_EQ(table->recordCount(), 304u);

    // The group is still open after the failure: this append joins it, and the rollback takes back
    // everything since beginChanges.
    table->appendRecord({1002, u"после"_s, u"ещё"_s});
    table->rollbackChanges();
    EXPECT_EQ(readFile(file), dbf);
    EXPECT_EQ(readFile(memo), dbt);
}

} // namespace
