// A large table's amounts are read, on the first statement over some vehicles, only for the
// records of those vehicles: every statement still gives each record's own amount, whichever
// vehicles it asks for, before and after records are changed, added and moved between vehicles.

#include "db/connection/connection.h"
#include "dbase/dbf_table.h"
#include "tests/support/table_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRecords = 70000; // enough for a table to be read in part
constexpr int kVehicles = 10; // two vehicles of ten: few enough for an index of their own

// What the fill-up of record i holds: the vehicle, and an amount of two decimals.
int vehicleOf(int i)
{
    return i % kVehicles;
}
double amountOf(int i)
{
    return double((i * 37) % 100000) / 100.0;
}
// A date key out of record order, so that an index by vehicle and date must sort.
int dayOf(int i)
{
    return 20200000 + (i * 7919) % 5000;
}

class PartialReading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base.isValid());
        base.create(u"fuel"_s,
            {{u"ID"_s, 'N', 10, 0}, {u"TRID"_s, 'N', 10, 0}, {u"SUM1"_s, 'N', 12, 2}, {u"DATE1"_s, 'N', 8, 0}});
        {
            auto table = dbase::Table::open(base.path(u"fuel"_s), dbase::OpenMode::Exclusive);
            for (int i = 0; i < kRecords; ++i)
                table->appendRecord({qlonglong(i), vehicleOf(i), amountOf(i), dayOf(i)});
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
        db::ResultSet rows = connection.query(u"select id, sum1, date1 from fuel where "_s + condition);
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
    connection.execute(u"update fuel set trid = 6 where trid = 3 and id + 0 = 13"_s); // leaves vehicle 3
    connection.execute(u"update fuel set sum1 = null where trid = 3 and id + 0 = 23"_s);
    connection.execute(u"delete from fuel where trid = 3 and id + 0 = 33"_s);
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
    EXPECT_TRUE(std::isnan(got.at(23)));
    EXPECT_EQ(got.at(900001), 9.99);
    EXPECT_EQ(got.count(13), 0u);
    EXPECT_EQ(got.count(33), 0u);
    // Records looked up by key read their amounts from the file, of any vehicle, without a pass.
    EXPECT_EQ(amounts(u"id in (15, 16, 3)"_s), (std::map<qlonglong, double> {{3, 12.34}, {15, amountOf(15)}, {16, amountOf(16)}}));
    // Records that join vehicle 3 from vehicle 5, with a new amount and with their own.
    connection.execute(u"update fuel set trid = 3, sum1 = 56.78 where id = 5"_s);
    connection.execute(u"update fuel set trid = 3 where id = 15"_s);
    EXPECT_EQ(connection.filePasses(), 1u) << "saved by key, the amounts stay read in part";
    check();
    const std::map<qlonglong, double> joined = amounts(u"trid = 3 and id in (5, 15)"_s);
    EXPECT_EQ(joined, (std::map<qlonglong, double> {{5, 56.78}, {15, amountOf(15)}}));
    EXPECT_EQ(amounts(u"trid = 4 and id > 800000"_s), (std::map<qlonglong, double> {{900002, 8.88}}));
}

// Records looked up by vehicle and date come as the file gives them, in date order and then
// record order, before and after records are added and changed.
TEST_F(PartialReading, LookupsByVehicleAndDateGiveTheFilesRecordsInOrder)
{
    auto ids = [&](const QString& sql) {
        std::vector<qlonglong> out;
        db::ResultSet rows = connection.query(sql);
        while (rows.next())
            out.push_back(rows.integer(0));
        return out;
    };
    // What the file holds: the ids of `vehicles`' records with a date in [from, to], by date
    // (ascending or not), then by record.
    auto expected = [&](std::vector<int> vehicles, int from, int to, bool descending) {
        std::vector<std::pair<int, qlonglong>> found;
        for (const std::vector<QVariant>& row : base.liveRows(u"fuel"_s)) {
            const int day = row[3].toInt();
            if (std::count(vehicles.begin(), vehicles.end(), row[1].toInt()) && day >= from && day <= to)
                found.emplace_back(day, row[0].toLongLong());
        }
        std::stable_sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        if (descending)
            std::reverse(found.begin(), found.end()); // an index walked backwards: later records first
        std::vector<qlonglong> out;
        for (const auto& f : found)
            out.push_back(f.second);
        return out;
    };
    auto check = [&] {
        EXPECT_EQ(ids(u"select id from fuel where trid = 3 and date1 between 20201000 and 20201400 order by date1"_s),
            expected({3}, 20201000, 20201400, false));
        EXPECT_EQ(ids(u"select id from fuel where (trid = 3 or trid = 0) and date1 >= 20203000 order by date1"_s),
            expected({0, 3}, 20203000, 99999999, false));
        EXPECT_EQ(ids(u"select id from fuel where trid in (0, 3) and date1 < 20200100 order by date1 desc"_s),
            expected({0, 3}, 0, 20200099, true));
        EXPECT_EQ(ids(u"select id from fuel where trid is 0 and date1 = 20200500"_s), expected({0}, 20200500, 20200500, false));
    };
    check();
    connection.execute(u"insert into fuel (id, trid, sum1, date1) values (900001, 3, 1.5, 20201200)"_s);
    connection.execute(u"update fuel set date1 = 20201100 where trid = 3 and id + 0 = 3"_s);
    connection.execute(u"update fuel set trid = 0 where id = 6"_s);
    connection.execute(u"delete from fuel where trid = 0 and id + 0 = 7"_s);
    check();
    EXPECT_EQ(ids(u"select id from fuel where trid = 3 and date1 = 20201200 and id > 800000"_s),
        (std::vector<qlonglong> {900001}));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
