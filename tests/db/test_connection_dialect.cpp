// The program's statements, written for the dBase driver, adapted for SQLite and prepared by it.

#include "db/connection/sql_dialect.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

struct DialectCase
{
    // Becomes part of the test's name. It need not be unique, because the case's index is put in
    // front of it.
    const char* name;
    // The text as the program writes it, before adaptStatement has changed anything.
    QString statement;
};

// The vehicle condition, periods and date keys the way the report, the charts and the record
// rules paste them.
const QString kAll = QStringLiteral("(0=0)");
// The outer parentheses matter: the condition is pasted after "and", and without them "date1 <
// 20080101 and TRID = 3 or TRID=0" would let in vehicle 0 rows of any date.
const QString kCar3 = QStringLiteral("(TRID = 3 or TRID=0 )");
// Date keys are yyyymmdd numbers, so comparing them as integers puts them in date order.
const QString kB = QStringLiteral("20080101");
const QString kE = QStringLiteral("20081231");
const QString kF = QStringLiteral("20070315");

// Puts a line break between the parts and none after the last. The break also separates words, so
// a part ending in 20081231 followed by one starting with "and" does not run together.
QString lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n'));
}

// Collects the statements with the spacing, letter case and quoting the program gives them. Odd
// spaces and missing ones are part of what is tested, so they must not be tidied. A new statement
// that uses another table or column needs it in kSchema as well, or SQLite will refuse to prepare
// it.
std::vector<DialectCase> programStatements()
{
    std::vector<DialectCase> cases;
    // Each report and chart statement is made twice, once for all vehicles and once for vehicle 3,
    // which gives 16 cases per condition and 32 in all.
    for (const QString& v : {kAll, kCar3}) {
        // The inner select takes the highest reading of each vehicle and the outer one adds them
        // up: readings 5000 and 8000 of one vehicle and 20000 of another give 28000. The condition
        // runs straight into "group by", which needs no repair because the closing parenthesis
        // ends the word.
        cases.push_back({"S1",
            u"select  sum (value1) as value2 from  (select  trid,  max(value) as value1 from run where date1 < "_s + kB
                + u" and  "_s + v + u"group by trid)"_s});
        cases.push_back({"S2",
            u"select  sum (value1) as value2 from  (select  trid,  max(value) as value1 from run where date1 <= "_s + kE
                + u" and  "_s + v + u" group by trid)"_s});
        // SQLite has no TOP, so this prepares only after the count has been moved to a LIMIT
        // behind the order by.
        cases.push_back({"S3", u"select top 1 date1, name from pay where "_s + v + u" order by date1"_s});
        cases.push_back({"S4",
            u"select  sum (value1) as value2 from  (select  trid,  min(value) as value1 from run where date1 = "_s + kF
                + u" and  "_s + v + u"  group by trid)"_s});
        cases.push_back({"S5", u"SELECT sum(value1) as summa FROM pay where "_s + v});
        // The date runs into the next word here, as "20080101and date1". SQLite does not accept a
        // number with letters attached, so the adaptation has to put a space between them. S8 has
        // the same join.
        cases.push_back({"S6",
            u"SELECT sum(value1) as summa FROM pay WHERE date1 >= "_s + kB + u"and date1 <= "_s + kE + u" and "_s + v});
        cases.push_back({"S7", u"SELECT sum(sum1) as summa, sum(volume) as summa1 FROM fuel where "_s + v});
        cases.push_back({"S8",
            u"SELECT sum(sum1) as summa, sum(volume) as summa1 FROM fuel WHERE date1 >= "_s + kB + u"and date1 <= "_s
                + kE + u" and "_s + v});
        // The job number stands on a line of its own, so the line breaks alone keep it apart from
        // the words around it. TOP and a descending order together pick the latest date.
        cases.push_back({"S9",
            lines({u"SELECT TOP 1 pay.[date1] FROM pay where pay.[wid] = "_s, u"5"_s, u" and "_s + v,
                u"order by pay.[date1] desc"_s})});
        cases.push_back({"S10",
            u"select  sum (value1) as value2 from  (select  trid,  max(value) as value1 from run where date1 <= "
            u"20080610 and  "_s
                + v + u"  group by trid)"_s});
        cases.push_back({"S11",
            lines(
                {u"SELECT count(*), avg(volume), avg(sum1) from fuel where"_s, u"date1 <= "_s + kE + u" and "_s + v})});
        cases.push_back({"S12",
            lines({u"SELECT count(*), avg(volume), avg(sum1) from fuel where"_s, u"date1 <= "_s + kE,
                u"and date1 >= "_s + kB + u" and "_s + v})});
        cases.push_back({"expense chart",
            lines(
                {u"SELECT pay.date1, SUM(pay.value1) as summa FROM pay where"_s, u"(pay.date1 >= "_s + kB + u" and "_s,
                    u" pay.date1 <= "_s + kE + u") and "_s + v, u" group by pay.date1"_s})});
        cases.push_back({"fuel chart",
            lines({u"SELECT fuel.date1, SUM(fuel.sum1) as summa FROM fuel where"_s,
                u"(fuel.date1 >= "_s + kB + u" and "_s, u" fuel.date1 <= "_s + kE + u") and "_s + v,
                u" group by fuel.date1"_s})});
        cases.push_back({"mileage start",
            u"select  sum (value1) as value2 from ( select  trid,  max(value) as value1 from run where date1 < "_s + kB
                + u" and  "_s + v + u"  group by trid)"_s});
        // SQLite takes names in square brackets as quoted identifiers, so [value] can stay as it
        // is.
        cases.push_back({"mileage chart",
            lines({u"SELECT date1, [value] as summa FROM run where"_s, u"(date1 >= "_s + kB + u" and "_s,
                u"date1 <= "_s + kE + u") and "_s + v, u"order by date1"_s})});
    }

    // Screen queries.
    cases.push_back({"qryFuel",
        lines({u"SELECT"_s, u"`fuel`.`ID`,"_s, u"`fuel`.`TRID`,"_s, u"`fuel`.`PID`,"_s, u"`fuel`.`DATE2`,"_s,
            u"`fuel`.`DATE1`,"_s, u"`fuel`.`VOLUME`,"_s, u"`fuel`.`SUM1`,"_s, u"`fuel`.`RATE`,"_s,
            u"`place`.`NAME` AS `_place`,"_s, u"`trans`.`NAME` AS `_trans` FROM "_s,
            u"(( `fuel` LEFT OUTER JOIN `place` ON"_s, u"`fuel`.`PID` = `place`.`ID`)"_s,
            u" LEFT OUTER JOIN `trans` ON"_s, u" `fuel`.`TRID` = `trans`.`ID`)"_s})});
    cases.push_back({"qryRun",
        lines({u"select"_s, u"run.id,"_s, u"run.trid,"_s, u"run.date1,"_s, u"run.date2,"_s, u"run.value,"_s,
            u"trans.name AS _trans"_s, u"from run left outer join trans on run.trid=trans.id or run.trid = null"_s})});
    // Backticks are another quoting SQLite accepts. The joins are nested in parentheses, and the
    // columns of each table must still be reachable by the table's name outside them.
    cases.push_back({"qryPay",
        u"SELECT `pay`.*, `metric`.`NAME` AS `_metric`, `trans`.`NAME` AS `_trans`, `work`.`NAME` AS "
        u"`_work`, `place`.`NAME` AS `_place` FROM  ( ( ( `pay` LEFT OUTER JOIN `metric` ON `pay`.`MID` = "
        u"`metric`.`ID` ) LEFT OUTER JOIN `place` ON `pay`.`PID` = `place`.`ID` ) LEFT OUTER JOIN `trans` "
        u"ON `pay`.`TRID` = `trans`.`ID` ) LEFT OUTER JOIN `work` ON `pay`.`WID` = `work`.`ID` "_s});
    cases.push_back({"qryPlace",
        lines({u"select p.id, p.name, p.comment, p.ptid, pt.name as _ptype from place p left join ptype pt "
               u"on (p.ptid = pt.id  or p.ptid = NULL)"_s,
            u"order by p.name"_s})});
    cases.push_back({"qryWork",
        lines({u"SELECT `work`.`ID`, `work`.`NAME`,"_s, u"`work`.`RUN`, `work`.`PERIOD`,"_s,
            u"`work`.`COMMENT`, `work`.`WTID`,"_s, u"`work`.`TRID`, `wtype`.`NAME` AS `_wtype`,"_s,
            u"`trans`.`NAME` AS `_trans` FROM "_s,
            u"(( `work` LEFT OUTER JOIN `wtype` ON `work`.`WTID` = `wtype`.`ID`  or `work`.`WTID` = NULL)"_s,
            u" LEFT OUTER JOIN `trans` ON `work`.`TRID` = `trans`.`ID`  or `work`.`TRID` = NULL)"_s})});
    // The table name serves as the case name too.
    for (const char* table : {"ptype", "trans", "wtype", "metric"})
        cases.push_back({table, lines({QStringLiteral("select * from ") + QLatin1String(table), u"order by name"_s})});
    // Needs no table at all, so it shows that a select without a from passes through.
    cases.push_back({"scratch", u"select 0"_s});

    // Link counts before deleting a reference row.
    cases.push_back({"count pay.pid", u"select count(*) from pay where pid = 12"_s});
    // The star in count(*) has to survive, unlike the one in "delete * from".
    cases.push_back({"count fuel.pid", u"select count(*) from fuel where pid = 12"_s});
    cases.push_back({"count place.ptid", u"select count(*) from place where ptid = 12"_s});
    cases.push_back({"count pay.wid", u"select count(*) from pay where wid = 12"_s});
    cases.push_back({"count work.wtid", u"select count(*) from work where wtid = 12"_s});
    cases.push_back({"count pay.mid", u"select count(*) from pay where mid = 12"_s});

    // Statements of the record rules.
    cases.push_back({"insert run",
        lines({u"insert into run ("_s, u"[id],"_s, u"[trid],"_s, u"[date1],"_s, u"[date2],"_s, u"[value]"_s, u")"_s,
            u"select "_s, u"'17',"_s, u"'1',"_s, u"'20080315',"_s, u"'15.03.2008',"_s, u"'123456'"_s})});
    // Values are written as quoted text, with a decimal comma in '40,5'. SQLite column types do
    // not reject text, so the statement runs; the case says nothing about the value that would be
    // stored.
    cases.push_back({"update fuel",
        lines({u"update fuel set"_s, u"[ID] = '17',"_s, u"[TRID] = '1',"_s, u"[PID] = NULL,"_s,
            u"[DATE2] = '15.03.2008',"_s, u"[DATE1] = '20080315',"_s, u"[VOLUME] = '40,5',"_s, u"[SUM1] = '1234,56',"_s,
            u"[RATE] = '5'"_s, u"where id = 17"_s})});
    // The table t is in kSchema for this case alone.
    cases.push_back({"update only id", lines({u"update t set"_s, u"[id] = '5'"_s, u"where id = 5"_s})});
    cases.push_back({"delete run", lines({u"delete from run"_s, u"where id = 17"_s})});
    // The doubled quote in 'O''Hara' is one quote inside the literal, so the adaptation must not
    // take it for the literal's end.
    cases.push_back({"insert pay quote",
        lines({u"insert into pay ("_s, u"[id],"_s, u"[name],"_s, u"[isone]"_s, u")"_s, u"select "_s, u"'3',"_s,
            u"'O''Hara',"_s, u"'True'"_s})});

    // Clearing the database.
    for (const char* s :
        {"delete * from pay", "delete * from fuel", "delete * from run", "delete * from work where id <> 0",
            "delete * from wtype where id <> 0", "delete * from place where id <> 0",
            "delete * from ptype where id <> 0", "delete * from trans where id <> 0", "update keytable set id = 1 "})
        cases.push_back({s, QString::fromLatin1(s)});
    // The clearing statements above are their own case names, as they have no shorter label.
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

// All cases share one in-memory database. Each case also runs its statement, so rows inserted by
// one case may be there for a later one; the checks look only at return codes, which keeps the
// cases independent of their order.
class DialectStatements : public testing::TestWithParam<DialectCase>
{
protected:
    // Runs once before the first case. An in-memory database lasts as long as its connection, so
    // the tables made here stay until TearDownTestSuite() closes it.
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
    // Static because GoogleTest makes a new fixture object for each case, while the connection
    // must outlive them all.
    static sqlite3* s_db;
};

sqlite3* DialectStatements::s_db = nullptr;

// Adapts one statement, has SQLite compile it and takes a single step. A missing table or column,
// or a construct that was not adapted, shows up at the prepare, and the message prints the adapted
// text next to SQLite's error.
TEST_P(DialectStatements, PreparesInSqlite)
{
    const QString adapted = db::adaptStatement(GetParam().statement);
    const QByteArray utf8 = adapted.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // The length is counted in UTF-8 bytes, not in characters. With a null tail pointer only the
    // first statement of the text is compiled, and anything behind it would go unnoticed.
    const int rc = sqlite3_prepare_v2(s_db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(s_db) << "\n" << utf8.constData();
    // After a failed prepare the statement is null and there is nothing to step; the check above
    // has already reported the error.
    if (stmt) {
        // Run it too: a statement that prepares but fails on its first step is as bad.
        const int step = sqlite3_step(stmt);
        // SQLITE_ROW comes from a select that yields a row, such as count(*) even on an empty
        // table; SQLITE_DONE comes from a select without rows and from inserts, updates and
        // deletes.
        EXPECT_TRUE(step == SQLITE_ROW || step == SQLITE_DONE) << sqlite3_errmsg(s_db) << "\n" << utf8.constData();
    }
    // Finalizing a null statement does nothing, so this needs no check after a failed prepare.
    sqlite3_finalize(stmt);
}

INSTANTIATE_TEST_SUITE_P(Program, DialectStatements, testing::ValuesIn(programStatements()),
    [](const testing::TestParamInfo<DialectCase>& info) {
        // The index keeps names unique where labels repeat: S1 occurs as case 0 and again as case
        // 16.
        QString name = QString::number(info.index) + QLatin1Char('_') + QString::fromLatin1(info.param.name);
        // GoogleTest allows only ASCII letters, digits and underscores in test names, so "delete *
        // from pay" becomes "delete___from_pay". Labels should stay ASCII, because
        // isLetterOrNumber() would let other letters through.
        for (QChar& c : name)
            if (!c.isLetterOrNumber())
                c = QLatin1Char('_');
        return name.toStdString();
    });

// A statement and the exact text expected from it; spaces and line breaks count in the comparison.
struct AdaptCase
{
    const char* in;
    const char* out;
};

// Pins the rewritten text itself, where the cases above only ask whether SQLite accepts it. The
// star of a delete goes together with the blanks after it. TOP n becomes LIMIT n at the end of its
// own select: before the closing parenthesis of a subquery, and before a final semicolon, comment
// or line break. A number gets a space when a word is stuck to it, but 1e5 and 0x1F are left
// whole.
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
    // EXPECT lets the loop go on after a mismatch, and the input printed with it tells which case
    // failed.
    for (const AdaptCase& c : cases)
        EXPECT_EQ(db::adaptStatement(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Checks which result columns are traced back to a plain table column. Expressions and renamed
// columns give no column name, while the letter case of a name is kept as written.
TEST(Dialect, ReadsTheSelectList)
{
    // Squeezes the list into one string for comparison: "*" for a star, "-" for an item without a
    // column name, otherwise the name. So "select id, count(*)" would read as "id -".
    auto columns = [](const char* sql) {
        QStringList out;
        for (const db::SelectItem& item : db::selectListItems(QString::fromUtf8(sql)))
            out << (item.star ? QStringLiteral("*") : item.column.isEmpty() ? QStringLiteral("-") : item.column);
        return out.join(QLatin1Char(' '));
    };
    EXPECT_EQ(columns("SELECT\n`fuel`.`ID`,\n`fuel`.`TRID`,\n`place`.`NAME` AS `_place`,\n`trans`.`NAME` AS `_trans` "
                      "FROM (( `fuel` LEFT OUTER JOIN `place` ON `fuel`.`PID` = `place`.`ID`))"),
        u"ID TRID - -"_s);
    EXPECT_EQ(columns("select\nrun.id,\nrun.trid,\ntrans.name AS _trans\nfrom run"), u"id trid -"_s);
    // A star qualified with a table name counts as a star too.
    EXPECT_EQ(columns("SELECT `pay`.*, `metric`.`NAME` AS `_metric` FROM pay"), u"* -"_s);
    EXPECT_EQ(columns("select * from trans\norder by name"), u"*"_s);
    EXPECT_EQ(columns("SELECT count(*), avg(volume), sum(x) from fuel"), u"- - -"_s);
    // Brackets and quotes are removed, only the last part of main.run.Value is kept, and "x y" is
    // a renaming even without the word as.
    EXPECT_EQ(columns("select [date1], \"Name\", main.run.Value, x y from run"), u"date1 Name Value -"_s);
    // The list belongs to the main select, not to the one inside the with clause, which would have
    // given a single item.
    EXPECT_EQ(columns("with a as (select 1 as q) select q, 2 from a"), u"q -"_s);
    // An insert gives no items, although a select follows in the same statement.
    EXPECT_EQ(columns("insert into run (id) select '1'"), u""_s);
    // The word distinct is not taken for part of the first column.
    EXPECT_EQ(columns("select distinct trid from run"), u"trid"_s);
}

// The text ends at the first line break, the carriage return before it is dropped too, and blanks
// at both ends are trimmed.
TEST(Dialect, FirstLine)
{
    EXPECT_EQ(db::firstLine(QStringLiteral("insert into run (\r\n[id],\n")), QStringLiteral("insert into run ("));
    EXPECT_EQ(db::firstLine(QStringLiteral("  select 1  ")), QStringLiteral("select 1"));
}

} // namespace

// No QCoreApplication is created, as these tests only handle strings and call SQLite directly.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
