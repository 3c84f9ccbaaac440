// The screen queries over a base of dBase files: columns in order, their spellings and kinds,
// the joined display names, the order of rows.

#include "connection_base.h"

#include "store/screen_queries.h"
#include "system/error.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

using conntest::namesOf;
using conntest::rowsOf;
using db::ValueKind;

// The line break put between the parts keeps the last word of one line apart from the first of the
// next, and ends a "--" comment where its line ends.
QString lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n'));
}

// The screen queries as the program has them.
const QStringList kFuelQuery = store::FuelQueryText();
// These constants are built during static initialization, as a rule before main has made the
// QCoreApplication, so the functions behind them have to work without one.
const QStringList kRunQuery = store::RunQueryText();
// Joined here already, so the tests pass it to query() as it is; the other statements stay lists
// and go through lines() where they are used.
const QString kPayQuery = lines(store::PayQueryText());
const QStringList kPlaceQuery = store::PlaceQueryText();
const QStringList kWorkQuery = store::WorkQueryText();

// GoogleTest makes a new fixture object for each test, so a test starts with its own base and a
// newly opened connection.
class Screens : public testing::Test
{
protected:
    void SetUp() override { connection.openFolder(base.folder()); }
    // Declared before the connection and therefore destroyed after it: the connection is gone by
    // the time the base it has opened is torn down.
    conntest::Base base;
    db::Connection connection;
};

// Asks the result for its columns and takes no step through the rows, so the same result can still
// be read from its first row afterwards.
std::vector<ValueKind> kindsOf(const db::ResultSet& rs)
{
    std::vector<ValueKind> kinds;
    for (int c = 0; c < rs.columnCount(); ++c)
        kinds.push_back(rs.columnKind(c));
    return kinds;
}

// The six records cover the outcomes of the two joins: a match, the reserved row 0, a NULL key and
// a key with no row behind it. A failed join must leave the record in the result with an empty
// name, not drop it.
TEST_F(Screens, FuelQueryJoinsPlaceAndVehicleOnceEach)
{
    db::ResultSet rs = connection.query(lines(kFuelQuery));
    EXPECT_EQ(namesOf(rs),
        QStringList({u"ID"_s, u"TRID"_s, u"PID"_s, u"DATE2"_s, u"DATE1"_s, u"VOLUME"_s, u"SUM1"_s, u"RATE"_s,
            u"_place"_s, u"_trans"_s}));
    // DATE2 and DATE1 hold the same day in two kinds: 2008-01-10 as a date and 20080110 as a whole
    // number.
    EXPECT_EQ(kindsOf(rs),
        std::vector<ValueKind>(
            {ValueKind::Integer, ValueKind::Integer, ValueKind::Integer, ValueKind::Date, ValueKind::Integer,
                ValueKind::Number, ValueKind::Number, ValueKind::Integer, ValueKind::Text, ValueKind::Text}));
    const std::vector<QStringList> expected = {
        {u"1"_s, u"12"_s, u"1"_s, u"2008-01-10"_s, u"20080110"_s, u"40.5"_s, u"1000.25"_s, u"4"_s, u"Лукойл"_s,
            u"Лада"_s},
        {u"2"_s, u"0"_s, u"0"_s, u"2008-12-31"_s, u"20081231"_s, u"10.0"_s, u"250.0"_s, u"5"_s, u"<Не указано>"_s,
            u"<Все>"_s}, // 0: the reserved rows
        {u"3"_s, u"3"_s, u""_s, u"2007-12-31"_s, u"20071231"_s, u"20.0"_s, u"500.0"_s, u"3"_s, u""_s,
            u"Нива"_s}, // NULL place: empty
        {u"4"_s, u"12"_s, u"7"_s, u"2009-01-01"_s, u"20090101"_s, u"30.0"_s, u"700.0"_s, u""_s, u""_s,
            u"Лада"_s}, // no place 7: empty
        {u"5"_s, u"3"_s, u"1"_s, u"2008-06-15"_s, u"20080615"_s, u"35.0"_s, u"900.0"_s, u"2"_s, u"Лукойл"_s, u"Нива"_s},
        {u"6"_s, u"99"_s, u"2"_s, u"2008-03-01"_s, u"20080301"_s, u"5.5"_s, u"110.0"_s, u"1"_s, u"Shell"_s,
            u""_s}, // no vehicle 99
    };
    EXPECT_EQ(rowsOf(rs), expected);
}

// Reads values by type, which the comparison of row texts can't do: there a NULL and an empty text
// both come out as an empty string.
TEST_F(Screens, FuelQueryGivesTypedValues)
{
    db::ResultSet rs = connection.query(lines(kFuelQuery));
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.value(0), QVariant::fromValue<qlonglong>(1));
    EXPECT_EQ(rs.value(3), QVariant(QDate(2008, 1, 10)));
    EXPECT_EQ(rs.date(3), QDate(2008, 1, 10));
    EXPECT_EQ(rs.value(5), QVariant(40.5));
    EXPECT_EQ(rs.value(8), QVariant(QStringLiteral("Лукойл")));
    ASSERT_TRUE(rs.next());
    // The second step in a row passes record 2 and lands on record 3, whose PID is NULL. Its value
    // must be an invalid QVariant rather than 0, since 0 is the key of a reserved place, and the
    // joined name must be NULL too.
    ASSERT_TRUE(rs.next());
    EXPECT_TRUE(rs.isNull(2));
    EXPECT_FALSE(rs.value(2).isValid());
    EXPECT_TRUE(rs.isNull(8));
}

TEST_F(Screens, RunQueryKeepsTheStatementsLowerCaseNames)
{
    db::ResultSet rs = connection.query(lines(kRunQuery));
    EXPECT_EQ(namesOf(rs), QStringList({u"id"_s, u"trid"_s, u"date1"_s, u"date2"_s, u"value"_s, u"_trans"_s}));
    const std::vector<QStringList> rows = rowsOf(rs);
    // Stops the test on a wrong count, because rows[0] and rows[7] below would otherwise index
    // outside the vector.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], QStringList({u"1"_s, u"3"_s, u"20070601"_s, u"2007-06-01"_s, u"1000.0"_s, u"Нива"_s}));
    EXPECT_EQ(rows[7], QStringList({u"8"_s, u"12"_s, u"20090201"_s, u"2009-02-01"_s, u"30000.0"_s, u"Лада"_s}));
}

TEST_F(Screens, PayQueryGivesEveryColumnOfTheFileThenTheFourNames)
{
    db::ResultSet rs = connection.query(kPayQuery);
    EXPECT_EQ(namesOf(rs),
        QStringList({u"ID"_s, u"DATE2"_s, u"DATE1"_s, u"NAME"_s, u"COUNT1"_s, u"MID"_s, u"VALUE1"_s, u"PID"_s, u"WID"_s,
            u"TRID"_s, u"ISONE"_s, u"COMMENT"_s, u"_metric"_s, u"_trans"_s, u"_work"_s, u"_place"_s}));
    // Columns count from 0, so 10 is ISONE and 11 is COMMENT, the last two before the four joined
    // names.
    EXPECT_EQ(rs.columnKind(10), ValueKind::Logical);
    EXPECT_EQ(rs.columnKind(11), ValueKind::Text);
    const std::vector<QStringList> rows = rowsOf(rs);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0],
        QStringList({u"1"_s, u"2007-03-15"_s, u"20070315"_s, u"Покупка"_s, u"1.0"_s, u"1"_s, u"100000.0"_s, u"1"_s,
            u"0"_s, u"3"_s, u"1"_s, u"первая"_s, u"шт"_s, u"Нива"_s, u"<Не указана>"_s, u"Лукойл"_s}));
    // mid(10) keeps ISONE, COMMENT and the four names; mid(12) on the next row keeps just the
    // names.
    EXPECT_EQ(rows[2].mid(10), QStringList({u""_s, u""_s, u"шт"_s, u"Нива"_s, u"Замена масла"_s, u""_s})); // NULL place
    EXPECT_EQ(rows[4].mid(12), QStringList({u"шт"_s, u"Лада"_s, u"Ремень"_s, u""_s})); // place 7 missing
}

// The first three records hold the three states of a logical field: true, false and NULL. NULL
// must stay an invalid value and not turn into false.
TEST_F(Screens, PayQueryLogicalValues)
{
    db::ResultSet rs = connection.query(kPayQuery);
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.value(10), QVariant(true));
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.value(10), QVariant(false));
    ASSERT_TRUE(rs.next());
    EXPECT_FALSE(rs.value(10).isValid());
}

TEST_F(Screens, PlaceQuerySortedByName)
{
    db::ResultSet rs = connection.query(lines(kPlaceQuery));
    EXPECT_EQ(namesOf(rs), QStringList({u"id"_s, u"name"_s, u"comment"_s, u"ptid"_s, u"_ptype"_s}));
    // The order follows character codes: "<" comes before Latin "S", and that before Cyrillic "Л".
    // So the reserved row leads, and place 2 stands before place 1.
    const std::vector<QStringList> expected = {
        {u"0"_s, u"<Не указано>"_s, u""_s, u"0"_s, u"<Не указан>"_s},
        {u"2"_s, u"Shell"_s, u""_s, u""_s, u""_s},
        {u"1"_s, u"Лукойл"_s, u"у дома"_s, u"1"_s, u"АЗС"_s},
    };
    EXPECT_EQ(rowsOf(rs), expected);
}

TEST_F(Screens, WorkQuery)
{
    db::ResultSet rs = connection.query(lines(kWorkQuery));
    EXPECT_EQ(namesOf(rs),
        QStringList(
            {u"ID"_s, u"NAME"_s, u"RUN"_s, u"PERIOD"_s, u"COMMENT"_s, u"WTID"_s, u"TRID"_s, u"_wtype"_s, u"_trans"_s}));
    // Work 2 misses both joins in different ways, WTID being NULL and TRID 77 naming no vehicle,
    // and still has to appear.
    const std::vector<QStringList> expected = {
        {u"0"_s, u"<Не указана>"_s, u"0"_s, u"0.0"_s, u""_s, u"0"_s, u"0"_s, u"<Не указан>"_s, u"<Все>"_s},
        {u"1"_s, u"Замена масла"_s, u"10000"_s, u"1.0"_s, u""_s, u"1"_s, u"3"_s, u"ТО"_s, u"Нива"_s},
        {u"2"_s, u"Ремень"_s, u"60000"_s, u"4.0"_s, u""_s, u""_s, u"77"_s, u""_s, u""_s},
    };
    EXPECT_EQ(rowsOf(rs), expected);
}

TEST_F(Screens, ReferenceTablesSortedByName)
{
    struct Case
    {
        const char* table;
        QStringList names;
        std::vector<QStringList> rows;
    };
    // The ids are out of sequence on purpose of the sort: the units come as 3, 5, 2, 4, 1, with
    // "кг" before "комплект" because "г" precedes "о". Rows in id order would fail.
    const Case cases[] = {
        {"ptype", {u"ID"_s, u"NAME"_s}, {{u"0"_s, u"<Не указан>"_s}, {u"1"_s, u"АЗС"_s}}},
        {"trans", {u"ID"_s, u"NAME"_s}, {{u"0"_s, u"<Все>"_s}, {u"12"_s, u"Лада"_s}, {u"3"_s, u"Нива"_s}}},
        {"wtype", {u"ID"_s, u"NAME"_s, u"COMMENT"_s},
            {{u"0"_s, u"<Не указан>"_s, u""_s}, {u"1"_s, u"ТО"_s, u"плановое"_s}}},
        {"metric", {u"ID"_s, u"NAME"_s},
            {{u"3"_s, u"кг"_s}, {u"5"_s, u"комплект"_s}, {u"2"_s, u"л"_s}, {u"4"_s, u"м"_s}, {u"1"_s, u"шт"_s}}},
    };
    for (const Case& c : cases) {
        db::ResultSet rs = connection.query(
            QStringLiteral("select * from ") + QLatin1String(c.table) + QStringLiteral("\norder by name"));
        EXPECT_EQ(namesOf(rs), c.names) << c.table;
        EXPECT_EQ(rowsOf(rs), c.rows) << c.table;
    }
}

TEST_F(Screens, ScratchQueryAndCounts)
{
    db::ResultSet zero = connection.query(QStringLiteral("select 0"));
    ASSERT_TRUE(zero.next());
    EXPECT_EQ(zero.integer(0), 0);
    // Asked after next(): a bare expression has no declared type, so its kind comes from the value
    // in the row.
    EXPECT_EQ(zero.columnKind(0), ValueKind::Integer);
    EXPECT_FALSE(zero.next());

    struct Count
    {
        const char* sql;
        std::int64_t count;
    };
    // The fuel records with place 1 are 1 and 5, hence 2. The last case matches nothing, yet
    // count(*) still gives one row, holding 0, so next() succeeds there as well.
    const Count counts[] = {
        {"select count(*) from pay where pid = 1", 2},
        {"select count(*) from fuel where pid = 1", 2},
        {"select count(*) from place where ptid = 1", 1},
        {"select count(*) from pay where wid = 1", 2},
        {"select count(*) from work where wtid = 1", 1},
        {"select count(*) from pay where mid = 2", 1},
        {"select count(*) from pay where mid = 5", 0},
    };
    for (const Count& c : counts) {
        db::ResultSet rs = connection.query(QString::fromLatin1(c.sql));
        ASSERT_TRUE(rs.next()) << c.sql;
        EXPECT_EQ(rs.integer(0), c.count) << c.sql;
        EXPECT_EQ(rs.columnKind(0), ValueKind::Integer);
    }
}

TEST_F(Screens, TableNamesIgnoreCase)
{
    db::ResultSet rs = connection.query(QStringLiteral("SELECT Fuel.Id, FUEL.date1 FROM FUEL WHERE fuel.ID = 5"));
    // Names come back as the statement spells them, without the table: "Id" and "date1", though
    // the file has ID and DATE1.
    EXPECT_EQ(namesOf(rs), QStringList({u"Id"_s, u"date1"_s}));
    EXPECT_EQ(rowsOf(rs), std::vector<QStringList>({{u"5"_s, u"20080615"_s}}));
}

// A screen's statement with a condition on its vehicle, handed to the tables: the statement's own
// columns, names and kinds, and of its rows in their order those the condition holds for.
TEST_F(Screens, AConditionAroundAScreenStatementKeepsItsColumnsAndOrder)
{
    for (const QString& sql : {lines(kFuelQuery), lines(kRunQuery), kPayQuery, lines(kWorkQuery)}) {
        SCOPED_TRACE(sql.toStdString());
        db::ResultSet plain = connection.query(sql);
        const QStringList names = namesOf(plain);
        const std::vector<ValueKind> kinds = kindsOf(plain);
        // -1 means not found yet, and the loop stops at the first match. Case is ignored because
        // the run statement names the column "trid" and the others "TRID".
        qsizetype trid = -1;
        for (qsizetype c = 0; c < names.size() && trid < 0; ++c)
            if (names[c].compare(u"trid"_s, Qt::CaseInsensitive) == 0)
                trid = c;
        ASSERT_GE(trid, 0);
        // The expected rows are picked from the plain result by text. In the fuel statement
        // records 2, 3 and 5 stay (vehicles 0, 3 and 3), while vehicles 12 and 99 drop out.
        std::vector<QStringList> expected;
        for (const QStringList& row : rowsOf(plain))
            if (row[trid] == u"3"_s || row[trid] == u"0"_s)
                expected.push_back(row);
        // With nothing expected, a condition that wrongly rejected all rows would pass unnoticed.
        ASSERT_FALSE(expected.empty());

        std::optional<db::ResultSet> narrowed = connection.queryWhere(sql, u"(`TRID` = (3)) OR (`TRID` = (0))"_s);
        ASSERT_TRUE(narrowed.has_value());
        EXPECT_EQ(namesOf(*narrowed), names);
        EXPECT_EQ(kindsOf(*narrowed), kinds);
        EXPECT_EQ(rowsOf(*narrowed), expected);
    }
}

// Tells two outcomes apart: a statement that can't be wrapped gives an empty optional, and one
// that is wrong in itself throws. The condition "1" holds for any row, so it can't be the cause of
// either.
TEST_F(Screens, AStatementThatDoesNotTakeAConditionAroundItGivesNothing)
{
    // A column without a declared type would take the kind of the whole result's first row.
    EXPECT_FALSE(connection.queryWhere(u"SELECT id, id + 1 AS next FROM fuel"_s, u"1"_s).has_value());
    // A semicolon ends the statement before the condition.
    EXPECT_FALSE(connection.queryWhere(u"SELECT id FROM fuel;"_s, u"1"_s).has_value());
    // A comment at the end still leaves the condition to read.
    std::optional<db::ResultSet> commented
        = connection.queryWhere(u"SELECT fuel.id FROM fuel -- every fill-up"_s, u"`id` >= 5"_s);
    // Must hold before the optional is dereferenced below. Of the fuel ids 1 to 6 the condition
    // leaves 5 and 6.
    ASSERT_TRUE(commented.has_value());
    EXPECT_EQ(rowsOf(*commented), std::vector<QStringList>({{u"5"_s}, {u"6"_s}}));
    // An error of the statement itself is the statement's.
    EXPECT_THROW(connection.queryWhere(u"SELECT nothing FROM fuel"_s, u"1"_s), rulmo::DataSourceError);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt keeps references to argc and argv, so the application object lives in main until the
    // tests have run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Gives a nonzero exit code when a test fails, which is how a test runner learns of it.
    return RUN_ALL_TESTS();
}
