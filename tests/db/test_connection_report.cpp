// The summary report's and the charts' statements, as the report pastes them together, give
// their sums over the files.

#include "connection_base.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

using Cell = std::variant<std::monostate, double, const char*>; // NULL, a number, a text

// One statement with the rows it must give, in order. An empty rows list means the statement must
// give no row at all, which differs from one row holding NULL.
struct ReportCase
{
    const char* name;
    // Used only to label failures: sql already has the condition pasted in.
    QString vehicle;
    QString sql;
    std::vector<std::vector<Cell>> rows;
};

// True for every record, so the statements can paste a condition after "and" or "where" without a
// separate form for all vehicles.
const QString kAll = QStringLiteral("(0=0)");
// The outer parentheses matter: "and" binds tighter than "or", so without them the TRID=0 half
// would escape the date limits pasted before it. Rows with trid 0 count for this vehicle too.
const QString kCar3 = QStringLiteral("(TRID = 3 or TRID=0 )");
// Dates are pasted as bare eight-digit numbers and compared with the integer column date1. With
// year, month and day in that order, the order of the numbers is the order of the days.
const QString B = QStringLiteral("20080101");
const QString E = QStringLiteral("20081231");
const QString F = QStringLiteral("20070315");

// Puts a line break between pieces and none at the end, so pieces joined this way need no blank at
// their edges, unlike those joined with +.
QString lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n'));
}

// The texts as the report builds them: fixed fragments and values joined without blanks between.
QString s1(const QString& v)
{
    // The highest value of each trid before the period, then their sum. Nothing separates the
    // condition from "group by", giving "(0=0)group by trid": the closing parenthesis alone must
    // end the condition.
    return u"select  sum (value1) as value2 from  (select  trid,  max(value) as value1 from run where date1 < "_s + B
        + u" and  "_s + v + u"group by trid)"_s;
}
QString s2(const QString& v)
{
    // Like s1 but up to and including the last day. For all vehicles the highest values are 15000
    // and 21500, hence 36500.
    return u"select  sum (value1) as value2 from  (select  trid,  max(value) as value1 from run where date1 <= "_s + E
        + u" and  "_s + v + u" group by trid)"_s;
}
QString s3(const QString& v)
{
    return u"select top 1 date1, name from pay where "_s + v + u" order by date1"_s;
}
QString s4(const QString& v, const QString& f)
{
    // Looks at a single day. When no record has that day the inner query gives no groups, and the
    // outer sum over nothing still gives one row, holding NULL.
    return u"select  sum (value1) as value2 from  (select  trid,  min(value) as value1 from run where date1 = "_s + f
        + u" and  "_s + v + u"  group by trid)"_s;
}
QString s5(const QString& v)
{
    return u"SELECT sum(value1) as summa FROM pay where "_s + v;
}
QString s6(const QString& v)
{
    // The date runs straight into the next word, "20080101and date1", so the number must end where
    // the letters begin.
    return u"SELECT sum(value1) as summa FROM pay WHERE date1 >= "_s + B + u"and date1 <= "_s + E + u" and "_s + v;
}
QString s7(const QString& v)
{
    return u"SELECT sum(sum1) as summa, sum(volume) as summa1 FROM fuel where "_s + v;
}
QString s8(const QString& v)
{
    return u"SELECT sum(sum1) as summa, sum(volume) as summa1 FROM fuel WHERE date1 >= "_s + B + u"and date1 <= "_s + E
        + u" and "_s + v;
}
QString s9(const QString& v, int job)
{
    // The job number lands on a line of its own. Descending order with TOP 1 picks the latest
    // date; a job with no payment gives no row, not a NULL.
    return lines({u"SELECT TOP 1 pay.[date1] FROM pay where pay.[wid] = "_s, QString::number(job), u" and "_s + v,
        u"order by pay.[date1] desc"_s});
}
QString s10(const QString& v, const QString& last)
{
    return u"select  sum (value1) as value2 from  (select  trid,  max(value) as value1 from run where date1 <= "_s
        + last + u" and  "_s + v + u"  group by trid)"_s;
}
QString s11(const QString& v)
{
    // No lower date limit here, so the averages take in fuel from before the period, which s12
    // leaves out.
    return lines({u"SELECT count(*), avg(volume), avg(sum1) from fuel where"_s, u"date1 <= "_s + E + u" and "_s + v});
}
QString s12(const QString& v)
{
    return lines({u"SELECT count(*), avg(volume), avg(sum1) from fuel where"_s, u"date1 <= "_s + E,
        u"and date1 >= "_s + B + u" and "_s + v});
}
QString expenseChart(const QString& v)
{
    // Payments of one day fall into one group. The statement has no "order by", yet the cases
    // expect the days ascending, so they rely on the groups coming out in that order.
    return lines({u"SELECT pay.date1, SUM(pay.value1) as summa FROM pay where"_s, u"(pay.date1 >= "_s + B + u" and "_s,
        u" pay.date1 <= "_s + E + u") and "_s + v, u" group by pay.date1"_s});
}
QString fuelChart(const QString& v)
{
    return lines({u"SELECT fuel.date1, SUM(fuel.sum1) as summa FROM fuel where"_s,
        u"(fuel.date1 >= "_s + B + u" and "_s, u" fuel.date1 <= "_s + E + u") and "_s + v, u" group by fuel.date1"_s});
}
QString mileageStart(const QString& v)
{
    // Selects the same as s1, but with blanks after the opening parenthesis and before "group by";
    // both spellings must give the same sum.
    return u"select  sum (value1) as value2 from ( select  trid,  max(value) as value1 from run where date1 < "_s + B
        + u" and  "_s + v + u"  group by trid)"_s;
}
QString mileageChart(const QString& v)
{
    // Plain readings, neither grouped nor summed, so the explicit order is what puts the days of
    // different vehicles in sequence.
    return lines({u"SELECT date1, [value] as summa FROM run where"_s, u"(date1 >= "_s + B + u" and "_s,
        u"date1 <= "_s + E + u") and "_s + v, u"order by date1"_s});
}

// The figures check one another. For vehicle 3, S8 gives sums 1150 and 45 over the two fuel rows
// of the period, so S12 must give averages 575 and 22.5. For all vehicles, S11 counts 5 rows with
// average volume 22.2, that is 111 of the 141 in S7; the other 30 belong to a later date.
std::vector<ReportCase> cases()
{
    const std::monostate null;
    return {
        // Vehicle 3 (and the rows of every vehicle, trid 0).
        {"S1", kCar3, s1(kCar3), {{5000.0}}},
        {"S2", kCar3, s2(kCar3), {{15000.0}}},
        {"S3", kCar3, s3(kCar3), {{20070315.0, "Покупка"}}},
        {"S4", kCar3, s4(kCar3, F), {{null}}},
        {"S4 on a reading day", kCar3, s4(kCar3, QStringLiteral("20080315")), {{8000.0}}},
        {"S5", kCar3, s5(kCar3), {{102250.75}}},
        {"S6", kCar3, s6(kCar3), {{2250.75}}},
        {"S7", kCar3, s7(kCar3), {{1650.0, 65.0}}},
        {"S8", kCar3, s8(kCar3), {{1150.0, 45.0}}},
        {"S9", kCar3, s9(kCar3, 1), {{20080701.0}}},
        {"S9 never done", kCar3, s9(kCar3, 2), {}},
        {"S10", kCar3, s10(kCar3, QStringLiteral("20080701")), {{8000.0}}},
        {"S11", kCar3, s11(kCar3), {{3.0, 65.0 / 3, 550.0}}},
        {"S12", kCar3, s12(kCar3), {{2.0, 22.5, 575.0}}},
        {"expense chart", kCar3, expenseChart(kCar3),
            {{20080201.0, 1500.5}, {20080225.0, 450.25}, {20080701.0, 300.0}}},
        {"fuel chart", kCar3, fuelChart(kCar3), {{20080615.0, 900.0}, {20081231.0, 250.0}}},
        {"mileage start", kCar3, mileageStart(kCar3), {{5000.0}}},
        {"mileage chart", kCar3, mileageChart(kCar3), {{20080315.0, 8000.0}, {20081130.0, 15000.0}}},
        // Every vehicle.
        {"S1", kAll, s1(kAll), {{25000.0}}},
        {"S2", kAll, s2(kAll), {{36500.0}}},
        {"S3", kAll, s3(kAll), {{20070315.0, "Покупка"}}},
        {"S4", kAll, s4(kAll, F), {{null}}},
        {"S5", kAll, s5(kAll), {{118250.75}}},
        {"S6", kAll, s6(kAll), {{14250.75}}},
        {"S7", kAll, s7(kAll), {{3460.25, 141.0}}},
        {"S8", kAll, s8(kAll), {{2260.25, 91.0}}},
        {"S9", kAll, s9(kAll, 1), {{20080701.0}}},
        {"S10", kAll, s10(kAll, QStringLiteral("20080701")), {{29500.0}}},
        {"S11", kAll, s11(kAll), {{5.0, 22.2, 552.05}}},
        {"S12", kAll, s12(kAll), {{4.0, 22.75, 565.0625}}},
        {"expense chart", kAll, expenseChart(kAll),
            {{20080201.0, 1500.5}, {20080225.0, 450.25}, {20080505.0, 12000.0}, {20080701.0, 300.0}}},
        {"fuel chart", kAll, fuelChart(kAll),
            {{20080110.0, 1000.25}, {20080301.0, 110.0}, {20080615.0, 900.0}, {20081231.0, 250.0}}},
        {"mileage start", kAll, mileageStart(kAll), {{25000.0}}},
        {"mileage chart", kAll, mileageChart(kAll),
            {{20080210.0, 21000.0}, {20080220.0, 21500.0}, {20080315.0, 8000.0}, {20081130.0, 15000.0}}},
    };
}

// The test framework builds a new fixture for each test, so no test starts with what a connection
// read in another.
class ReportStatements : public testing::Test
{
protected:
    void SetUp() override { connection.openFolder(base.folder()); }

    // A failed ASSERT leaves only this function, so the callers' loops go on to the remaining
    // cases.
    void check(const ReportCase& c)
    {
        // Case names repeat between the two vehicle conditions; the condition tells which one
        // failed.
        SCOPED_TRACE(std::string(c.name) + " " + c.vehicle.toStdString());
        db::ResultSet rs = connection.query(c.sql);
        std::size_t row = 0;
        while (rs.next()) {
            // Must come before the indexing below: a surplus row would read past the end of the
            // expected rows.
            ASSERT_LT(row, c.rows.size()) << "more rows than expected";
            const std::vector<Cell>& expected = c.rows[row];
            ASSERT_EQ(std::size_t(rs.columnCount()), expected.size());
            for (int col = 0; col < rs.columnCount(); ++col) {
                const Cell& cell = expected[std::size_t(col)];
                if (std::holds_alternative<std::monostate>(cell)) {
                    EXPECT_TRUE(rs.isNull(col)) << "row " << row << " column " << col;
                } else if (const double* number = std::get_if<double>(&cell)) {
                    EXPECT_FALSE(rs.isNull(col));
                    // Averages such as 65.0 / 3 have no exact double, so a small absolute
                    // difference is allowed.
                    EXPECT_NEAR(rs.number(col), *number, 1e-9) << "row " << row << " column " << col;
                } else {
                    EXPECT_EQ(rs.text(col), QString::fromUtf8(std::get<const char*>(cell)));
                }
            }
            ++row;
        }
        // Catches too few rows; too many have already stopped the loop.
        EXPECT_EQ(row, c.rows.size());
    }

    // Declared before the connection, so destroyed after it: the connection goes first, then the
    // base whose folder it opened.
    conntest::Base base;
    db::Connection connection;
};

TEST_F(ReportStatements, GiveTheirSums)
{
    for (const ReportCase& c : cases())
        check(c);
}

// Statements prepared ahead tell the tables their columns: each file is read in one pass for all
// of them, and they give the same sums.
TEST_F(ReportStatements, ReadEachFileOnceWhenPreparedAhead)
{
    QStringList statements;
    for (const ReportCase& c : cases())
        statements << c.sql;
    statements << QStringLiteral("select nosuchcolumn from pay"); // refused when run, ignored here
    // Files written just now are read again by each statement, as another write could hide in
    // the same tick of the clock: these were written long ago.
    for (const QFileInfo& file : QDir(base.folder()).entryInfoList({QStringLiteral("*.dbf")}))
        std::filesystem::last_write_time(std::filesystem::path(file.filePath().toStdString()),
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    // Comes before the first query on this connection, since columns made known later could not
    // save a pass already made.
    connection.prepareAhead(statements);
    for (const ReportCase& c : cases())
        check(c);
    EXPECT_EQ(connection.filePasses(), 3u); // fuel, pay and run

    // A separate connection, as the first one already knows the columns. The files keep the old
    // write times set above, so fresh writes do not explain its extra passes.
    db::Connection unprepared;
    unprepared.openFolder(base.folder());
    for (const ReportCase& c : cases())
        unprepared.query(c.sql).next();
    EXPECT_GT(unprepared.filePasses(), 3u); // statements needing further columns read the files again
}

TEST_F(ReportStatements, GiveTheSameSumsWhenRunAgain)
{
    // The second run reads the copies and indexes that the first one built.
    for (const ReportCase& c : cases())
        check(c);
    for (const ReportCase& c : cases())
        check(c);
}

TEST_F(ReportStatements, ColumnsByNameAndKind)
{
    // The leading :: is needed because the variable being declared hides the function of the same
    // name, even within its own initializer.
    db::ResultSet s3 = connection.query(::s3(kAll));
    EXPECT_EQ(conntest::namesOf(s3), QStringList({u"date1"_s, u"name"_s}));
    // date1 is a plain integer such as 20070315, not a date kind.
    EXPECT_EQ(s3.columnKind(0), db::ValueKind::Integer);
    db::ResultSet s7 = connection.query(::s7(kAll));
    EXPECT_EQ(conntest::namesOf(s7), QStringList({u"summa"_s, u"summa1"_s}));
    EXPECT_EQ(s7.columnKind(0), db::ValueKind::Number);
    db::ResultSet s1 = connection.query(::s1(kAll));
    EXPECT_EQ(conntest::namesOf(s1), QStringList({u"value2"_s}));
    ASSERT_TRUE(s1.next());
    // The sum can be read as an integer as well as the double that check() compares.
    EXPECT_EQ(s1.integer(0), 25000);
    db::ResultSet s11 = connection.query(::s11(kAll));
    ASSERT_TRUE(s11.next());
    EXPECT_EQ(s11.columnKind(0), db::ValueKind::Integer);
    EXPECT_EQ(s11.columnKind(1), db::ValueKind::Number);
    EXPECT_EQ(s11.integer(0), 5);
}

TEST_F(ReportStatements, IntegerReadingRoundsHalvesToEven)
{
    db::ResultSet rs = connection.query(QStringLiteral("select 10.5, 11.5, -2.5, 2.4999, NULL"));
    ASSERT_TRUE(rs.next());
    // Both 10.5 and 11.5 lie halfway and go to the even neighbour, 10 and 12; rounding halves up
    // would give 11 for the first.
    EXPECT_EQ(rs.integer(0), 10);
    EXPECT_EQ(rs.integer(1), 12);
    EXPECT_EQ(rs.integer(2), -2);
    EXPECT_EQ(rs.integer(3), 2);
    // NULL reads as 0 here, so only isNull() tells it from a real zero.
    EXPECT_EQ(rs.integer(4), 0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The result becomes the exit status, nonzero when a test failed.
    return RUN_ALL_TESTS();
}
