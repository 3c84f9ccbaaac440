// The screen queries over a base of dBase files: columns in order, their spellings and kinds,
// the joined display names, the order of rows.

#include "connection_base.h"

#include "store/screen_queries.h"
#include "system/error.h"

#include <QCoreApplication>

namespace {

using conntest::namesOf;
using conntest::rowsOf;
using db::ValueKind;

QString lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n'));
}

// The screen queries as the program has them.
const QStringList kFuelQuery = store::FuelQueryText();
const QStringList kRunQuery = store::RunQueryText();
const QString kPayQuery = lines(store::PayQueryText());
const QStringList kPlaceQuery = store::PlaceQueryText();
const QStringList kWorkQuery = store::WorkQueryText();

class Screens : public testing::Test
{
protected:
    void SetUp() override { connection.openFolder(base.folder()); }
    conntest::Base base;
    db::Connection connection;
};

std::vector<ValueKind> kindsOf(const db::ResultSet& rs)
{
    std::vector<ValueKind> kinds;
    for (int c = 0; c < rs.columnCount(); ++c)
        kinds.push_back(rs.columnKind(c));
    return kinds;
}

TEST_F(Screens, FuelQueryJoinsPlaceAndVehicleOnceEach)
{
    db::ResultSet rs = connection.query(lines(kFuelQuery));
    EXPECT_EQ(namesOf(rs),
        QStringList({"ID", "TRID", "PID", "DATE2", "DATE1", "VOLUME", "SUM1", "RATE", "_place", "_trans"}));
    EXPECT_EQ(kindsOf(rs),
        std::vector<ValueKind>(
            {ValueKind::Integer, ValueKind::Integer, ValueKind::Integer, ValueKind::Date, ValueKind::Integer,
                ValueKind::Number, ValueKind::Number, ValueKind::Integer, ValueKind::Text, ValueKind::Text}));
    const std::vector<QStringList> expected = {
        {"1", "12", "1", "2008-01-10", "20080110", "40.5", "1000.25", "4", "Лукойл", "Лада"},
        {"2", "0", "0", "2008-12-31", "20081231", "10.0", "250.0", "5", "<Не указано>",
            "<Все>"}, // 0: the reserved rows
        {"3", "3", "", "2007-12-31", "20071231", "20.0", "500.0", "3", "", "Нива"}, // NULL place: empty
        {"4", "12", "7", "2009-01-01", "20090101", "30.0", "700.0", "", "", "Лада"}, // no place 7: empty
        {"5", "3", "1", "2008-06-15", "20080615", "35.0", "900.0", "2", "Лукойл", "Нива"},
        {"6", "99", "2", "2008-03-01", "20080301", "5.5", "110.0", "1", "Shell", ""}, // no vehicle 99
    };
    EXPECT_EQ(rowsOf(rs), expected);
}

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
    ASSERT_TRUE(rs.next());
    EXPECT_TRUE(rs.isNull(2));
    EXPECT_FALSE(rs.value(2).isValid());
    EXPECT_TRUE(rs.isNull(8));
}

TEST_F(Screens, RunQueryKeepsTheStatementsLowerCaseNames)
{
    db::ResultSet rs = connection.query(lines(kRunQuery));
    EXPECT_EQ(namesOf(rs), QStringList({"id", "trid", "date1", "date2", "value", "_trans"}));
    const std::vector<QStringList> rows = rowsOf(rs);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], QStringList({"1", "3", "20070601", "2007-06-01", "1000.0", "Нива"}));
    EXPECT_EQ(rows[7], QStringList({"8", "12", "20090201", "2009-02-01", "30000.0", "Лада"}));
}

TEST_F(Screens, PayQueryGivesEveryColumnOfTheFileThenTheFourNames)
{
    db::ResultSet rs = connection.query(kPayQuery);
    EXPECT_EQ(namesOf(rs),
        QStringList({"ID", "DATE2", "DATE1", "NAME", "COUNT1", "MID", "VALUE1", "PID", "WID", "TRID", "ISONE",
            "COMMENT", "_metric", "_trans", "_work", "_place"}));
    EXPECT_EQ(rs.columnKind(10), ValueKind::Logical);
    EXPECT_EQ(rs.columnKind(11), ValueKind::Text);
    const std::vector<QStringList> rows = rowsOf(rs);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0],
        QStringList({"1", "2007-03-15", "20070315", "Покупка", "1.0", "1", "100000.0", "1", "0", "3", "1", "первая",
            "шт", "Нива", "<Не указана>", "Лукойл"}));
    EXPECT_EQ(rows[2].mid(10), QStringList({"", "", "шт", "Нива", "Замена масла", ""})); // NULL place
    EXPECT_EQ(rows[4].mid(12), QStringList({"шт", "Лада", "Ремень", ""})); // place 7 missing
}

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
    EXPECT_EQ(namesOf(rs), QStringList({"id", "name", "comment", "ptid", "_ptype"}));
    const std::vector<QStringList> expected = {
        {"0", "<Не указано>", "", "0", "<Не указан>"},
        {"2", "Shell", "", "", ""},
        {"1", "Лукойл", "у дома", "1", "АЗС"},
    };
    EXPECT_EQ(rowsOf(rs), expected);
}

TEST_F(Screens, WorkQuery)
{
    db::ResultSet rs = connection.query(lines(kWorkQuery));
    EXPECT_EQ(namesOf(rs), QStringList({"ID", "NAME", "RUN", "PERIOD", "COMMENT", "WTID", "TRID", "_wtype", "_trans"}));
    const std::vector<QStringList> expected = {
        {"0", "<Не указана>", "0", "0.0", "", "0", "0", "<Не указан>", "<Все>"},
        {"1", "Замена масла", "10000", "1.0", "", "1", "3", "ТО", "Нива"},
        {"2", "Ремень", "60000", "4.0", "", "", "77", "", ""},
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
    const Case cases[] = {
        {"ptype", {"ID", "NAME"}, {{"0", "<Не указан>"}, {"1", "АЗС"}}},
        {"trans", {"ID", "NAME"}, {{"0", "<Все>"}, {"12", "Лада"}, {"3", "Нива"}}},
        {"wtype", {"ID", "NAME", "COMMENT"}, {{"0", "<Не указан>", ""}, {"1", "ТО", "плановое"}}},
        {"metric", {"ID", "NAME"}, {{"3", "кг"}, {"5", "комплект"}, {"2", "л"}, {"4", "м"}, {"1", "шт"}}},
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
    EXPECT_EQ(zero.columnKind(0), ValueKind::Integer);
    EXPECT_FALSE(zero.next());

    struct Count
    {
        const char* sql;
        std::int64_t count;
    };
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
    EXPECT_EQ(namesOf(rs), QStringList({"Id", "date1"}));
    EXPECT_EQ(rowsOf(rs), std::vector<QStringList>({{"5", "20080615"}}));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
