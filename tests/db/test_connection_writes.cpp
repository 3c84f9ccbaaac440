// Statements that write: the record rules' insert, update and delete, the clearing statements,
// values that do not fit, and files changed by another program between statements.

#include "connection_base.h"

#include "system/error.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>

#include <chrono>
#include <filesystem>

using namespace Qt::StringLiterals;

namespace {

using conntest::rowsOf;

// Builds statements of several lines. The line breaks matter to the refusal tests, since a message
// is expected to quote only the first line.
QString lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n'));
}

// The records of a table file as python3-dbfread reads them (deleted records left out).
QJsonArray dbfreadRecords(const QString& path)
{
    // Dates become ISO texts because JSON has no date type. The table is read by an independent
    // library, so a mistake shared by this program's own reader and writer would still show. A
    // missing memo file is tolerated.
    const char* script = R"(
import json, sys, datetime, dbfread
table = dbfread.DBF(sys.argv[1], encoding='cp1251', ignore_missing_memofile=True)
out = []
for record in table:
    out.append({k: (v.isoformat() if isinstance(v, (datetime.date, datetime.datetime)) else v) for k, v in record.items()})
print(json.dumps(out))
)";
    // The system's interpreter carries the Debian package; another python3 on the path may not.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStringLiteral("python3");
    QProcess p;
    // With -c, the script finds the path in sys.argv[1], as sys.argv[0] holds "-c" itself.
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), path});
    // ASSERT cannot be used in a function that returns a value. After a failed run the output does
    // not parse and the array is empty, so callers check its size before taking elements.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // json.dumps writes non-ASCII characters as escapes, so the Russian texts do not depend on the
    // encoding of the child's output.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// GoogleTest makes a new fixture object for each test, so each one starts with its own base and
// connection, and nothing written by one test is seen through these members by the next.
class Writes : public testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        connection.openFolder(base.folder());
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Runs a query and returns its rows as texts, with an empty text for NULL. The result set is
    // local, so it is gone before the next statement runs.
    std::vector<QStringList> select(const QString& sql)
    {
        db::ResultSet rs = connection.query(sql);
        return rowsOf(rs);
    }

    // Members are destroyed in reverse order: the connection goes first, while the base it opened
    // still exists.
    conntest::Base base;
    db::Connection connection;
};

TEST_F(Writes, TheRecordRulesInsertStoresTheRow)
{
    // All values are quoted texts, numbers too, so each has to be converted by the type of its
    // field. The same day is given as the digits 20080315 for the number DATE1 and as 15.03.2008
    // for the date DATE2.
    const QString insert
        = lines({u"insert into run ("_s, u"[id],"_s, u"[trid],"_s, u"[date1],"_s, u"[date2],"_s, u"[value]"_s, u")"_s,
            u"select "_s, u"'17',"_s, u"'1',"_s, u"'20080315',"_s, u"'15.03.2008',"_s, u"'123456'"_s});
    EXPECT_EQ(connection.execute(insert), 1);

    const QJsonArray records = dbfreadRecords(base.path(u"run"_s));
    // Eight records and the new one. This is an ASSERT because last() needs an array that is not
    // empty.
    ASSERT_EQ(records.size(), 9);
    const QJsonObject r = records.last().toObject();
    EXPECT_EQ(r.value(u"ID"_s).toInt(), 17);
    EXPECT_EQ(r.value(u"TRID"_s).toInt(), 1);
    EXPECT_EQ(r.value(u"DATE2"_s).toString(), QStringLiteral("2008-03-15"));
    EXPECT_EQ(r.value(u"DATE1"_s).toInt(), 20080315);
    EXPECT_EQ(r.value(u"VALUE"_s).toInt(), 123456);

    // The connection sees its own write at once, through the index on id too.
    EXPECT_EQ(select(QStringLiteral("select id, date2, value from run where id = 17")),
        std::vector<QStringList>({{u"17"_s, u"2008-03-15"_s, u"123456.0"_s}}));
    // The new row has trid 1 and must be counted among these five.
    EXPECT_EQ(
        select(QStringLiteral("select count(*) from run where trid in (1, 3)")), std::vector<QStringList>({{u"5"_s}}));
}

TEST_F(Writes, TheRecordRulesUpdateAndDelete)
{
    // A NULL blanks the field, and the quoted numbers use the decimal comma: '40,75' is stored as
    // 40.75. The update also sets the id its own condition searches by, to the same value.
    const QString update = lines({u"update fuel set"_s, u"[ID] = '1',"_s, u"[TRID] = '3',"_s, u"[PID] = NULL,"_s,
        u"[DATE2] = '15.03.2008',"_s, u"[DATE1] = '20080315',"_s, u"[VOLUME] = '40,75',"_s, u"[SUM1] = '1234,56',"_s,
        u"[RATE] = '5'"_s, u"where id = 1"_s});
    EXPECT_EQ(connection.execute(update), 1);
    EXPECT_EQ(select(QStringLiteral("select * from fuel where id = 1")),
        std::vector<QStringList>(
            {{u"1"_s, u"3"_s, u""_s, u"2008-03-15"_s, u"20080315"_s, u"40.75"_s, u"1234.56"_s, u"5"_s}}));
    // Row 1 must now be found under its new trid and sorted by its new date1, between rows 3 and
    // 5.
    EXPECT_EQ(select(QStringLiteral("select id from fuel where trid = 3 order by date1")),
        std::vector<QStringList>({{u"3"_s}, {u"1"_s}, {u"5"_s}}));

    EXPECT_EQ(connection.execute(lines({u"delete from fuel"_s, u"where id = 5"_s})), 1);
    EXPECT_EQ(select(QStringLiteral("select id from fuel")),
        std::vector<QStringList>({{u"1"_s}, {u"2"_s}, {u"3"_s}, {u"4"_s}, {u"6"_s}}));
    EXPECT_EQ(select(QStringLiteral("select count(*) from fuel where trid = 3")), std::vector<QStringList>({{u"2"_s}}));

    // In the file: the changed record in place, the deleted one still there, marked.
    const auto table = dbase::Table::open(base.path(u"fuel"_s), dbase::OpenMode::Shared);
    // recordCount includes records marked as deleted, so it stays at 6 after the delete.
    EXPECT_EQ(table->recordCount(), 6u);
    // Record numbers start at 0, so id 5 is record 4. Fields are numbered from 0 as well: 2 is
    // PID, 3 is DATE2 and 5 is VOLUME.
    EXPECT_TRUE(table->isDeleted(4));
    EXPECT_EQ(table->value(0, 5).toDouble(), 40.75);
    // The NULL was written as a blank field, which reads back as an invalid QVariant, not as 0.
    EXPECT_FALSE(table->value(0, 2).isValid());
    EXPECT_EQ(table->value(0, 3).toDate(), QDate(2008, 3, 15));

    const QJsonArray records = dbfreadRecords(base.path(u"fuel"_s));
    ASSERT_EQ(records.size(), 5);
    EXPECT_EQ(records.at(0).toObject().value(u"SUM1"_s).toDouble(), 1234.56);
    EXPECT_TRUE(records.at(0).toObject().value(u"PID"_s).isNull());
}

TEST_F(Writes, AnUpdateLeavesOtherFieldsAlone)
{
    // Two single quotes inside an SQL text stand for one, so the stored name has plain quotes
    // around the last word. The memo text in comment has to survive although the statement does
    // not name it.
    EXPECT_EQ(connection.execute(QStringLiteral("update pay set name = 'Масло ''Лукойл''' where id = 1")), 1);
    EXPECT_EQ(select(QStringLiteral("select name, comment, isone, value1 from pay where id = 1")),
        std::vector<QStringList>({{u"Масло 'Лукойл'"_s, u"первая"_s, u"1"_s, u"100000.0"_s}}));
}

TEST_F(Writes, TheClearingStatementsRun)
{
    // The expected count beside each statement is the number of rows it changes. Where the
    // condition is id <> 0, the row with id 0 stays: work has three rows, two go and one is left.
    // The "delete *" form and the blank at the end of the last statement have to be accepted as
    // they are.
    const std::pair<const char*, std::int64_t> statements[] = {
        {"delete * from pay", 6},
        {"delete * from fuel", 6},
        {"delete * from run", 8},
        {"delete * from work where id <> 0", 2},
        {"delete * from wtype where id <> 0", 1},
        {"delete * from place where id <> 0", 2},
        {"delete * from ptype where id <> 0", 1},
        {"delete * from trans where id <> 0", 2},
        {"update keytable set id = 1 ", 9},
    };
    for (const auto& [sql, count] : statements)
        EXPECT_EQ(connection.execute(QString::fromLatin1(sql)), count) << sql;

    // These three were cleared without a condition, so not even a row with id 0 may remain.
    for (const char* table : {"pay", "fuel", "run"})
        EXPECT_TRUE(select(QStringLiteral("select * from ") + QLatin1String(table)).empty()) << table;
    for (const char* table : {"work", "wtype", "place", "ptype", "trans"})
        EXPECT_EQ(
            select(QStringLiteral("select id from ") + QLatin1String(table)), std::vector<QStringList>({{u"0"_s}}))
            << table;
    // No statement above names metric, so its five rows show that the clearing reached only its
    // own tables.
    EXPECT_EQ(select(QStringLiteral("select count(*) from metric")), std::vector<QStringList>({{u"5"_s}}));
    EXPECT_EQ(select(QStringLiteral("select distinct id from keytable")), std::vector<QStringList>({{u"1"_s}}));

    // The key table as the identifier allocator reads it: every counter 1, the names kept.
    const QJsonArray keys = dbfreadRecords(base.path(u"keytable"_s));
    // The size is asserted first because keys.at(2) below needs at least three entries.
    ASSERT_EQ(keys.size(), 9);
    for (const QJsonValue& k : keys)
        EXPECT_EQ(k.toObject().value(u"ID"_s).toInt(), 1);
    EXPECT_EQ(keys.at(2).toObject().value(u"TABLE"_s).toString(), QStringLiteral("pay"));
    EXPECT_TRUE(dbfreadRecords(base.path(u"pay"_s)).isEmpty());
}

// One statement that must fail, with the table, field and value its message has to name; name only
// labels the case in the test output.
struct Refusal
{
    const char* name;
    const char* table;
    QString sql;
    const char* field;
    QString value;
};

TEST_F(Writes, AValueThatDoesNotFitIsRefusedAndTheFileStaysAsItWas)
{
    const QString longName(300, u'Ж');
    // In the last case the rows before id 4 get '1', which fits, and only id 4 gets '123', which
    // does not. A write that went to the file row by row without being taken back would leave
    // those earlier rows changed.
    const Refusal cases[] = {
        {"300 characters into C(100)", "place",
            lines({u"insert into place ("_s, u"[id],"_s, u"[name]"_s, u")"_s, u"select "_s, u"'3',"_s,
                u"'"_s + longName + u"'"_s}),
            "NAME", longName},
        {"300 characters by update", "place", u"update place set\n[name] = '"_s + longName + u"'\nwhere id = 1"_s,
            "NAME", longName},
        {"text into a number", "fuel", lines({u"update fuel set"_s, u"[VOLUME] = 'abc'"_s, u"where id = 2"_s}),
            "VOLUME", u"abc"_s},
        {"text into an integer", "run",
            lines({u"insert into run ("_s, u"[id],"_s, u"[value]"_s, u")"_s, u"select "_s, u"'18',"_s, u"'abc'"_s}),
            "VALUE", u"abc"_s},
        {"31 February", "pay", lines({u"update pay set"_s, u"[DATE2] = '31.02.2008'"_s, u"where id = 2"_s}), "DATE2",
            u"31.02.2008"_s},
        {"a second row that does not fit", "fuel", u"update fuel set rate = case when id = 4 then '123' else '1' end"_s,
            "RATE", u"123"_s},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole file is kept as bytes, so a change outside the records, such as in the header,
        // would be noticed too.
        const QByteArray before = base.bytes(c.table);
        try {
            connection.execute(c.sql);
            ADD_FAILURE() << "accepted";
        } catch (const rulmo::DataSourceError& e) {
            const QString message = e.message();
            EXPECT_TRUE(message.contains(QLatin1String(c.table))) << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String(c.field))) << message.toStdString();
            // The value as messages quote it: at most 80 characters, then "…".
            EXPECT_TRUE(message.contains(u"'"_s + rulmo::valueExcerpt(c.value) + u"'"_s)) << message.toStdString();
            // The limit shows that neither a value of 300 characters nor a long statement is
            // quoted in full.
            EXPECT_LT(message.size(), 300) << message.toStdString();
            // Only the first line of the statement is looked for, and at most 40 characters of it:
            // for the inserts that is the line up to the opening parenthesis.
            EXPECT_TRUE(message.contains(c.sql.section(QLatin1Char('\n'), 0, 0).left(40))) << message.toStdString();
        }
        // Placed after the try block so that it runs whether the statement was refused or not.
        EXPECT_EQ(base.bytes(c.table), before) << "the file changed";
    }
    // The connection goes on working, and its copies are the files.
    EXPECT_EQ(select(QStringLiteral("select rate from fuel where id in (2, 4)")),
        std::vector<QStringList>({{u"5"_s}, {u""_s}}));
}

TEST_F(Writes, AFileChangedByAnotherProgramIsReadAgain)
{
    EXPECT_EQ(select(QStringLiteral("select sum(sum1) from fuel where trid = 12")),
        std::vector<QStringList>({{u"1700.25"_s}}));
    {
        // Another program changes a record in place (same size), appends one and deletes one.
        auto other = dbase::Table::open(base.path(u"fuel"_s), dbase::OpenMode::Shared);
        // The table is opened a second time, past the connection, which therefore gets no word of
        // these changes. The handle is closed at the end of the block, before the next select.
        std::vector<QVariant> record = other->record(0);
        record[6] = 2000.25;
        other->writeRecord(0, record);
        // The values follow the order of the fields: id, trid, pid, date2, date1, volume, sum1,
        // rate.
        other->appendRecord({7, 12, 1, QDate(2008, 4, 1), 20080401, 1.0, 1.0, 1});
        other->setDeleted(3, true);
    }
    // The new sum is 2000.25 from the changed record plus 1.0 from the appended one. Record 3,
    // which is id 4, is deleted and adds nothing.
    EXPECT_EQ(select(QStringLiteral("select sum(sum1) from fuel where trid = 12")),
        std::vector<QStringList>({{u"2001.25"_s}}));
    EXPECT_EQ(select(QStringLiteral("select id from fuel order by date1 desc")),
        std::vector<QStringList>({{u"2"_s}, {u"5"_s}, {u"7"_s}, {u"6"_s}, {u"1"_s}, {u"3"_s}}));
}

TEST_F(Writes, AChangeInTheSameTickAsTheLastReadIsSeen)
{
    // The copy is read, then the file changes in place within the same tick of the file
    // system's clock: size and modification time stay as they were.
    const std::filesystem::path file(base.path(u"fuel"_s).toStdString());
    for (int round = 0; round < 3; ++round) {
        // Each round reads what the round before wrote: 4 from the base at first, then 0, then 1.
        // The 2 written last is read after the loop.
        EXPECT_EQ(select(QStringLiteral("select rate from fuel where id = 1")),
            std::vector<QStringList>({{QString::number(round == 0 ? 4 : round - 1)}}));
        // Taken before the write and put back after the table is closed, so that neither the write
        // nor the closing leaves a newer time on the file.
        const auto time = std::filesystem::last_write_time(file);
        {
            auto other = dbase::Table::open(base.path(u"fuel"_s), dbase::OpenMode::Shared);
            std::vector<QVariant> record = other->record(0);
            record[7] = round;
            other->writeRecord(0, record);
        }
        std::filesystem::last_write_time(file, time);
    }
    EXPECT_EQ(select(QStringLiteral("select rate from fuel where id = 1")), std::vector<QStringList>({{u"2"_s}}));
}

// The connection's own writes go into its copy of the table as they reach the file: the next
// statements read nothing again, also straight after the write, and still see another program's
// change that follows.
TEST_F(Writes, OwnWritesDoNotReadTheTableAgain)
{
    const std::filesystem::path file(base.path(u"fuel"_s).toStdString());
    // With a modification time an hour back the file does not count as recently changed. A recent
    // one may be read again as a precaution, and the count of readings below would then rise
    // without a fault in the writes.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(select(QStringLiteral("select count(*) from fuel")), std::vector<QStringList>({{u"6"_s}}));
    // Taken after the first select, so the one reading that fills the copy is already included.
    const std::uint64_t reads = connection.copiesRead();

    EXPECT_EQ(connection.execute(lines({u"insert into fuel ("_s, u"[ID],"_s, u"[TRID],"_s, u"[DATE1]"_s, u")"_s,
                  u"select "_s, u"'7',"_s, u"'3',"_s, u"'20080401'"_s})),
        1);
    // Row 7 sorts between 3 and 5 by its date1, 20080401, so the copy must put the new row in its
    // place, not just at the end.
    EXPECT_EQ(select(QStringLiteral("select id from fuel where trid = 3 order by date1")),
        std::vector<QStringList>({{u"3"_s}, {u"7"_s}, {u"5"_s}}));
    EXPECT_EQ(connection.execute(QStringLiteral("update fuel set [RATE] = '9' where id = 7")), 1);
    EXPECT_EQ(select(QStringLiteral("select rate from fuel where id = 7")), std::vector<QStringList>({{u"9"_s}}));
    EXPECT_EQ(connection.execute(QStringLiteral("delete from fuel where id = 3")), 1);
    EXPECT_EQ(select(QStringLiteral("select id from fuel where trid = 3 order by date1")),
        std::vector<QStringList>({{u"7"_s}, {u"5"_s}}));
    // An insert, an update and a delete, each followed by a select, and the table was not read
    // once more.
    EXPECT_EQ(connection.copiesRead(), reads);

    {
        auto other = dbase::Table::open(base.path(u"fuel"_s), dbase::OpenMode::Shared);
        // Written past the connection, so this time the copy is out of date and has to be
        // replaced.
        other->appendRecord({8, 3, QVariant(), QVariant(), 20080501, QVariant(), QVariant(), QVariant()});
    }
    EXPECT_EQ(select(QStringLiteral("select id from fuel where trid = 3 order by date1")),
        std::vector<QStringList>({{u"7"_s}, {u"8"_s}, {u"5"_s}}));
    // Exactly one more reading: fewer would miss the other program's row, more would be needless
    // work.
    EXPECT_EQ(connection.copiesRead(), reads + 1);
}

// A record deleted in a copy that had none, then one added after it: the copy keeps both as the
// file has them, without reading it again.
TEST_F(Writes, ARecordAddedAfterAnOwnDeleteIsSeen)
{
    const std::filesystem::path file(base.path(u"fuel"_s).toStdString());
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(select(QStringLiteral("select id from fuel where trid = 3 order by date1")),
        std::vector<QStringList>({{u"3"_s}, {u"5"_s}}));
    const std::uint64_t reads = connection.copiesRead();
    EXPECT_EQ(connection.execute(QStringLiteral("delete from fuel where id = 3")), 1);
    EXPECT_EQ(connection.execute(lines({u"insert into fuel ("_s, u"[ID],"_s, u"[TRID],"_s, u"[DATE1]"_s, u")"_s,
                  u"select "_s, u"'7',"_s, u"'3',"_s, u"'20080401'"_s})),
        1);
    EXPECT_EQ(select(QStringLiteral("select id from fuel where trid = 3 order by date1")),
        std::vector<QStringList>({{u"7"_s}, {u"5"_s}}));
    // Six rows, less the deleted one, plus the new one makes six again; the highest id shows that
    // the new row is among them.
    EXPECT_EQ(select(QStringLiteral("select count(*), max(id) from fuel")), std::vector<QStringList>({{u"6"_s, u"7"_s}}));
    EXPECT_EQ(connection.copiesRead(), reads);
}

// A copy read within a tick of another program's change is read again by the next statement.
// Once the connection has written the file itself, the file is as its own write left it: read
// once more, it is not read again statement after statement.
TEST_F(Writes, AfterAnOwnWriteARecentFileIsReadOnce)
{
    const std::filesystem::path file(base.path(u"fuel"_s).toStdString());
    // The opposite of the two tests before: the file counts as just changed when it is first read.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now());
    EXPECT_EQ(select(QStringLiteral("select count(*) from fuel")), std::vector<QStringList>({{u"6"_s}}));
    EXPECT_EQ(connection.execute(QStringLiteral("update fuel set [RATE] = '9' where id = 1")), 1);
    EXPECT_EQ(select(QStringLiteral("select rate from fuel where id = 1")), std::vector<QStringList>({{u"9"_s}}));
    // The baseline is taken only here because the select after the update may read the table once
    // more. From then on the count must stand still.
    std::uint64_t reads = connection.copiesRead();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(select(QStringLiteral("select rate from fuel where id = 1")), std::vector<QStringList>({{u"9"_s}}));
    EXPECT_EQ(connection.copiesRead(), reads);

    // A table written before any statement read it: its first reading is the only one.
    EXPECT_EQ(connection.execute(lines({u"insert into run ("_s, u"[id],"_s, u"[trid],"_s, u"[date1]"_s, u")"_s,
                  u"select "_s, u"'17',"_s, u"'1',"_s, u"'20080315'"_s})),
        1);
    // Eight rows of the base and the one just inserted, although no statement had read run before
    // the write.
    EXPECT_EQ(select(QStringLiteral("select count(*) from run")), std::vector<QStringList>({{u"9"_s}}));
    reads = connection.copiesRead();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(select(QStringLiteral("select count(*) from run")), std::vector<QStringList>({{u"9"_s}}));
    EXPECT_EQ(connection.copiesRead(), reads);
}

TEST_F(Writes, WritingWhileAResultIsOpen)
{
    // The result stays open after its first row, so the insert has to work while a reader is
    // halfway through the same table.
    db::ResultSet rs = connection.query(QStringLiteral("select id from fuel"));
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(connection.execute(
                  lines({u"insert into fuel ("_s, u"[ID],"_s, u"[TRID]"_s, u")"_s, u"select "_s, u"'7',"_s, u"'3'"_s})),
        1);
    // Starts at 1 for the row already fetched above.
    int rows = 1;
    while (rs.next())
        ++rows;
    // A lower limit on purpose of the check: the open result may or may not show the new row, but
    // it must not lose any of the six old ones.
    EXPECT_GE(rows, 6);
    EXPECT_EQ(select(QStringLiteral("select count(*) from fuel where trid = 3")), std::vector<QStringList>({{u"3"_s}}));
    const auto table = dbase::Table::open(base.path(u"fuel"_s), dbase::OpenMode::Shared);
    EXPECT_EQ(table->recordCount(), 7u);
}

TEST_F(Writes, NoLockIsHeldBetweenStatements)
{
    EXPECT_EQ(select(QStringLiteral("select count(*) from keytable")), std::vector<QStringList>({{u"9"_s}}));
    // The column name is in double quotes because table is an SQL keyword.
    connection.execute(QStringLiteral("update keytable set id = id + 1 where \"table\" = 'pay'"));
    // The identifier allocator and packing open the files exclusively.
    EXPECT_NO_THROW(dbase::Table::open(base.path(u"keytable"_s), dbase::OpenMode::Exclusive));
    EXPECT_NO_THROW(dbase::Table::open(base.path(u"fuel"_s), dbase::OpenMode::Exclusive));
}

TEST_F(Writes, RefusedStatementsNameTheirFirstLine)
{
    struct Case
    {
        QString sql;
        const char* part;
    };
    // The third case holds two statements in one text and is refused for that. The fourth tries to
    // set rowid, which a statement may not choose.
    const Case cases[] = {
        {lines({u"select nonsense from"_s, u"fuel"_s}), "no such column"},
        {QStringLiteral("select * from nosuchtable"), "no such table"},
        {QStringLiteral("select 1; select 2"), "select 1; select 2"},
        {QStringLiteral("insert into fuel (rowid, id) select 99, 99"), "rowid"},
    };
    for (const Case& c : cases) {
        try {
            connection.query(c.sql);
            ADD_FAILURE() << c.sql.toStdString();
        } catch (const rulmo::DataSourceError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.part))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.sql.section(QLatin1Char('\n'), 0, 0))) << e.message().toStdString();
        }
    }
}

// Inside a transaction, a statement refused on a later row and a savepoint rolled back drop only
// their own writes: the others reach the file at the commit, the new rows at consecutive records.
TEST_F(Writes, ARefusedStatementAndARolledBackSavepointDropOnlyTheirOwnWrites)
{
    // All rows go to trid 3, and only the id and the rate vary.
    const auto insert = [](int id, int rate) {
        return u"insert into fuel (id, trid, rate) values (%1, 3, %2)"_s.arg(id).arg(rate);
    };
    connection.execute(u"begin"_s);
    connection.execute(insert(100, 1));
    connection.execute(u"savepoint a"_s);
    connection.execute(insert(101, 1));
    connection.execute(u"update fuel set rate = 9 where id = 1"_s);
    // Drops row 101 and the new rate of row 1 but leaves savepoint a open, so row 102 is written
    // inside it and kept by the release.
    connection.execute(u"rollback to a"_s);
    connection.execute(insert(102, 2));
    connection.execute(u"release a"_s);
    // Row 103 would fit, but the rate 123 of row 104 does not, so the statement leaves neither.
    // The transaction stays open and goes on with the delete.
    EXPECT_THROW(connection.execute(u"insert into fuel (id, rate) values (103, 1), (104, 123)"_s),
        rulmo::DataSourceError);
    connection.execute(u"delete from fuel where id = 2"_s);
    connection.execute(insert(105, 3));
    connection.execute(u"commit"_s);

    // Row 1 has its old rate 4 again, and 101, 103 and 104 are missing.
    EXPECT_EQ(select(u"select id, rate from fuel where id = 1 or id >= 100"_s),
        std::vector<QStringList>({{u"1"_s, u"4"_s}, {u"100"_s, u"1"_s}, {u"102"_s, u"2"_s}, {u"105"_s, u"3"_s}}));
    const auto table = dbase::Table::open(base.path(u"fuel"_s), dbase::OpenMode::Shared);
    // Six old records, with the deleted id 2 still among them as record 1, and three new ones. The
    // dropped rows left no gaps: 100, 102 and 105 are records 6, 7 and 8.
    ASSERT_EQ(table->recordCount(), 9u);
    EXPECT_TRUE(table->isDeleted(1));
    for (const auto& [record, id] : {std::pair {6u, 100}, {7u, 102}, {8u, 105}})
        EXPECT_EQ(table->value(record, 0).toInt(), id) << "record " << record;
}

} // namespace

int main(int argc, char** argv)
{
    // The application object is created before the first test and outlives them all.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Runs the tests defined below main as well, since GoogleTest registers each test while the
    // program's static objects are set up.
    return RUN_ALL_TESTS();
}

namespace {

// A statement whose later row is refused only when the rows reach the file: every row it
// changed before is put back, in this table and in the others of its transaction.
TEST_F(Writes, AStatementFailingOnALaterRowLeavesEveryTableAsItWas)
{
    const QString pay = base.path(u"pay"_s);
    const QString payMemo = base.folder() + QStringLiteral("/pay.dbt");
    const QString fuel = base.path(u"fuel"_s);
    const QByteArray payBefore = testsupport::readFile(pay);
    const QByteArray memoBefore = testsupport::readFile(payMemo);
    const QByteArray fuelBefore = testsupport::readFile(fuel);
    // A dBase III memo text ends at its first 0x1A: that character cannot be stored.
    const QString refusedLater = QStringLiteral(
        "update pay set comment = case when id = 3 then 'конец' || char(26) else 'длинная заметка' end, "
        "name = 'Изменено' where id in (1, 2, 3)");
    EXPECT_THROW(connection.execute(refusedLater), rulmo::DataSourceError);
    // Both files are compared because a changed comment touches two: the record in the table and
    // the text in the memo file.
    EXPECT_EQ(testsupport::readFile(pay), payBefore);
    EXPECT_EQ(testsupport::readFile(payMemo), memoBefore);
    EXPECT_EQ(select(QStringLiteral("select name from pay where id = 1")), std::vector<QStringList>({{u"Покупка"_s}}));

    connection.execute(QStringLiteral("begin"));
    connection.execute(QStringLiteral("update fuel set rate = 1 where id in (1, 2)"));
    // Accepted at this point: inside a transaction the bad memo text is found only when the rows
    // are written, at the commit.
    connection.execute(QStringLiteral("insert into pay (id, comment) values (40, 'x' || char(26))"));
    EXPECT_THROW(connection.execute(QStringLiteral("commit")), rulmo::DataSourceError);
    // The fuel update was valid by itself, yet it is undone because it belongs to the failed
    // transaction.
    EXPECT_EQ(testsupport::readFile(fuel), fuelBefore);
    EXPECT_EQ(testsupport::readFile(pay), payBefore);
    EXPECT_EQ(testsupport::readFile(payMemo), memoBefore);
    EXPECT_EQ(select(QStringLiteral("select rate from fuel where id = 1")), std::vector<QStringList>({{u"4"_s}}));
}

// A reader that put off reading the tables hears of each change before it is made, while the
// tables still hold what they held, and may read them then; reads and transaction statements are
// no change.
TEST_F(Writes, TheBeforeChangeCallComesBeforeEachChangeOnly)
{
    QStringList heard;
    // The callback queries the same connection in the middle of a statement, and the count it
    // records shows what the tables held at that moment.
    connection.setBeforeChange([&] { heard.append(select(u"select count(*) from run"_s).front().front()); });
    struct Case
    {
        const char* sql;
        bool change;
    };
    // The insert stands inside a transaction, where the call must come with the statement itself
    // and not wait for the commit.
    const Case cases[] = {
        {"select count(*) from run", false},
        {"begin", false},
        {"insert into run (id, trid, date1, date2, [value]) values (17, 1, 20080315, '15.03.2008', 5)", true},
        {"commit", false},
        {"update run set [value] = 6 where id = 17", true},
        {"delete * from run where id = 17", true},
        {"select id from run where id = 17", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // Taken before the counting select, so a call wrongly made for that select would be
        // noticed as well.
        const qsizetype before = heard.size();
        const QString rows = select(u"select count(*) from run"_s).front().front();
        if (QString::fromLatin1(c.sql).startsWith(u"select"_s))
            connection.query(QString::fromLatin1(c.sql)).next();
        else
            connection.execute(QString::fromLatin1(c.sql));
        EXPECT_EQ(heard.size(), before + (c.change ? 1 : 0));
        if (c.change) {
            EXPECT_EQ(heard.back(), rows) << "the tables as they were before the change";
        }
    }
    // The insert heard 8 rows; the update and the delete each heard 9.
    EXPECT_EQ(heard, (QStringList {u"8"_s, u"9"_s, u"9"_s}));
    // An empty function switches the call off. It also has to go before the test ends, because it
    // refers to the local list while the connection lives on in the fixture.
    connection.setBeforeChange({});
    connection.execute(u"delete * from run where id = 1"_s);
    EXPECT_EQ(heard.size(), 3);
}

} // namespace
