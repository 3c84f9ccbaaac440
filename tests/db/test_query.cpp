// The query over a real connection: reading the fuel screen's join into the buffer, fields in
// select-list order, the cursor, re-reading, filters on the buffered rows, and notifications.

#include "query_base.h"

#include "system/error.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

using db::Query;
using db::QueryState;
using db::ValueKind;
using querytest::FuelBase;
using querytest::RecordingListener;

// GoogleTest builds a new fixture for each test, so every test starts with its own base and a
// closed query, and the rows that one test deletes or updates are there again for the next.
class QueryTest : public ::testing::Test
{
protected:
    // The query is left closed, so a test can set a filter, a listener or other statements before
    // the first open().
    QueryTest()
        : fuel(base.connection, QStringLiteral("qryFuel"))
    {
        fuel.sql() = querytest::fuelScreenSql();
    }

    // Goes through valueAt() and not through the cursor, so it can be called in the middle of a
    // test without moving the current row or sending cursor events. With a filter on,
    // recordCount() covers just the passing rows, so this gives the visible ids in their order.
    std::vector<qlonglong> ids()
    {
        std::vector<qlonglong> result;
        const int id = fuel.fieldByName(u"id");
        for (int row = 0; row < fuel.recordCount(); ++row)
            result.push_back(fuel.valueAt(row, id).toLongLong());
        return result;
    }

    // The order of these two members matters: the query is built from the connection in base, so
    // base has to be constructed first and destroyed last.
    FuelBase base;
    Query fuel;
};

TEST_F(QueryTest, ReadsTheJoinIntoTheBufferWithFieldsInSelectListOrder)
{
    EXPECT_FALSE(fuel.isActive());
    EXPECT_EQ(fuel.state(), QueryState::Inactive);
    fuel.open();
    ASSERT_TRUE(fuel.isActive());
    EXPECT_EQ(fuel.state(), QueryState::Browse);

    const std::vector<std::pair<QString, ValueKind>> expected = {
        {u"ID"_s, ValueKind::Integer},
        {u"TRID"_s, ValueKind::Integer},
        {u"PID"_s, ValueKind::Integer},
        {u"DATE2"_s, ValueKind::Date},
        {u"DATE1"_s, ValueKind::Integer},
        {u"VOLUME"_s, ValueKind::Number},
        {u"SUM1"_s, ValueKind::Number},
        {u"RATE"_s, ValueKind::Integer},
        {u"_place"_s, ValueKind::Text},
        {u"_trans"_s, ValueKind::Text},
    };
    // An ASSERT, because the loop below indexes the expected list by field number and must not run
    // past its end.
    ASSERT_EQ(fuel.fieldCount(), static_cast<int>(expected.size()));
    for (int f = 0; f < fuel.fieldCount(); ++f) {
        EXPECT_EQ(fuel.fieldInfo(f).name, expected[static_cast<std::size_t>(f)].first) << f;
        EXPECT_EQ(fuel.fieldInfo(f).kind, expected[static_cast<std::size_t>(f)].second) << f;
        EXPECT_TRUE(fuel.fieldInfo(f).display.visible);
    }

    // Rows in the file's order, each once, with the joined names; a missing or empty reference
    // gives an empty name.
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 2, 3, 4, 5}));
    EXPECT_EQ(fuel.recordCount(), 5);
    // value() reads the current row, which after open() is the first. The checks with valueAt()
    // further down name the row themselves, counted from 0, so row 1 there is id 2.
    EXPECT_EQ(fuel.value(u"_place"), QVariant(QStringLiteral("Лукойл")));
    EXPECT_EQ(fuel.value(u"_trans"), QVariant(QStringLiteral("Лада")));
    EXPECT_EQ(fuel.value(u"date2"), QVariant(QDate(2008, 1, 10)));
    EXPECT_EQ(fuel.value(u"date1"), QVariant(qlonglong(20080110)));
    EXPECT_EQ(fuel.value(u"volume"), QVariant(40.5));
    EXPECT_EQ(fuel.value(u"sum1"), QVariant(1000.25));
    EXPECT_EQ(fuel.value(u"rate"), QVariant(qlonglong(4)));
    EXPECT_EQ(fuel.valueAt(1, fuel.fieldByName(u"_trans")), QVariant(QStringLiteral("-")));
    EXPECT_TRUE(fuel.valueAt(2, fuel.fieldByName(u"pid")).isNull());
    EXPECT_TRUE(fuel.valueAt(2, fuel.fieldByName(u"_place")).isNull());
    EXPECT_TRUE(fuel.valueAt(3, fuel.fieldByName(u"_place")).isNull());
    EXPECT_TRUE(fuel.valueAt(3, fuel.fieldByName(u"rate")).isNull());
    EXPECT_EQ(fuel.valueAt(4, fuel.fieldByName(u"_trans")), QVariant(QStringLiteral("Нива")));
}

// Values are read straight from the engine when they are held as their column's kind expects;
// any other value is converted as the result's typed reads convert it. A table of the engine's
// own holds what a file's column cannot: numbers in text columns, texts in number columns.
TEST_F(QueryTest, ReadsValuesHeldOtherwiseThanTheirColumnsKindAsTheResultConvertsThem)
{
    base.connection.execute(
        QStringLiteral("create temp table mixed(n INTEGER, r NUMERIC, d DATE, t TEXT, b BOOLEAN, k INTEGER)"));
    // SQLite lets a column hold a value of another type when it cannot convert it without loss:
    // 12.6 and '12abc' stay as they are in the INTEGER column, and the blob X'4142' stays a blob
    // in the TEXT column. The column k is there only to fix the order of the rows and is not
    // selected.
    base.connection.execute(QStringLiteral("insert into mixed values "
                                           "(7, 40.5, '2008-03-15', 'АЗС №1', 1, 1),"
                                           "(12.6, 3, '2008-03-15 10:20:00', 42, 'true', 2),"
                                           "('12abc', 'x', 20080315, X'4142', 0, 3),"
                                           "(-2.5, NULL, '2008-03-15T10:20', '', 'no', 4),"
                                           "(NULL, NULL, '2008-02-30', NULL, NULL, 5),"
                                           "(NULL, NULL, '2008-03-15x', NULL, NULL, 6),"
                                           "(NULL, NULL, '15.03.2008', NULL, NULL, 7)"));
    Query mixed(base.connection, QStringLiteral("qryMixed"));
    mixed.sql() = QStringList {QStringLiteral("select n, r, d, t, b from mixed order by k")};
    mixed.open();
    ASSERT_EQ(mixed.fieldCount(), 5);
    const std::vector<ValueKind> kinds
        = {ValueKind::Integer, ValueKind::Number, ValueKind::Date, ValueKind::Text, ValueKind::Logical};
    // The kinds follow the declared types of the columns, not the values in them, which is why a
    // text can turn up in an Integer field at all.
    for (int f = 0; f < mixed.fieldCount(); ++f)
        EXPECT_EQ(mixed.fieldInfo(f).kind, kinds[static_cast<std::size_t>(f)]) << f;

    const QVariant null;
    const QDate day(2008, 3, 15);
    // One line per inserted row. In the third, '12abc' and 'x' become 0 and not empty, the whole
    // number 20080315 is not taken as a date even though it looks like a date key, and the two
    // bytes of the blob are read as the text "AB". In the fourth, the empty text reads as null.
    const std::vector<std::vector<QVariant>> expected = {
        {qlonglong(7), 40.5, day, QStringLiteral("АЗС №1"), true},
        {qlonglong(13), 3.0, day, QStringLiteral("42"), true}, {qlonglong(0), 0.0, null, QStringLiteral("AB"), false},
        {qlonglong(-2), null, day, null, false}, // halves to the even neighbour
        {null, null, null, null, null}, // no 30 February
        {null, null, day, null, null}, // the date part of a longer text
        {null, null, null, null, null}, // not the engine's date form
    };
    ASSERT_EQ(mixed.recordCount(), static_cast<int>(expected.size()));
    for (int row = 0; row < mixed.recordCount(); ++row) {
        for (int f = 0; f < mixed.fieldCount(); ++f) {
            const QVariant& want = expected[static_cast<std::size_t>(row)][static_cast<std::size_t>(f)];
            const QVariant got = mixed.valueAt(row, f);
            // Emptiness is compared first and by itself, so a null matches a null whatever type
            // the QVariant carries. The values are compared only where one is expected.
            EXPECT_EQ(got.isNull(), want.isNull()) << "row " << row << " field " << f;
            if (!want.isNull()) {
                EXPECT_EQ(got, want) << "row " << row << " field " << f;
            }
        }
    }
}

// Rows are read in growing blocks: values on both sides of a block's end, empty cells, and a
// whole-number column that needs 64 bits from a row deep in the result on.
TEST_F(QueryTest, ReadsManyRowsAndAColumnThatOutgrows32BitsPartway)
{
    base.connection.execute(QStringLiteral("create temp table many(k INTEGER, n INTEGER, t TEXT)"));
    // Row 2500 is not a multiple of 7 (7 * 357 is 2499), so it does get 5000000000, which is
    // beyond the 4294967296 values that 32 bits can tell apart. The largest of the other numbers
    // is 9000, from row 3000, so this single value is what makes the column need more room. The
    // values read before it have to survive the change.
    base.connection.execute(QStringLiteral(
        "with recursive c(i) as (select 1 union all select i + 1 from c where i < 3000) "
        "insert into many select i, case when i % 7 = 0 then null when i = 2500 then 5000000000 else i * 3 end, "
        "case when i % 5 = 0 then '' else 'n' || (i % 40) end from c"));
    Query many(base.connection, QStringLiteral("qryMany"));
    many.sql() = QStringList {QStringLiteral("select k, n, t from many order by k")};
    many.open();
    ASSERT_EQ(many.recordCount(), 3000);
    // The same rules as in the insert, worked out again from the row number. The "order by k" in
    // the query is what ties row 0 to i = 1.
    for (int row = 0; row < 3000; ++row) {
        const int i = row + 1;
        SCOPED_TRACE(i);
        ASSERT_EQ(many.valueAt(row, 0).toLongLong(), i);
        const QVariant n = many.valueAt(row, 1);
        if (i % 7 == 0)
            EXPECT_TRUE(n.isNull());
        else
            EXPECT_EQ(n.toLongLong(), i == 2500 ? 5000000000LL : i * 3);
        const QVariant t = many.valueAt(row, 2);
        // Multiples of 5 were inserted as empty texts and not as nulls; the buffer gives both back
        // as null.
        if (i % 5 == 0)
            EXPECT_TRUE(t.isNull());
        else
            EXPECT_EQ(t.toString(), u"n"_s + QString::number(i % 40));
    }
}

// Date texts are turned into days without the general date parser: every day of four centuries
// (each leap-year rule), the ends of the calendar, and days that do not exist.
TEST_F(QueryTest, ReadsEveryDaysDateTextAndNoImpossibleDay)
{
    const QDate first(1896, 1, 1);
    // A Gregorian cycle of 400 years has 146097 days. Four cycles and ten days from 1 January 1896
    // end on 10 January 3496, and on the way pass 1900, which is not a leap year, and 2000, which
    // is.
    const int days = 4 * 146097 + 10;
    base.connection.execute(QStringLiteral("create temp table days(d DATE, k INTEGER)"));
    // The recursion starts at 0 and adds a row while x is below days - 1, so x runs from 0 to days
    // - 1 and the table gets exactly that many rows. SQLite works out each date text itself, and
    // the loop below compares it with what QDate counts.
    base.connection.execute(QStringLiteral("insert into days with recursive n(x) as (select 0 union all select x + 1 "
                                           "from n where x < %1) select date('1896-01-01', '+' || x || ' days'), x "
                                           "from n")
                                .arg(days - 1));
    Query dates(base.connection);
    dates.sql() = QStringList {QStringLiteral("select d from days order by k")};
    dates.open();
    ASSERT_EQ(dates.recordCount(), days);
    // An ASSERT stops at the first wrong day; with over half a million rows, one faulty rule would
    // otherwise flood the output.
    for (int k = 0; k < days; ++k)
        ASSERT_EQ(dates.valueAt(k, 0), QVariant(first.addDays(k))) << k;
    // Needed before the open() further down: opening a query that is already open reads nothing,
    // so the old rows would stay.
    dates.close();

    // An invalid QDate marks a text that must read as empty. 2100 is divisible by 100 but not by
    // 400, so it has no 29 February, while 2000 has one. "2008-1-15" names a real day but is
    // refused for its one-digit month, and year 0 does not exist for QDate.
    const std::vector<std::pair<const char*, QDate>> cases = {
        {"2008-02-29", QDate(2008, 2, 29)},
        {"2000-02-29", QDate(2000, 2, 29)},
        {"0001-01-01", QDate(1, 1, 1)},
        {"9999-12-31", QDate(9999, 12, 31)},
        {"2009-02-29", QDate()},
        {"2100-02-29", QDate()},
        {"2008-04-31", QDate()},
        {"2008-13-01", QDate()},
        {"2008-00-10", QDate()},
        {"2008-01-00", QDate()},
        {"0000-01-01", QDate()},
        {"2008-1-15", QDate()},
    };
    base.connection.execute(QStringLiteral("delete from days"));
    // The index goes into k, so "order by k" returns the rows in the order of the list and row k
    // can be compared with cases[k].
    for (std::size_t i = 0; i < cases.size(); ++i)
        base.connection.execute(
            QStringLiteral("insert into days values ('%1', %2)").arg(QLatin1String(cases[i].first)).arg(i));
    dates.open();
    ASSERT_EQ(dates.recordCount(), static_cast<int>(cases.size()));
    for (int k = 0; k < dates.recordCount(); ++k) {
        const QDate want = cases[static_cast<std::size_t>(k)].second;
        EXPECT_EQ(dates.valueAt(k, 0), want.isValid() ? QVariant(want) : QVariant()) << cases[std::size_t(k)].first;
    }
}

// There are two ways to look up a field: fieldIndex() answers -1 for a name that is not there,
// while fieldByName() and value() throw. The caller chooses whether a missing field is an ordinary
// answer or an error.
TEST_F(QueryTest, FindsFieldsWithoutRegardToCaseAndNamesAMissingOne)
{
    fuel.open();
    EXPECT_EQ(fuel.fieldIndex(u"trid"), 1);
    EXPECT_EQ(fuel.fieldIndex(u"Trid"), 1);
    EXPECT_EQ(fuel.fieldIndex(u"_PLACE"), 8);
    EXPECT_EQ(fuel.fieldIndex(u"comment"), -1);
    EXPECT_EQ(fuel.fieldByName(u"date1"), 4);
    try {
        fuel.fieldByName(u"isone");
        FAIL();
    } catch (const rulmo::Error& e) {
        // The message repeats the name as the caller wrote it.
        EXPECT_EQ(e.message(), QStringLiteral("Field not found : \"isone\""));
    }
    EXPECT_THROW(fuel.value(u"comment"), rulmo::Error);
    // The first index past the end in each case: the statement has ten fields, 0 to 9, and the
    // result five rows, 0 to 4.
    EXPECT_THROW(fuel.fieldInfo(10), rulmo::Error);
    EXPECT_THROW(fuel.valueAt(5, 0), rulmo::Error);
}

TEST_F(QueryTest, CursorMovesLikeTheDatasetsTheHelpersWereWrittenFor)
{
    fuel.open();
    // bof() and eof() are states apart from the row number. Right after opening the cursor is on
    // row 0 with bof() already true, and recordNumber() counts from 1 where currentRow() counts
    // from 0.
    EXPECT_TRUE(fuel.bof());
    EXPECT_FALSE(fuel.eof());
    EXPECT_EQ(fuel.currentRow(), 0);
    EXPECT_EQ(fuel.recordNumber(), 1);

    // A scan from the first row visits every row once and ends past the last.
    std::vector<qlonglong> seen;
    fuel.first();
    // The loop sees the last row because eof() does not turn true on reaching it, but on the
    // next() that finds nothing after it. With five rows that is the fifth call, and the current
    // row then stays at 4.
    while (!fuel.eof()) {
        seen.push_back(fuel.value(u"id").toLongLong());
        fuel.next();
    }
    EXPECT_EQ(seen, (std::vector<qlonglong> {1, 2, 3, 4, 5}));
    EXPECT_EQ(fuel.currentRow(), 4);
    EXPECT_FALSE(fuel.bof());

    // Stepping back from the end moves a whole row, from index 4 to 3, and clears eof().
    fuel.prior();
    EXPECT_FALSE(fuel.eof());
    EXPECT_EQ(fuel.recordNumber(), 4);
    fuel.first();
    EXPECT_TRUE(fuel.bof());
    fuel.prior();
    EXPECT_TRUE(fuel.bof());
    EXPECT_EQ(fuel.currentRow(), 0);
    fuel.next();
    EXPECT_FALSE(fuel.bof());
    EXPECT_EQ(fuel.currentRow(), 1);

    // last() sets eof() at once, unlike arriving at the same row through next(). A loop that runs
    // until eof() would therefore not visit a single row after it.
    fuel.last();
    EXPECT_TRUE(fuel.eof());
    EXPECT_FALSE(fuel.bof());
    EXPECT_EQ(fuel.recordNumber(), 5);
    fuel.moveTo(2);
    EXPECT_FALSE(fuel.eof());
    EXPECT_EQ(fuel.value(u"id"), QVariant(qlonglong(3)));
    // A row out of range is refused before anything moves: the cursor is still on row 2 after both
    // attempts.
    EXPECT_THROW(fuel.moveTo(5), rulmo::Error);
    EXPECT_THROW(fuel.moveTo(-1), rulmo::Error);
    EXPECT_EQ(fuel.currentRow(), 2);
}

TEST_F(QueryTest, AnEmptyResultIsAtBothEnds)
{
    // No rows come back from this table, but its five fields are still known, so an empty result
    // can be told apart from a closed query, which has none.
    Query run(base.connection, QStringLiteral("qryRun"));
    run.sql() << QStringLiteral("select * from run");
    run.open();
    EXPECT_TRUE(run.isEmpty());
    EXPECT_TRUE(run.bof());
    EXPECT_TRUE(run.eof());
    EXPECT_EQ(run.currentRow(), -1);
    EXPECT_EQ(run.recordNumber(), 0);
    EXPECT_EQ(run.recordCount(), 0);
    EXPECT_EQ(run.fieldCount(), 5);
    // With no current row, value() gives null instead of throwing.
    EXPECT_TRUE(run.value(0).isNull());
    // On an empty but open query the moves do nothing; on a closed one next() throws, as the test
    // of reopening shows.
    run.first();
    run.next();
    run.last();
    run.prior();
    EXPECT_TRUE(run.bof() && run.eof());
}

TEST_F(QueryTest, OpeningAgainReReadsTheRowsAndKeepsTheDisplaySettings)
{
    fuel.open();
    db::FieldDisplay display;
    display.title = QStringLiteral("Объем (л)");
    display.displayFormat = QStringLiteral("# ### ### ### ##0.00");
    fuel.setFieldDisplay(fuel.fieldByName(u"volume"), display);
    // Reset to the defaults first, or the id field would also get the title and format meant for
    // volume.
    display = {};
    display.visible = false;
    fuel.setFieldDisplay(fuel.fieldByName(u"id"), display);

    // Opening an open query reads nothing.
    base.connection.execute(QStringLiteral("delete from fuel where id = 2"));
    fuel.open();
    EXPECT_EQ(fuel.recordCount(), 5);

    fuel.close();
    EXPECT_FALSE(fuel.isActive());
    EXPECT_EQ(fuel.state(), QueryState::Inactive);
    EXPECT_EQ(fuel.recordCount(), 0);
    EXPECT_TRUE(fuel.isEmpty());
    EXPECT_EQ(fuel.fieldCount(), 0);
    EXPECT_THROW(fuel.next(), rulmo::Error);

    // date2 is not among the inserted columns, which is where the fill-up without a date comes
    // from.
    base.connection.execute(QStringLiteral("insert into fuel (id, trid, pid, date1) select '6', '3', '2', '20100101'"));
    fuel.open();
    // Both changes show up together, id 2 gone and id 6 added, so after a close the rows are read
    // anew. Row 3 is now id 5, which the date check below relies on.
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 3, 4, 5, 6}));
    EXPECT_EQ(fuel.valueAt(4, fuel.fieldByName(u"_place")), QVariant(QStringLiteral("Shell")));
    EXPECT_TRUE(fuel.valueAt(4, fuel.fieldByName(u"date2")).isNull()); // a fill-up without a date
    EXPECT_EQ(fuel.valueAt(3, fuel.fieldByName(u"date2")), QVariant(QDate(2008, 6, 15)));
    EXPECT_EQ(fuel.fieldInfo(fuel.fieldByName(u"volume")).display.title, QStringLiteral("Объем (л)"));
    EXPECT_EQ(
        fuel.fieldInfo(fuel.fieldByName(u"volume")).display.displayFormat, QStringLiteral("# ### ### ### ##0.00"));
    EXPECT_FALSE(fuel.fieldInfo(0).display.visible);
    EXPECT_TRUE(fuel.fieldInfo(1).display.visible);

    // Another statement with other fields starts from plain settings.
    fuel.close();
    // The second field is named volume, like the one that was given a title, yet it must come up
    // without it: the settings are not carried over by name into a statement with other fields.
    fuel.sql() = QStringList {QStringLiteral("select id, name as volume from place")};
    fuel.open();
    EXPECT_TRUE(fuel.fieldInfo(0).display.visible);
    EXPECT_TRUE(fuel.fieldInfo(1).display.title.isEmpty());
}

TEST_F(QueryTest, ExecSqlRunsAStatementForItsEffect)
{
    Query temp(base.connection, QStringLiteral("qryTemp"));
    // Two lines of text that together form one statement.
    temp.sql() << QStringLiteral("update fuel set rate = '1'") << QStringLiteral("where id = 3");
    temp.execSql();
    EXPECT_FALSE(temp.isActive());
    fuel.open();
    EXPECT_EQ(fuel.valueAt(2, fuel.fieldByName(u"rate")), QVariant(qlonglong(1)));

    Query broken(base.connection);
    // A failed open() has to leave the query as closed as before, with no half-prepared list of
    // fields.
    broken.sql() << QStringLiteral("select nothing from nowhere");
    EXPECT_THROW(broken.open(), rulmo::Error);
    EXPECT_FALSE(broken.isActive());
    EXPECT_EQ(broken.fieldCount(), 0);
}

TEST_F(QueryTest, FiltersTheBufferedRowsWithTheScreenConditions)
{
    // Filter and switch are both set before opening, so the first rows the test sees are already
    // filtered. "0=0" is what a screen sets when it wants every row.
    fuel.setFilter(QStringLiteral("0=0"));
    fuel.setFiltered(true);
    fuel.open();
    EXPECT_EQ(fuel.recordCount(), 5);

    struct Case
    {
        const char* filter;
        std::vector<qlonglong> ids;
    };
    // The expected ids follow from the vehicles and dates of the rows: ids 1 and 4 belong to
    // vehicle 12, ids 3 and 5 to vehicle 3, and id 2 has vehicle 0, which counts for all vehicles.
    // Ids 3 and 4 lie outside 2008, so the first case loses id 4 and keeps 1 and 2. The fifth case
    // has its bounds the wrong way round and must give nothing, not an error.
    const Case cases[] = {
        {"(date1 >= 20080101and date1 <= 20081231) and (TRID = 12 or TRID=0 )", {1, 2}},
        {"(date1 >= 20080101and date1 <= 20081231) and (TRID = 3 or TRID=0 )", {2, 5}},
        {"(date1 >= 20080101and date1 <= 20081231) and (0=0)", {1, 2, 5}},
        {"(TRID = 12 or TRID=0 )", {1, 2, 4}},
        {"(date1 >= 20090201and date1 <= 20090101) and (0=0)", {}},
        {"(0=0)", {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        // Each text is applied at once to the rows in the buffer, with no close and open between
        // the cases.
        fuel.setFilter(QString::fromLatin1(c.filter));
        EXPECT_EQ(fuel.filter(), QString::fromLatin1(c.filter));
        EXPECT_EQ(ids(), c.ids) << c.filter;
        EXPECT_EQ(fuel.isEmpty(), c.ids.empty());
        if (c.ids.empty()) {
            EXPECT_EQ(fuel.currentRow(), -1);
        }
        if (!c.ids.empty()) {
            // Needed because a new filter keeps the current row if it still passes, so the cursor
            // need not be on the first of the expected ids.
            fuel.first();
            EXPECT_EQ(fuel.value(u"id"), QVariant(c.ids.front())) << c.filter;
        }
    }

    // Filtering off shows every row; on again applies the text it has.
    fuel.setFilter(QStringLiteral("(TRID = 3 or TRID=0 )"));
    fuel.setFiltered(false);
    EXPECT_EQ(fuel.recordCount(), 5);
    fuel.setFiltered(true);
    EXPECT_EQ(ids(), (std::vector<qlonglong> {2, 3, 5}));

    // A filter set on a closed query applies when it opens, and on every re-read.
    fuel.close();
    fuel.setFilter(QStringLiteral("(TRID = 12 or TRID=0 )"));
    fuel.open();
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 2, 4}));
    // Vehicle 0 lets id 5 through the filter that is already set, but only once the rows are read
    // again.
    base.connection.execute(QStringLiteral("update fuel set trid = '0' where id = 5"));
    fuel.close();
    fuel.open();
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 2, 4, 5}));
}

TEST_F(QueryTest, KeepsTheCurrentRowWhenItStillPassesANewFilter)
{
    fuel.setFiltered(true);
    fuel.open();
    fuel.moveTo(4); // id 5, vehicle 3
    fuel.setFilter(QStringLiteral("(TRID = 3 or TRID=0 )"));
    EXPECT_EQ(fuel.value(u"id"), QVariant(qlonglong(5)));
    // The same record under a new number: ids 2, 3 and 5 pass, so id 5 moves from row 4 to row 2.
    EXPECT_EQ(fuel.currentRow(), 2);
    // Now ids 1, 2 and 4 pass and id 5 does not, so the cursor falls back to the first row.
    fuel.setFilter(QStringLiteral("(TRID = 12 or TRID=0 )"));
    EXPECT_EQ(fuel.currentRow(), 0);
    EXPECT_TRUE(fuel.bof());
}

TEST_F(QueryTest, RefusesAFilterThatDoesNotParseAndKeepsTheOldOne)
{
    fuel.setFiltered(true);
    fuel.open();
    fuel.setFilter(QStringLiteral("(TRID = 3 or TRID=0 )"));
    struct Case
    {
        const char* text;
        const char* message;
    };
    // One text for each kind of refusal: a form that cannot be parsed, a field the query does not
    // have, and kinds that cannot be compared. The message starts with the name of the query, so
    // the user can tell which one it came from. For a comparison the position is that of the
    // operator, the eighth character in "_place = 3".
    const Case cases[] = {
        {"(TRID = 3 or TRID=0 ", "qryFuel: Filter \"(TRID = 3 or TRID=0 \": \")\" expected at the end."},
        {"(TRID = 3 or VEHICLE=0 )",
            "qryFuel: Filter \"(TRID = 3 or VEHICLE=0 )\": unknown field \"VEHICLE\" at position 14."},
        {"_place = 3",
            "qryFuel: Filter \"_place = 3\": cannot compare text field \"_place\" with the number 3 at "
            "position 8."},
    };
    for (const Case& c : cases) {
        try {
            fuel.setFilter(QString::fromLatin1(c.text));
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const rulmo::Error& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
        // A refused text must change nothing: both the stored filter and the visible rows are
        // those from before the call.
        EXPECT_EQ(fuel.filter(), QStringLiteral("(TRID = 3 or TRID=0 )"));
        EXPECT_EQ(ids(), (std::vector<qlonglong> {2, 3, 5}));
    }

    // A closed query checks the text as far as it can without fields; the names are checked when it opens.
    fuel.close();
    EXPECT_THROW(fuel.setFilter(QStringLiteral("TRID = = 3")), rulmo::Error);
    // This is well formed, so it is accepted although no such field exists; without an open result
    // there is nothing to check the name against. The error comes from open(), which leaves the
    // query closed, and a corrected filter is enough to open it.
    fuel.setFilter(QStringLiteral("VEHICLE = 3"));
    EXPECT_THROW(fuel.open(), rulmo::Error);
    EXPECT_FALSE(fuel.isActive());
    fuel.setFilter(QStringLiteral("trid = 3"));
    fuel.open();
    EXPECT_EQ(ids(), (std::vector<qlonglong> {3, 5}));
}

TEST_F(QueryTest, SameFilterTextAgainChangesNothing)
{
    fuel.setFiltered(true);
    fuel.open();
    fuel.setFilter(QStringLiteral("(TRID = 3 or TRID=0 )"));
    RecordingListener listener;
    fuel.addListener(&listener);
    int cancels = 0;
    fuel.onAfterCancel = [&](Query&) { ++cancels; };
    fuel.edit();
    // Drops the events that edit() sent, so that anything found later comes from the calls under
    // test.
    listener.take();

    // Setting a different text would first settle the pending edit. That the query is still in
    // Edit, with no cancel and no event, shows that an equal text is recognised before any of that
    // starts.
    fuel.setFilter(QStringLiteral("(TRID = 3 or TRID=0 )"));
    EXPECT_EQ(fuel.state(), QueryState::Edit);
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(listener.events.empty());
    fuel.setFiltered(true);
    EXPECT_TRUE(listener.events.empty());
    // The listener is a local variable and the query belongs to the fixture, so the query outlives
    // it and must not keep its address.
    fuel.removeListener(&listener);
}

TEST_F(QueryTest, ANewFilterSettlesAPendingEditFirst)
{
    fuel.setFiltered(true);
    fuel.setFilter(QStringLiteral("0=0"));
    fuel.open();
    std::vector<std::string> events;
    // The handler gets the query itself and reads the id from it, so the event tells which row was
    // being posted.
    fuel.onBeforePost = [&](Query& q) { events.push_back("post " + q.value(u"id").toString().toStdString()); };
    fuel.onAfterCancel = [&](Query&) { events.push_back("cancel"); };

    // An edit that changed nothing is cancelled.
    fuel.edit();
    fuel.setFilter(QStringLiteral("(TRID = 12 or TRID=0 )"));
    EXPECT_EQ(events, (std::vector<std::string> {"cancel"}));
    EXPECT_EQ(fuel.state(), QueryState::Browse);

    // A changed row is posted before the new text applies: moving the fill-up to vehicle 3
    // and then filtering by vehicle 3 shows it.
    events.clear();
    fuel.first(); // id 1
    fuel.edit();
    // Id 1 was with vehicle 12. If the filter were applied before the post, it would still be
    // judged by its old vehicle and be missing from the ids below.
    fuel.setValue(u"trid", 3);
    fuel.setFilter(QStringLiteral("(TRID = 3 or TRID=0 )"));
    EXPECT_EQ(events, (std::vector<std::string> {"post 1"}));
    EXPECT_EQ(fuel.state(), QueryState::Browse);
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 2, 3, 5}));

    // A post that a record event abandons leaves the edit and the old filter in place.
    fuel.onBeforePost = [](Query&) { throw db::Abort {}; };
    fuel.edit();
    fuel.setValue(u"rate", 1);
    fuel.setFilter(QStringLiteral("0=0"));
    EXPECT_EQ(fuel.state(), QueryState::Edit);
    EXPECT_EQ(fuel.filter(), QStringLiteral("(TRID = 3 or TRID=0 )"));

    // A post that fails stops the filter with the error.
    fuel.onBeforePost = [](Query&) { throw rulmo::DataSourceError(QStringLiteral("disk full")); };
    EXPECT_THROW(fuel.setFilter(QStringLiteral("0=0")), rulmo::DataSourceError);
    EXPECT_EQ(fuel.state(), QueryState::Edit);
    EXPECT_EQ(fuel.filter(), QStringLiteral("(TRID = 3 or TRID=0 )"));
}

TEST_F(QueryTest, NotifiesOpenCloseAndFilterAsResets)
{
    RecordingListener listener;
    fuel.addListener(&listener);
    // Switching the filter on while the query is closed sends nothing, as the list after open()
    // shows.
    fuel.setFiltered(true);
    fuel.open();
    // The order is part of what listeners rely on: first the reset, then the state, and the cursor
    // last, so the rows are in place when they hear of a current one.
    EXPECT_EQ(listener.take(), (std::vector<std::string> {"reset", "state browse", "cursor -1->0"}));

    fuel.moveTo(3);
    fuel.next();
    fuel.next(); // past the end: the cursor stays
    fuel.first();
    EXPECT_EQ(listener.take(), (std::vector<std::string> {"cursor 0->3", "cursor 3->4", "cursor 4->0"}));

    // A reset takes the cursor to -1, so the move that follows starts from there and not from the
    // row that was current before.
    fuel.setFilter(QStringLiteral("trid = 3"));
    EXPECT_EQ(listener.take(), (std::vector<std::string> {"reset", "cursor -1->0"}));

    fuel.setFieldDisplay(2, {});
    EXPECT_EQ(listener.take(), (std::vector<std::string> {"display 2"}));

    // No row has vehicle 99, so the cursor stays at -1 after the reset and there is no move to
    // report.
    fuel.setFilter(QStringLiteral("trid = 99"));
    EXPECT_EQ(listener.take(), (std::vector<std::string> {"reset"}));

    fuel.close();
    // Again no cursor event, since the empty filter had already left it at -1.
    EXPECT_EQ(listener.take(), (std::vector<std::string> {"reset", "state inactive"}));
    fuel.removeListener(&listener);
    fuel.open();
    EXPECT_TRUE(listener.events.empty());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Set before any test runs, so each default QLocale is Russian, with a comma as the decimal
    // sign. Numbers such as 40.5 have to come out of the base unharmed by that.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    return RUN_ALL_TESTS();
}
