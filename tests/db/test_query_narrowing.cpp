// A query that hands its filter to the data source: where the tables can answer it, only the
// rows that pass are held; where the statement's rows cannot be paired with the table's records
// (a join that gives a row twice, rows of one key twice), every row is read as before. Either way
// the rows shown are those of reading every row and filtering them.

#include "query_base.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

using querytest::FuelBase;

std::vector<QStringList> shown(const db::Query& query)
{
    std::vector<QStringList> rows;
    for (int row = 0; row < query.recordCount(); ++row) {
        QStringList values;
        for (int field = 0; field < query.fieldCount(); ++field) {
            const QVariant value = query.valueAt(row, field);
            values << (value.isNull() ? u"∅"_s : value.toString());
        }
        rows.push_back(values);
    }
    return rows;
}

class Narrowing : public FuelBase, public testing::Test
{
protected:
    // The fuel screen's statement under `filter`, with the table as its source or without.
    std::unique_ptr<db::Query> fuelQuery(const QString& filter, bool withSource)
    {
        auto query = std::make_unique<db::Query>(connection, u"qryFuel"_s);
        query->sql() = querytest::fuelScreenSql();
        query->setFilter(filter);
        query->setFiltered(true);
        if (withSource)
            query->setFilterSource(db::FilterSource {u"fuel"_s, u"id"_s});
        query->open();
        return query;
    }

    // Both ways of reading give the same rows; returns the rows the narrowed query holds.
    int compare(const QString& filter)
    {
        SCOPED_TRACE(filter.toStdString());
        const std::unique_ptr<db::Query> narrowed = fuelQuery(filter, true);
        const std::unique_ptr<db::Query> plain = fuelQuery(filter, false);
        EXPECT_EQ(shown(*narrowed), shown(*plain));
        EXPECT_EQ(plain->heldRowCount(), totalRows());
        return narrowed->heldRowCount();
    }

    int totalRows()
    {
        db::Query all(connection);
        all.sql() = querytest::fuelScreenSql();
        all.open();
        return all.recordCount();
    }
};

const QString kYear2008 = u"(date1 >= 20080101and date1 <= 20081231) and (0=0)"_s;

TEST_F(Narrowing, HoldsOnlyTheRowsOfAPeriod)
{
    EXPECT_EQ(compare(kYear2008), 3); // of five
    EXPECT_EQ(compare(u"(date1 >= 20090101and date1 <= 20080101) and (0=0)"_s), 0);
    // A text SQL would read otherwise is filtered here, over every row.
    EXPECT_EQ(compare(u"_place = 'Лукойл'"_s), 5);
}

TEST_F(Narrowing, AJoinThatGivesARowTwiceReadsEveryRow)
{
    append(u"place"_s, {1, QStringLiteral("Лукойл-2")}); // a second place 1: fill-ups 1 and 5 come twice
    EXPECT_EQ(totalRows(), 7);
    EXPECT_EQ(compare(kYear2008), 7);
}

TEST_F(Narrowing, RowsOfOneKeyTwiceAreShownInRecordOrder)
{
    // Fill-up 2 once more, of another vehicle and day, before and after fill-ups of that period.
    append(u"fuel"_s, {2, 3, 1, QDate(2008, 2, 2), 20080202, 1.0, 10.0, 1});
    append(u"fuel"_s, {6, 12, 1, QDate(2008, 3, 3), 20080303, 2.0, 20.0, 1});
    append(u"fuel"_s, {2, 12, 2, QDate(2008, 4, 4), 20080404, 3.0, 30.0, 1});
    for (const QString& filter : {kYear2008, u"(date1 >= 20080101and date1 <= 20081231) and (TRID = 12 or TRID=0 )"_s,
             u"(date1 >= 20080101and date1 <= 20081231) and (TRID = 3 or TRID=0 )"_s})
        compare(filter);
}

// The source given or taken away while the query is open counts from its next open; until then
// a new filter reads around the rows held as they were read.
TEST_F(Narrowing, ASourceChangedWhileOpenCountsFromTheNextOpen)
{
    const std::unique_ptr<db::Query> query = fuelQuery(kYear2008, true);
    const std::unique_ptr<db::Query> plain = fuelQuery(kYear2008, false);
    ASSERT_EQ(query->heldRowCount(), 3);
    query->setFilterSource(std::nullopt);
    const QString vehicle12 = u"(date1 >= 20080101and date1 <= 20091231) and (TRID = 12 or TRID=0 )"_s;
    query->setFilter(vehicle12);
    plain->setFilter(vehicle12);
    EXPECT_EQ(shown(*query), shown(*plain));
    query->close();
    query->open();
    EXPECT_EQ(shown(*query), shown(*plain));
    EXPECT_EQ(query->heldRowCount(), 5); // every row, filtered here
    query->setFilterSource(db::FilterSource {u"fuel"_s, u"id"_s});
    query->setFilter(kYear2008);
    EXPECT_EQ(query->heldRowCount(), 5); // read whole until it is opened again
    query->close();
    query->open();
    EXPECT_EQ(query->heldRowCount(), 3);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
