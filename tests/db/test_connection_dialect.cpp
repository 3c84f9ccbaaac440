// The program's statements, written for the dBase driver, adapted for SQLite and prepared by it.

#include "db/sql_dialect.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QString>
#include <QStringList>

namespace {

struct DialectCase
{
    const char* name;
    QString statement;
};

// The vehicle condition, periods and date keys the way the report, the charts and the record
// rules paste them.
const QString kAll = QStringLiteral("(0=0)");
const QString kCar3 = QStringLiteral("(TRID = 3 or TRID=0 )");
const QString kB = QStringLiteral("20080101");
const QString kE = QStringLiteral("20081231");
const QString kF = QStringLiteral("20070315");

QString lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n'));
}

std::vector<DialectCase> programStatements()
{
    std::vector<DialectCase> cases;
    for (const QString& v : {kAll, kCar3}) {
        cases.push_back({"S1",
            "select  sum (value1) as value2 from  (select  trid,  max(value) as value1 from run where date1 < " + kB
                + " and  " + v + "group by trid)"});
        cases.push_back({"S2",
            "select  sum (value1) as value2 from  (select  trid,  max(value) as value1 from run where date1 <= " + kE
                + " and  " + v + " group by trid)"});
        cases.push_back({"S3", "select top 1 date1, name from pay where " + v + " order by date1"});
        cases.push_back({"S4",
            "select  sum (value1) as value2 from  (select  trid,  min(value) as value1 from run where date1 = " + kF
                + " and  " + v + "  group by trid)"});
        cases.push_back({"S5", "SELECT sum(value1) as summa FROM pay where " + v});
        cases.push_back(
            {"S6", "SELECT sum(value1) as summa FROM pay WHERE date1 >= " + kB + "and date1 <= " + kE + " and " + v});
        cases.push_back({"S7", "SELECT sum(sum1) as summa, sum(volume) as summa1 FROM fuel where " + v});
        cases.push_back({"S8",
            "SELECT sum(sum1) as summa, sum(volume) as summa1 FROM fuel WHERE date1 >= " + kB + "and date1 <= " + kE
                + " and " + v});
        cases.push_back({"S9",
            lines({"SELECT TOP 1 pay.[date1] FROM pay where pay.[wid] = ", "5", " and " + v,
                "order by pay.[date1] desc"})});
        cases.push_back({"S10",
            "select  sum (value1) as value2 from  (select  trid,  max(value) as value1 from run where date1 <= "
            "20080610 and  "
                + v + "  group by trid)"});
        cases.push_back({"S11",
            lines({"SELECT count(*), avg(volume), avg(sum1) from fuel where", "date1 <= " + kE + " and " + v})});
        cases.push_back({"S12",
            lines({"SELECT count(*), avg(volume), avg(sum1) from fuel where", "date1 <= " + kE,
                "and date1 >= " + kB + " and " + v})});
        cases.push_back({"expense chart",
            lines({"SELECT pay.date1, SUM(pay.value1) as summa FROM pay where", "(pay.date1 >= " + kB + " and ",
                " pay.date1 <= " + kE + ") and " + v, " group by pay.date1"})});
        cases.push_back({"fuel chart",
            lines({"SELECT fuel.date1, SUM(fuel.sum1) as summa FROM fuel where", "(fuel.date1 >= " + kB + " and ",
                " fuel.date1 <= " + kE + ") and " + v, " group by fuel.date1"})});
        cases.push_back({"mileage start",
            "select  sum (value1) as value2 from ( select  trid,  max(value) as value1 from run where date1 < " + kB
                + " and  " + v + "  group by trid)"});
        cases.push_back({"mileage chart",
            lines({"SELECT date1, [value] as summa FROM run where", "(date1 >= " + kB + " and ",
                "date1 <= " + kE + ") and " + v, "order by date1"})});
    }

    // Screen queries.
    cases.push_back({"qryFuel",
        lines({"SELECT", "`fuel`.`ID`,", "`fuel`.`TRID`,", "`fuel`.`PID`,", "`fuel`.`DATE2`,", "`fuel`.`DATE1`,",
            "`fuel`.`VOLUME`,", "`fuel`.`SUM1`,", "`fuel`.`RATE`,", "`place`.`NAME` AS `_place`,",
            "`trans`.`NAME` AS `_trans` FROM ", "(( `fuel` LEFT OUTER JOIN `place` ON", "`fuel`.`PID` = `place`.`ID`)",
            " LEFT OUTER JOIN `trans` ON", " `fuel`.`TRID` = `trans`.`ID`)"})});
    cases.push_back({"qryRun",
        lines({"select", "run.id,", "run.trid,", "run.date1,", "run.date2,", "run.value,", "trans.name AS _trans",
            "from run left outer join trans on run.trid=trans.id or run.trid = null"})});
    cases.push_back({"qryPay",
        "SELECT `pay`.*, `metric`.`NAME` AS `_metric`, `trans`.`NAME` AS `_trans`, `work`.`NAME` AS "
        "`_work`, `place`.`NAME` AS `_place` FROM  ( ( ( `pay` LEFT OUTER JOIN `metric` ON `pay`.`MID` = "
        "`metric`.`ID` ) LEFT OUTER JOIN `place` ON `pay`.`PID` = `place`.`ID` ) LEFT OUTER JOIN `trans` "
        "ON `pay`.`TRID` = `trans`.`ID` ) LEFT OUTER JOIN `work` ON `pay`.`WID` = `work`.`ID` "});
    cases.push_back({"qryPlace",
        lines({"select p.id, p.name, p.comment, p.ptid, pt.name as _ptype from place p left join ptype pt "
               "on (p.ptid = pt.id  or p.ptid = NULL)",
            "order by p.name"})});
    cases.push_back({"qryWork",
        lines(
            {"SELECT `work`.`ID`, `work`.`NAME`,", "`work`.`RUN`, `work`.`PERIOD`,", "`work`.`COMMENT`, `work`.`WTID`,",
                "`work`.`TRID`, `wtype`.`NAME` AS `_wtype`,", "`trans`.`NAME` AS `_trans` FROM ",
                "(( `work` LEFT OUTER JOIN `wtype` ON `work`.`WTID` = `wtype`.`ID`  or `work`.`WTID` = NULL)",
                " LEFT OUTER JOIN `trans` ON `work`.`TRID` = `trans`.`ID`  or `work`.`TRID` = NULL)"})});
    for (const char* table : {"ptype", "trans", "wtype", "metric"})
        cases.push_back({table, lines({QStringLiteral("select * from ") + QLatin1String(table), "order by name"})});
    cases.push_back({"scratch", "select 0"});

    // Link counts before deleting a reference row.
    cases.push_back({"count pay.pid", "select count(*) from pay where pid = 12"});
    cases.push_back({"count fuel.pid", "select count(*) from fuel where pid = 12"});
    cases.push_back({"count place.ptid", "select count(*) from place where ptid = 12"});
    cases.push_back({"count pay.wid", "select count(*) from pay where wid = 12"});
    cases.push_back({"count work.wtid", "select count(*) from work where wtid = 12"});
    cases.push_back({"count pay.mid", "select count(*) from pay where mid = 12"});

    // Statements of the record rules.
    cases.push_back({"insert run",
        lines({"insert into run (", "[id],", "[trid],", "[date1],", "[date2],", "[value]", ")", "select ", "'17',",
            "'1',", "'20080315',", "'15.03.2008',", "'123456'"})});
    cases.push_back({"update fuel",
        lines({"update fuel set", "[ID] = '17',", "[TRID] = '1',", "[PID] = NULL,", "[DATE2] = '15.03.2008',",
            "[DATE1] = '20080315',", "[VOLUME] = '40,5',", "[SUM1] = '1234,56',", "[RATE] = '5'", "where id = 17"})});
    cases.push_back({"update only id", lines({"update t set", "[id] = '5'", "where id = 5"})});
    cases.push_back({"delete run", lines({"delete from run", "where id = 17"})});
    cases.push_back({"insert pay quote",
        lines({"insert into pay (", "[id],", "[name],", "[isone]", ")", "select ", "'3',", "'O''Hara',", "'True'"})});

    // Clearing the database.
    for (const char* s :
        {"delete * from pay", "delete * from fuel", "delete * from run", "delete * from work where id <> 0",
            "delete * from wtype where id <> 0", "delete * from place where id <> 0",
            "delete * from ptype where id <> 0", "delete * from trans where id <> 0", "update keytable set id = 1 "})
        cases.push_back({s, QString::fromLatin1(s)});
    return cases;
}

// Tables with the program's columns, as ordinary SQLite tables: enough to prepare every statement.
const char* const kSchema = R"(
create table pay(id integer, date2 date, date1 integer, name text, count1 real, mid integer, value1 real,
                 pid integer, wid integer, trid integer, isone boolean, comment text);
create table fuel(ID integer, TRID integer, PID integer, DATE2 date, DATE1 integer, VOLUME real, SUM1 real, RATE integer);
create table run(id integer, trid integer, date2 date, date1 integer, value real);
create table place(id integer, name text, comment text, ptid integer);
create table ptype(id integer, name text);
create table work(id integer, name text, run real, period real, comment text, wtid integer, trid integer);
create table wtype(id integer, name text, comment text);
create table trans(id integer, name text);
create table metric(id integer, name text);
create table keytable("table" text, ID integer);
create table t(id integer);
)";

class DialectStatements : public testing::TestWithParam<DialectCase>
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(sqlite3_open(":memory:", &s_db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(s_db, kSchema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(s_db);
    }
    static void TearDownTestSuite()
    {
        sqlite3_close(s_db);
        s_db = nullptr;
    }
    static sqlite3* s_db;
};

sqlite3* DialectStatements::s_db = nullptr;

TEST_P(DialectStatements, PreparesInSqlite)
{
    const QString adapted = db::adaptStatement(GetParam().statement);
    const QByteArray utf8 = adapted.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(s_db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(s_db) << "\n" << utf8.constData();
    if (stmt) {
        // Run it too: a statement that prepares but fails on its first step is as bad.
        const int step = sqlite3_step(stmt);
        EXPECT_TRUE(step == SQLITE_ROW || step == SQLITE_DONE) << sqlite3_errmsg(s_db) << "\n" << utf8.constData();
    }
    sqlite3_finalize(stmt);
}

INSTANTIATE_TEST_SUITE_P(Program, DialectStatements, testing::ValuesIn(programStatements()),
    [](const testing::TestParamInfo<DialectCase>& info) {
        QString name = QString::number(info.index) + QLatin1Char('_') + QString::fromLatin1(info.param.name);
        for (QChar& c : name)
            if (!c.isLetterOrNumber())
                c = QLatin1Char('_');
        return name.toStdString();
    });

struct AdaptCase
{
    const char* in;
    const char* out;
};

TEST(Dialect, AdaptsTheDriversConstructs)
{
    const AdaptCase cases[] = {
        {"delete * from pay", "delete from pay"},
        {"DELETE  *  FROM work where id <> 0", "DELETE  FROM work where id <> 0"},
        {"delete from pay", "delete from pay"},
        {"select count(*) from pay", "select count(*) from pay"},
        {"select top 1 date1, name from pay where (0=0) order by date1",
            "select date1, name from pay where (0=0) order by date1 LIMIT 1"},
        {"SELECT TOP 1 pay.[date1] FROM pay where pay.[wid] = \n5\n and (0=0)\norder by pay.[date1] desc",
            "SELECT pay.[date1] FROM pay where pay.[wid] = \n5\n and (0=0)\norder by pay.[date1] desc LIMIT 1"},
        {"select top 10 * from run order by date1 desc\n", "select * from run order by date1 desc LIMIT 10\n"},
        {"select top 2 * from run;", "select * from run LIMIT 2;"},
        {"select distinct top 3 trid from run -- last\n", "select distinct trid from run LIMIT 3 -- last\n"},
        {"select * from (select top 1 id from run order by date1) x",
            "select * from (select id from run order by date1 LIMIT 1) x"},
        {"select sum(value1) from pay where date1 >= 20080101and date1 <= 20081231 and (0=0)",
            "select sum(value1) from pay where date1 >= 20080101 and date1 <= 20081231 and (0=0)"},
        {"select 1 from run where date1 <= 20081231\nand date1 >= 20080101 and (0=0)",
            "select 1 from run where date1 <= 20081231\nand date1 >= 20080101 and (0=0)"},
        {"select 1 from run where date1=5or trid=2", "select 1 from run where date1=5 or trid=2"},
        {"select 1e5, 0x1F, 2.5e-3 from run", "select 1e5, 0x1F, 2.5e-3 from run"},
        // Literals, quoted names and comments keep their text.
        {"select 'delete * from x', 'select top 1', '20080101and' from run",
            "select 'delete * from x', 'select top 1', '20080101and' from run"},
        {"select [select top 1] from `delete * from`", "select [select top 1] from `delete * from`"},
        {"select 1 /* select top 1 20080101and */ from run", "select 1 /* select top 1 20080101and */ from run"},
        {"update pay set name = 'It''s 5and' where id = 1", "update pay set name = 'It''s 5and' where id = 1"},
        // A statement cut short right after the TOP count: the limit goes to the end of the text.
        {"(((select top 5", "(((select  LIMIT 5"},
        {"select top 5", "select  LIMIT 5"},
        {"select distinct top 12", "select distinct  LIMIT 12"},
    };
    for (const AdaptCase& c : cases)
        EXPECT_EQ(db::adaptStatement(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(Dialect, ReadsTheSelectList)
{
    auto columns = [](const char* sql) {
        QStringList out;
        for (const db::SelectItem& item : db::selectListItems(QString::fromUtf8(sql)))
            out << (item.star ? QStringLiteral("*") : item.column.isEmpty() ? QStringLiteral("-") : item.column);
        return out.join(QLatin1Char(' '));
    };
    EXPECT_EQ(columns("SELECT\n`fuel`.`ID`,\n`fuel`.`TRID`,\n`place`.`NAME` AS `_place`,\n`trans`.`NAME` AS `_trans` "
                      "FROM (( `fuel` LEFT OUTER JOIN `place` ON `fuel`.`PID` = `place`.`ID`))"),
        "ID TRID - -");
    EXPECT_EQ(columns("select\nrun.id,\nrun.trid,\ntrans.name AS _trans\nfrom run"), "id trid -");
    EXPECT_EQ(columns("SELECT `pay`.*, `metric`.`NAME` AS `_metric` FROM pay"), "* -");
    EXPECT_EQ(columns("select * from trans\norder by name"), "*");
    EXPECT_EQ(columns("SELECT count(*), avg(volume), sum(x) from fuel"), "- - -");
    EXPECT_EQ(columns("select [date1], \"Name\", main.run.Value, x y from run"), "date1 Name Value -");
    EXPECT_EQ(columns("with a as (select 1 as q) select q, 2 from a"), "q -");
    EXPECT_EQ(columns("insert into run (id) select '1'"), "");
    EXPECT_EQ(columns("select distinct trid from run"), "trid");
}

TEST(Dialect, FirstLine)
{
    EXPECT_EQ(db::firstLine(QStringLiteral("insert into run (\r\n[id],\n")), QStringLiteral("insert into run ("));
    EXPECT_EQ(db::firstLine(QStringLiteral("  select 1  ")), QStringLiteral("select 1"));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
