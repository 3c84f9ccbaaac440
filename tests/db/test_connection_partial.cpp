// A large table's amounts are read, on the first statement over some vehicles, only for the
// records of those vehicles: every statement still gives each record's own amount, whichever
// vehicles it asks for, before and after records are changed, added and moved between vehicles.

#include "db/connection/connection.h"
#include "dbase/dbf_table.h"
#include "tests/support/table_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRecords = 70000; // enough for a table to be read in part
constexpr int kVehicles = 7;

// What the fill-up of record i holds: the vehicle, and an amount of two decimals.
int vehicleOf(int i)
{
    return i % kVehicles;
}
double amountOf(int i)
{
    return double((i * 37) % 100000) / 100.0;
}

class PartialReading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base.isValid());
        base.create(u"fuel"_s, {{u"ID"_s, 'N', 10, 0}, {u"TRID"_s, 'N', 10, 0}, {u"SUM1"_s, 'N', 12, 2}});
        {
            auto table = dbase::Table::open(base.path(u"fuel"_s), dbase::OpenMode::Exclusive);
            for (int i = 0; i < kRecords; ++i)
                table->appendRecord({qlonglong(i), vehicleOf(i), amountOf(i)});
        }
        // Written long ago, so that one copy serves every statement (a file written within the
        // clock's tick is read again by each).
        std::filesystem::last_write_time(std::filesystem::path(base.path(u"fuel"_s).toStdString()),
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        connection.openFolder(base.folder());
    }

    // Each record's amount by its id, as a statement over `condition` gives them.
    std::map<qlonglong, double> amounts(const QString& condition)
    {
        std::map<qlonglong, double> out;
        db::ResultSet rows = connection.query(u"select id, sum1 from fuel where "_s + condition);
        while (rows.next())
            out[rows.integer(0)] = rows.isNull(1) ? NAN : rows.number(1);
        return out;
    }

    // What the file holds now, by reading it record by record.
    std::map<qlonglong, double> expected(const std::function<bool(int vehicle)>& wanted) const
    {
        std::map<qlonglong, double> out;
        for (const std::vector<QVariant>& row : base.liveRows(u"fuel"_s))
            if (wanted(row[1].toInt()))
                out[row[0].toLongLong()] = row[2].isNull() ? NAN : row[2].toDouble();
        return out;
    }

    testsupport::TableFolder base;
    db::Connection connection;
};

TEST_F(PartialReading, EachStatementGivesTheAmountsOfItsVehicles)
{
    EXPECT_EQ(amounts(u"(trid = 3 or trid = 0)"_s), expected([](int v) { return v == 3 || v == 0; }));
    EXPECT_EQ(connection.filePasses(), 1u);
    EXPECT_EQ(amounts(u"trid = 3"_s), expected([](int v) { return v == 3; }));
    EXPECT_EQ(amounts(u"trid in (0, 3)"_s), expected([](int v) { return v == 3 || v == 0; }));
    EXPECT_EQ(connection.filePasses(), 1u) << "the amounts of vehicles 0 and 3 are read already";
    // Another vehicle, and every record: the amounts are read whole then.
    EXPECT_EQ(amounts(u"trid = 5"_s), expected([](int v) { return v == 5; }));
    EXPECT_EQ(connection.filePasses(), 2u) << "the amounts of the other vehicles are read then";
    EXPECT_EQ(amounts(u"sum1 >= 0"_s), expected([](int) { return true; }));
    EXPECT_EQ(connection.filePasses(), 2u);
    EXPECT_EQ(amounts(u"trid = 3"_s), expected([](int v) { return v == 3; }));
    db::ResultSet total = connection.query(u"select sum(sum1) from fuel"_s);
    ASSERT_TRUE(total.next());
    double sum = 0;
    for (int i = 0; i < kRecords; ++i)
        sum += amountOf(i);
    EXPECT_NEAR(total.number(0), sum, 1e-6);
}

// Records written through a statement over the vehicles read in part, and added ones, are read
// with their own amounts; so are records that join those vehicles from others.
TEST_F(PartialReading, WrittenRecordsKeepTheirOwnAmounts)
{
    auto vehicles03 = [](int v) { return v == 3 || v == 0; };
    ASSERT_EQ(amounts(u"trid in (0, 3)"_s), expected(vehicles03));
    // Found by vehicle ("id + 0" is looked up by no index): the amounts stay read in part.
    connection.execute(u"update fuel set sum1 = 12.34 where trid = 3 and id + 0 = 3"_s);
    connection.execute(u"update fuel set trid = 6 where trid = 3 and id + 0 = 10"_s); // leaves vehicle 3
    connection.execute(u"update fuel set sum1 = null where trid = 3 and id + 0 = 17"_s);
    connection.execute(u"delete from fuel where trid = 3 and id + 0 = 24"_s);
    connection.execute(u"insert into fuel (id, trid, sum1) values (900001, 3, 9.99)"_s);
    connection.execute(u"insert into fuel (id, trid, sum1) values (900002, 4, 8.88)"_s);
    auto check = [&] {
        const std::map<qlonglong, double> got = amounts(u"trid in (0, 3)"_s);
        const std::map<qlonglong, double> want = expected(vehicles03);
        ASSERT_EQ(got.size(), want.size());
        for (const auto& [id, amount] : want) {
            SCOPED_TRACE(id);
            ASSERT_EQ(got.count(id), 1u);
            if (std::isnan(amount))
                EXPECT_TRUE(std::isnan(got.at(id)));
            else
                EXPECT_EQ(got.at(id), amount);
        }
    };
    check();
    EXPECT_EQ(connection.filePasses(), 1u) << "the writes were to be made over the amounts read in part";
    const std::map<qlonglong, double> got = amounts(u"trid in (0, 3)"_s);
    EXPECT_EQ(got.at(3), 12.34);
    EXPECT_TRUE(std::isnan(got.at(17)));
    EXPECT_EQ(got.at(900001), 9.99);
    EXPECT_EQ(got.count(10), 0u);
    EXPECT_EQ(got.count(24), 0u);
    // Records that join vehicle 3 from vehicle 5, with a new amount and with their own.
    connection.execute(u"update fuel set trid = 3, sum1 = 56.78 where id = 5"_s);
    connection.execute(u"update fuel set trid = 3 where id = 12"_s);
    check();
    const std::map<qlonglong, double> joined = amounts(u"trid = 3 and id in (5, 12)"_s);
    EXPECT_EQ(joined, (std::map<qlonglong, double> {{5, 56.78}, {12, amountOf(12)}}));
    EXPECT_EQ(amounts(u"trid = 4 and id > 800000"_s), (std::map<qlonglong, double> {{900002, 8.88}}));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
