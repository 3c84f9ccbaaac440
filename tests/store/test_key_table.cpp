// Identifier allocation through the key table file.

#include "store/key_table.h"

#include "db/query/query.h"
#include "store/dataset_helpers.h"
#include "system/error.h"

#include "store_base.h"

#include <gtest/gtest.h>

namespace {

using storetest::BaseFolder;
using storetest::RecordingMessages;

// Checks that GetNextId finds a table's row in the key table file, raises its counter by one and
// returns the new number. Each test works on a fresh base folder, and next() passes the fixture's
// key table and message recorder to the call. The counters are read back from the file by
// counter(), which opens it in shared mode. This works only while the key table is closed, since
// it holds the file exclusively when open. The failure tests make sure that no number is used up
// and the table does not stay open.
class KeyTableTest : public ::testing::Test
{
protected:
    // The folder can be set only while the key table is closed, so this has to come before any
    // allocation.
    void SetUp() override { keyTable.setFolder(base.folder()); }

    int next(const QString& table) { return store::GetNextId(keyTable, table, QStringLiteral("id"), messages); }

    BaseFolder base;
    store::KeyTable keyTable;
    RecordingMessages messages;
};

TEST_F(KeyTableTest, ConsecutiveIdentifiersPerTable)
{
    std::map<QString, qlonglong> before;
    for (const QString& table : storetest::keyTableNames())
        before[table] = base.counter(table);
    // A counter holds the last number given out, not the next one: from 0 the first id is 1, and
    // from 5 it is 6.
    ASSERT_EQ(before[QStringLiteral("fuel")], 0);
    ASSERT_EQ(before[QStringLiteral("metric")], 5); // the shipped units

    EXPECT_EQ(next(QStringLiteral("fuel")), 1);
    EXPECT_EQ(next(QStringLiteral("fuel")), 2);
    EXPECT_EQ(next(QStringLiteral("run")), 1);
    EXPECT_EQ(next(QStringLiteral("fuel")), 3);
    EXPECT_EQ(next(QStringLiteral("metric")), 6);
    EXPECT_EQ(base.counter(QStringLiteral("fuel")), 3);
    EXPECT_EQ(base.counter(QStringLiteral("run")), 1);
    EXPECT_EQ(base.counter(QStringLiteral("metric")), 6);
    for (const char* other : {"pay", "place", "ptype", "trans", "work", "wtype"})
        EXPECT_EQ(base.counter(QString::fromLatin1(other)), 0) << other;
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(keyTable.isOpen()); // open only for the moment of one allocation
}

TEST_F(KeyTableTest, OnlyTheLettersAToZAreLowered)
{
    EXPECT_EQ(next(QStringLiteral("Pay")), 1);
    EXPECT_EQ(next(QStringLiteral("PLACE")), 1);
    EXPECT_EQ(base.counter(QStringLiteral("pay")), 1);
    EXPECT_EQ(base.counter(QStringLiteral("place")), 1);

    // A name with a Cyrillic capital is not lowered into a match.
    base.append(QStringLiteral("keytable"), {QStringLiteral("тест"), 40});
    // The row is named in small letters and the caller's capital is Cyrillic, so the two differ
    // and the call is refused. The exact name then takes the counter from 40 to 41.
    EXPECT_THROW(next(QStringLiteral("Тест")), db::Abort);
    EXPECT_EQ(next(QStringLiteral("тест")), 41);
}

TEST_F(KeyTableTest, AMissingRowIsReportedAndRefused)
{
    base.append(QStringLiteral("keytable"), {QStringLiteral("Orders"), 10});
    // The whole file is kept as bytes, so that a refused call is shown to change nothing in it,
    // not even outside the counters.
    const QByteArray before = [&] {
        QFile f(base.path(QStringLiteral("keytable")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }();

    // A row written with capitals is found by no caller: callers' names are lowered.
    EXPECT_THROW(next(QStringLiteral("Orders")), db::Abort);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Error"));
    // The message repeats the name as the caller wrote it, although the search was made with
    // "orders".
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Not found table name Orders in Key table dbfKeyTable! "));

    EXPECT_FALSE(keyTable.isOpen());
    QFile f(base.path(QStringLiteral("keytable")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(KeyTableTest, DeletedRowsAreNotCounters)
{
    // The last argument marks the row as deleted. Its 50 must be neither used nor raised; the live
    // row added later gives 71.
    base.append(QStringLiteral("keytable"), {QStringLiteral("orders"), 50}, true);
    EXPECT_THROW(next(QStringLiteral("orders")), db::Abort);
    base.append(QStringLiteral("keytable"), {QStringLiteral("orders"), 70});
    EXPECT_EQ(next(QStringLiteral("orders")), 71);
}

TEST_F(KeyTableTest, AnOpenKeyTableIsNoErrorAndIsClosedAfterwards)
{
    keyTable.open();
    ASSERT_TRUE(keyTable.isOpen());
    keyTable.open();
    // An allocation accepts a table that is already open but closes it at the end, even though the
    // caller opened it. Whoever needs it afterwards must open it again.
    EXPECT_EQ(next(QStringLiteral("work")), 1);
    EXPECT_FALSE(keyTable.isOpen());
}

TEST_F(KeyTableTest, AHeldKeyTableFailsWithoutChangingACounter)
{
    auto holder = dbase::Table::open(base.path(QStringLiteral("keytable")), dbase::OpenMode::Exclusive);
    EXPECT_THROW(next(QStringLiteral("fuel")), rulmo::FileError);
    EXPECT_FALSE(keyTable.isOpen());
    holder.reset();
    // The failed attempt used up no number, so the next successful call still returns 1.
    EXPECT_EQ(base.counter(QStringLiteral("fuel")), 0);
    EXPECT_EQ(next(QStringLiteral("fuel")), 1);
}

TEST_F(KeyTableTest, TheAllocationHoldsTheFileExclusively)
{
    keyTable.open();
    EXPECT_THROW(dbase::Table::open(base.path(QStringLiteral("keytable")), dbase::OpenMode::Shared), rulmo::FileError);
    keyTable.close();
    EXPECT_NO_THROW(dbase::Table::open(base.path(QStringLiteral("keytable")), dbase::OpenMode::Shared));
}

TEST_F(KeyTableTest, AMissingFileIsAFileError)
{
    keyTable.close();
    keyTable.setFolder(base.folder() + QStringLiteral("/absent"));
    // The file error reaches the caller without a message being shown, whereas a missing row shows
    // one and ends in db::Abort.
    EXPECT_THROW(next(QStringLiteral("fuel")), rulmo::FileError);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(KeyTableTest, SettingsChangeOnlyWhileClosed)
{
    EXPECT_EQ(keyTable.name(), QStringLiteral("dbfKeyTable"));
    EXPECT_EQ(keyTable.tableName(), QStringLiteral("keytable.dbf"));
    EXPECT_TRUE(keyTable.isExclusive());
    keyTable.open();
    EXPECT_THROW(keyTable.setTableName(QStringLiteral("pay.dbf")), rulmo::Error);
    EXPECT_THROW(keyTable.setFolder(QStringLiteral("/elsewhere")), rulmo::Error);
    EXPECT_THROW(keyTable.setExclusive(false), rulmo::Error);
    // Setting the value it already has is allowed even while open; only a real change is refused.
    EXPECT_NO_THROW(keyTable.setTableName(QStringLiteral("keytable.dbf"))); // unchanged
    keyTable.close();
    keyTable.setTableName(QStringLiteral("pay.dbf"));
    keyTable.open();
    // A key table row has just a name and a counter, so a field at index 6 proves that the other
    // file was opened.
    EXPECT_EQ(keyTable.table().fieldIndex(u"value1"), 6);
}

} // namespace
