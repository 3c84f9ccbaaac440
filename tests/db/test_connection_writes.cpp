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

namespace {

using conntest::rowsOf;

QString lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n'));
}

// The records of a table file as python3-dbfread reads them (deleted records left out).
QJsonArray dbfreadRecords(const QString& path)
{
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
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), path});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

class Writes : public testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        connection.openFolder(base.folder());
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    std::vector<QStringList> select(const QString& sql)
    {
        db::ResultSet rs = connection.query(sql);
        return rowsOf(rs);
    }

    conntest::Base base;
    db::Connection connection;
};

TEST_F(Writes, TheRecordRulesInsertStoresTheRow)
{
    const QString insert = lines({"insert into run (", "[id],", "[trid],", "[date1],", "[date2],", "[value]", ")",
        "select ", "'17',", "'1',", "'20080315',", "'15.03.2008',", "'123456'"});
    EXPECT_EQ(connection.execute(insert), 1);

    const QJsonArray records = dbfreadRecords(base.path("run"));
    ASSERT_EQ(records.size(), 9);
    const QJsonObject r = records.last().toObject();
    EXPECT_EQ(r.value("ID").toInt(), 17);
    EXPECT_EQ(r.value("TRID").toInt(), 1);
    EXPECT_EQ(r.value("DATE2").toString(), QStringLiteral("2008-03-15"));
    EXPECT_EQ(r.value("DATE1").toInt(), 20080315);
    EXPECT_EQ(r.value("VALUE").toInt(), 123456);

    // The connection sees its own write at once, through the index on id too.
    EXPECT_EQ(select(QStringLiteral("select id, date2, value from run where id = 17")),
        std::vector<QStringList>({{"17", "2008-03-15", "123456.0"}}));
    EXPECT_EQ(
        select(QStringLiteral("select count(*) from run where trid in (1, 3)")), std::vector<QStringList>({{"5"}}));
}

TEST_F(Writes, TheRecordRulesUpdateAndDelete)
{
    const QString update
        = lines({"update fuel set", "[ID] = '1',", "[TRID] = '3',", "[PID] = NULL,", "[DATE2] = '15.03.2008',",
            "[DATE1] = '20080315',", "[VOLUME] = '40,75',", "[SUM1] = '1234,56',", "[RATE] = '5'", "where id = 1"});
    EXPECT_EQ(connection.execute(update), 1);
    EXPECT_EQ(select(QStringLiteral("select * from fuel where id = 1")),
        std::vector<QStringList>({{"1", "3", "", "2008-03-15", "20080315", "40.75", "1234.56", "5"}}));
    EXPECT_EQ(select(QStringLiteral("select id from fuel where trid = 3 order by date1")),
        std::vector<QStringList>({{"3"}, {"1"}, {"5"}}));

    EXPECT_EQ(connection.execute(lines({"delete from fuel", "where id = 5"})), 1);
    EXPECT_EQ(
        select(QStringLiteral("select id from fuel")), std::vector<QStringList>({{"1"}, {"2"}, {"3"}, {"4"}, {"6"}}));
    EXPECT_EQ(select(QStringLiteral("select count(*) from fuel where trid = 3")), std::vector<QStringList>({{"2"}}));

    // In the file: the changed record in place, the deleted one still there, marked.
    const auto table = dbase::Table::open(base.path("fuel"), dbase::OpenMode::Shared);
    EXPECT_EQ(table->recordCount(), 6u);
    EXPECT_TRUE(table->isDeleted(4));
    EXPECT_EQ(table->value(0, 5).toDouble(), 40.75);
    EXPECT_FALSE(table->value(0, 2).isValid());
    EXPECT_EQ(table->value(0, 3).toDate(), QDate(2008, 3, 15));

    const QJsonArray records = dbfreadRecords(base.path("fuel"));
    ASSERT_EQ(records.size(), 5);
    EXPECT_EQ(records.at(0).toObject().value("SUM1").toDouble(), 1234.56);
    EXPECT_TRUE(records.at(0).toObject().value("PID").isNull());
}

TEST_F(Writes, AnUpdateLeavesOtherFieldsAlone)
{
    EXPECT_EQ(connection.execute(QStringLiteral("update pay set name = 'Масло ''Лукойл''' where id = 1")), 1);
    EXPECT_EQ(select(QStringLiteral("select name, comment, isone, value1 from pay where id = 1")),
        std::vector<QStringList>({{"Масло 'Лукойл'", "первая", "1", "100000.0"}}));
}

TEST_F(Writes, TheClearingStatementsRun)
{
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

    for (const char* table : {"pay", "fuel", "run"})
        EXPECT_TRUE(select(QStringLiteral("select * from ") + QLatin1String(table)).empty()) << table;
    for (const char* table : {"work", "wtype", "place", "ptype", "trans"})
        EXPECT_EQ(select(QStringLiteral("select id from ") + QLatin1String(table)), std::vector<QStringList>({{"0"}}))
            << table;
    EXPECT_EQ(select(QStringLiteral("select count(*) from metric")), std::vector<QStringList>({{"5"}}));
    EXPECT_EQ(select(QStringLiteral("select distinct id from keytable")), std::vector<QStringList>({{"1"}}));

    // The key table as the identifier allocator reads it: every counter 1, the names kept.
    const QJsonArray keys = dbfreadRecords(base.path("keytable"));
    ASSERT_EQ(keys.size(), 9);
    for (const QJsonValue& k : keys)
        EXPECT_EQ(k.toObject().value("ID").toInt(), 1);
    EXPECT_EQ(keys.at(2).toObject().value("TABLE").toString(), QStringLiteral("pay"));
    EXPECT_TRUE(dbfreadRecords(base.path("pay")).isEmpty());
}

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
    const Refusal cases[] = {
        {"300 characters into C(100)", "place",
            lines({"insert into place (", "[id],", "[name]", ")", "select ", "'3',", "'" + longName + "'"}), "NAME",
            longName},
        {"300 characters by update", "place", "update place set\n[name] = '" + longName + "'\nwhere id = 1", "NAME",
            longName},
        {"text into a number", "fuel", lines({"update fuel set", "[VOLUME] = 'abc'", "where id = 2"}), "VOLUME", "abc"},
        {"text into an integer", "run",
            lines({"insert into run (", "[id],", "[value]", ")", "select ", "'18',", "'abc'"}), "VALUE", "abc"},
        {"31 February", "pay", lines({"update pay set", "[DATE2] = '31.02.2008'", "where id = 2"}), "DATE2",
            "31.02.2008"},
        {"a second row that does not fit", "fuel", "update fuel set rate = case when id = 4 then '123' else '1' end",
            "RATE", "123"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = base.bytes(c.table);
        try {
            connection.execute(c.sql);
            ADD_FAILURE() << "accepted";
        } catch (const rulmo::DataSourceError& e) {
            const QString message = e.message();
            EXPECT_TRUE(message.contains(QLatin1String(c.table))) << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String(c.field))) << message.toStdString();
            EXPECT_TRUE(message.contains(c.value)) << message.toStdString();
            EXPECT_TRUE(message.contains(c.sql.section(QLatin1Char('\n'), 0, 0).left(40))) << message.toStdString();
        }
        EXPECT_EQ(base.bytes(c.table), before) << "the file changed";
    }
    // The connection goes on working, and its copies are the files.
    EXPECT_EQ(
        select(QStringLiteral("select rate from fuel where id in (2, 4)")), std::vector<QStringList>({{"5"}, {""}}));
}

TEST_F(Writes, AFileChangedByAnotherProgramIsReadAgain)
{
    EXPECT_EQ(
        select(QStringLiteral("select sum(sum1) from fuel where trid = 12")), std::vector<QStringList>({{"1700.25"}}));
    {
        // Another program changes a record in place (same size), appends one and deletes one.
        auto other = dbase::Table::open(base.path("fuel"), dbase::OpenMode::Shared);
        std::vector<QVariant> record = other->record(0);
        record[6] = 2000.25;
        other->writeRecord(0, record);
        other->appendRecord({7, 12, 1, QDate(2008, 4, 1), 20080401, 1.0, 1.0, 1});
        other->setDeleted(3, true);
    }
    EXPECT_EQ(
        select(QStringLiteral("select sum(sum1) from fuel where trid = 12")), std::vector<QStringList>({{"2001.25"}}));
    EXPECT_EQ(select(QStringLiteral("select id from fuel order by date1 desc")),
        std::vector<QStringList>({{"2"}, {"5"}, {"7"}, {"6"}, {"1"}, {"3"}}));
}

TEST_F(Writes, AChangeInTheSameTickAsTheLastReadIsSeen)
{
    // The copy is read, then the file changes in place within the same tick of the file
    // system's clock: size and modification time stay as they were.
    const std::filesystem::path file(base.path("fuel").toStdString());
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(select(QStringLiteral("select rate from fuel where id = 1")),
            std::vector<QStringList>({{QString::number(round == 0 ? 4 : round - 1)}}));
        const auto time = std::filesystem::last_write_time(file);
        {
            auto other = dbase::Table::open(base.path("fuel"), dbase::OpenMode::Shared);
            std::vector<QVariant> record = other->record(0);
            record[7] = round;
            other->writeRecord(0, record);
        }
        std::filesystem::last_write_time(file, time);
    }
    EXPECT_EQ(select(QStringLiteral("select rate from fuel where id = 1")), std::vector<QStringList>({{"2"}}));
}

// The connection's own writes go into its copy of the table as they reach the file: the next
// statements read nothing again, also straight after the write, and still see another program's
// change that follows.
TEST_F(Writes, OwnWritesDoNotReadTheTableAgain)
{
    const std::filesystem::path file(base.path("fuel").toStdString());
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(select(QStringLiteral("select count(*) from fuel")), std::vector<QStringList>({{"6"}}));
    const std::uint64_t reads = connection.copiesRead();

    EXPECT_EQ(connection.execute(lines(
                  {"insert into fuel (", "[ID],", "[TRID],", "[DATE1]", ")", "select ", "'7',", "'3',", "'20080401'"})),
        1);
    EXPECT_EQ(select(QStringLiteral("select id from fuel where trid = 3 order by date1")),
        std::vector<QStringList>({{"3"}, {"7"}, {"5"}}));
    EXPECT_EQ(connection.execute(QStringLiteral("update fuel set [RATE] = '9' where id = 7")), 1);
    EXPECT_EQ(select(QStringLiteral("select rate from fuel where id = 7")), std::vector<QStringList>({{"9"}}));
    EXPECT_EQ(connection.execute(QStringLiteral("delete from fuel where id = 3")), 1);
    EXPECT_EQ(select(QStringLiteral("select id from fuel where trid = 3 order by date1")),
        std::vector<QStringList>({{"7"}, {"5"}}));
    EXPECT_EQ(connection.copiesRead(), reads);

    {
        auto other = dbase::Table::open(base.path("fuel"), dbase::OpenMode::Shared);
        other->appendRecord({8, 3, QVariant(), QVariant(), 20080501, QVariant(), QVariant(), QVariant()});
    }
    EXPECT_EQ(select(QStringLiteral("select id from fuel where trid = 3 order by date1")),
        std::vector<QStringList>({{"7"}, {"8"}, {"5"}}));
    EXPECT_EQ(connection.copiesRead(), reads + 1);
}

// A copy read within a tick of another program's change is read again by the next statement.
// Once the connection has written the file itself, the file is as its own write left it: read
// once more, it is not read again statement after statement.
TEST_F(Writes, AfterAnOwnWriteARecentFileIsReadOnce)
{
    const std::filesystem::path file(base.path("fuel").toStdString());
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now());
    EXPECT_EQ(select(QStringLiteral("select count(*) from fuel")), std::vector<QStringList>({{"6"}}));
    EXPECT_EQ(connection.execute(QStringLiteral("update fuel set [RATE] = '9' where id = 1")), 1);
    EXPECT_EQ(select(QStringLiteral("select rate from fuel where id = 1")), std::vector<QStringList>({{"9"}}));
    std::uint64_t reads = connection.copiesRead();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(select(QStringLiteral("select rate from fuel where id = 1")), std::vector<QStringList>({{"9"}}));
    EXPECT_EQ(connection.copiesRead(), reads);

    // A table written before any statement read it: its first reading is the only one.
    EXPECT_EQ(connection.execute(lines(
                  {"insert into run (", "[id],", "[trid],", "[date1]", ")", "select ", "'17',", "'1',", "'20080315'"})),
        1);
    EXPECT_EQ(select(QStringLiteral("select count(*) from run")), std::vector<QStringList>({{"9"}}));
    reads = connection.copiesRead();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(select(QStringLiteral("select count(*) from run")), std::vector<QStringList>({{"9"}}));
    EXPECT_EQ(connection.copiesRead(), reads);
}

TEST_F(Writes, WritingWhileAResultIsOpen)
{
    db::ResultSet rs = connection.query(QStringLiteral("select id from fuel"));
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(connection.execute(lines({"insert into fuel (", "[ID],", "[TRID]", ")", "select ", "'7',", "'3'"})), 1);
    int rows = 1;
    while (rs.next())
        ++rows;
    EXPECT_GE(rows, 6);
    EXPECT_EQ(select(QStringLiteral("select count(*) from fuel where trid = 3")), std::vector<QStringList>({{"3"}}));
    const auto table = dbase::Table::open(base.path("fuel"), dbase::OpenMode::Shared);
    EXPECT_EQ(table->recordCount(), 7u);
}

TEST_F(Writes, NoLockIsHeldBetweenStatements)
{
    EXPECT_EQ(select(QStringLiteral("select count(*) from keytable")), std::vector<QStringList>({{"9"}}));
    connection.execute(QStringLiteral("update keytable set id = id + 1 where \"table\" = 'pay'"));
    // The identifier allocator and packing open the files exclusively.
    EXPECT_NO_THROW(dbase::Table::open(base.path("keytable"), dbase::OpenMode::Exclusive));
    EXPECT_NO_THROW(dbase::Table::open(base.path("fuel"), dbase::OpenMode::Exclusive));
}

TEST_F(Writes, RefusedStatementsNameTheirFirstLine)
{
    struct Case
    {
        QString sql;
        const char* part;
    };
    const Case cases[] = {
        {lines({"select nonsense from", "fuel"}), "no such column"},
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

// A statement whose later row is refused only when the rows reach the file: every row it
// changed before is put back, in this table and in the others of its transaction.
TEST_F(Writes, AStatementFailingOnALaterRowLeavesEveryTableAsItWas)
{
    const QString pay = base.path("pay");
    const QString payMemo = base.folder() + QStringLiteral("/pay.dbt");
    const QString fuel = base.path("fuel");
    const QByteArray payBefore = testsupport::readFile(pay);
    const QByteArray memoBefore = testsupport::readFile(payMemo);
    const QByteArray fuelBefore = testsupport::readFile(fuel);
    // A dBase III memo text ends at its first 0x1A: that character cannot be stored.
    const QString refusedLater = QStringLiteral(
        "update pay set comment = case when id = 3 then 'конец' || char(26) else 'длинная заметка' end, "
        "name = 'Изменено' where id in (1, 2, 3)");
    EXPECT_THROW(connection.execute(refusedLater), rulmo::DataSourceError);
    EXPECT_EQ(testsupport::readFile(pay), payBefore);
    EXPECT_EQ(testsupport::readFile(payMemo), memoBefore);
    EXPECT_EQ(select(QStringLiteral("select name from pay where id = 1")), std::vector<QStringList>({{"Покупка"}}));

    connection.execute(QStringLiteral("begin"));
    connection.execute(QStringLiteral("update fuel set rate = 1 where id in (1, 2)"));
    connection.execute(QStringLiteral("insert into pay (id, comment) values (40, 'x' || char(26))"));
    EXPECT_THROW(connection.execute(QStringLiteral("commit")), rulmo::DataSourceError);
    EXPECT_EQ(testsupport::readFile(fuel), fuelBefore);
    EXPECT_EQ(testsupport::readFile(pay), payBefore);
    EXPECT_EQ(testsupport::readFile(payMemo), memoBefore);
    EXPECT_EQ(select(QStringLiteral("select rate from fuel where id = 1")), std::vector<QStringList>({{"4"}}));
}

} // namespace
