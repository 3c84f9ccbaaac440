// The vehicle and period conditions, SetDateFilter over the screen queries, and the date
// fields' change handler.

#include "store/record_filters.h"
#include "screens_base.h"
#include "store/program_state.h"

using namespace Qt::StringLiterals;

using screenstest::BaseFolder;
using screenstest::Program;

namespace {

// Checks the condition texts built from a vehicle and a period, and which rows they leave in the
// screen queries. FilterBase fills the tables with rows whose ids tell vehicle and day apart, and
// Program gives the queries over that folder. SetDateFilter stores the period in ProgramState,
// takes the vehicle from it and writes the filters onto the queries. The tests then compare the
// rows by id, which ids() reads by row index in the order the query shows them. Changing the state
// alone must leave the rows as they were until SetDateFilter is called again.
QVariantList ids(db::Query& query)
{
    QVariantList result;
    const int field = query.fieldByName(u"id");
    for (int row = 0; row < query.recordCount(); ++row)
        result << query.valueAt(row, field).toInt();
    return result;
}

// Vehicles 3 and 4 and the reserved 0; rows of each inside and outside 2008.
struct FilterBase : BaseFolder
{
    FilterBase()
    {
        append(QStringLiteral("trans"), {3, QStringLiteral("Нива")});
        append(QStringLiteral("trans"), {4, QStringLiteral("Ока")});
        int id = 1;
        // The ids run on through both loops: vehicle 0 gets 1 to 4, vehicle 3 gets 5 to 8 and
        // vehicle 4 gets 9 to 12, each in date order, so id 6 is vehicle 3 on 1.1.2008. The
        // expected lists in the tests are these numbers; another date or order here shifts them.
        for (int vehicle : {0, 3, 4}) {
            for (const QDate& date : {QDate(2007, 12, 31), QDate(2008, 1, 1), QDate(2008, 12, 31), QDate(2009, 1, 1)}) {
                // The day as a number, 31.12.2007 becoming 20071231. The period condition compares
                // this date1 and not date2, so a row needs both to agree.
                const int key = date.year() * 10000 + date.month() * 100 + date.day();
                for (const char* table : {"fuel", "run", "pay"})
                    appendNamed(QString::fromLatin1(table),
                        {{u"id"_s, id}, {u"trid"_s, vehicle}, {u"date2"_s, date}, {u"date1"_s, key}});
                ++id;
            }
            // Jobs carry no date here. Their ids are 10, 13 and 14, beside the reserved job that
            // the new base already holds.
            appendNamed(QStringLiteral("work"),
                {{u"id"_s, 10 + vehicle}, {u"name"_s, QStringLiteral("ТО")}, {u"trid"_s, vehicle}});
        }
    }
};

} // namespace

TEST(RecordFilters, ConditionTextsAreWrittenExactly)
{
    // Vehicle 0 means every vehicle and gives a condition true for any row. Another number also
    // admits rows of vehicle 0, so shared records stay visible with each vehicle.
    EXPECT_EQ(store::VehicleCondition(0), QStringLiteral("(0=0)"));
    EXPECT_EQ(store::VehicleCondition(12), QStringLiteral("(TRID = 12 or TRID=0 )"));
    EXPECT_EQ(store::VehicleCondition(3), QStringLiteral("(TRID = 3 or TRID=0 )"));
    // The first key runs straight into the word "and". Whole strings are compared, so even a
    // change of spacing in the condition fails here.
    EXPECT_EQ(store::PeriodCondition(QDate(2008, 1, 1), QDate(2008, 12, 31)),
        QStringLiteral("(date1 >= 20080101and date1 <= 20081231)"));
    EXPECT_EQ(store::DatedScreenFilter(QDate(2009, 1, 5), QDate(2009, 1, 5), 0),
        QStringLiteral("(date1 >= 20090105and date1 <= 20090105) and (0=0)"));
}

// What the report's and the insight pages' statements are built from; an empty date is the
// key of 30.12.1899, as DateToKeyText writes it.
TEST(RecordFilters, PeriodKeysOfAPeriodAndAVehicle)
{
    struct Case
    {
        QDate start;
        QDate end;
        int vehicle;
        const char* startKey;
        const char* endKey;
        const char* condition;
    };
    const Case cases[] = {
        {QDate(2008, 1, 1), QDate(2008, 12, 31), 0, "20080101", "20081231", "(0=0)"},
        {QDate(2009, 1, 5), QDate(2009, 1, 5), 12, "20090105", "20090105", "(TRID = 12 or TRID=0 )"},
        {QDate(), QDate(2030, 2, 28), 3, "18991230", "20300228", "(TRID = 3 or TRID=0 )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        const store::PeriodKeys keys = store::PeriodKeyTexts(c.start, c.end, c.vehicle);
        EXPECT_EQ(keys.start, QString::fromLatin1(c.startKey));
        EXPECT_EQ(keys.end, QString::fromLatin1(c.endKey));
        EXPECT_EQ(keys.vehicle, QString::fromLatin1(c.condition));
        // The overload with a ready condition text passes it on unchanged and treats the start
        // date as the vehicle overload does.
        const store::PeriodKeys given = store::PeriodKeyTexts(c.start, c.end, u"(1=1)"_s);
        EXPECT_EQ(given.start, keys.start);
        EXPECT_EQ(given.vehicle, u"(1=1)"_s);
    }
}

TEST(RecordFilters, SetDateFilterPutsVehicleAndPeriodOnTheFourQueries)
{
    FilterBase base;
    Program program(base);
    store::DataModule& data = program.data;
    for (db::Query* query : {&data.qryFuel, &data.qryRun, &data.qryPay, &data.qryWork, &data.qryTrans})
        query->open();
    store::ProgramState state;
    state.selectedVehicle = 3;
    store::SetDateFilter(data, state, QDate(2008, 1, 1), QDate(2008, 12, 31));

    EXPECT_EQ(state.periodStart.date(), QDate(2008, 1, 1));
    EXPECT_EQ(state.periodEnd.date(), QDate(2008, 12, 31));
    const QString dated = QStringLiteral("(date1 >= 20080101and date1 <= 20081231) and (TRID = 3 or TRID=0 )");
    EXPECT_EQ(data.qryFuel.filter(), dated);
    EXPECT_EQ(data.qryRun.filter(), dated);
    EXPECT_EQ(data.qryPay.filter(), dated);
    EXPECT_EQ(data.qryWork.filter(), QStringLiteral("(TRID = 3 or TRID=0 )"));
    EXPECT_EQ(data.qryTrans.filter(), QStringLiteral("0=0"));
    // The vehicle list and the places are not narrowed by the selection; qryPlace gets its filter
    // although this test never opened it.
    EXPECT_EQ(data.qryPlace.filter(), QStringLiteral("0=0"));

    // Rows 2 and 3 are vehicle 0's days inside 2008, rows 6 and 7 vehicle 3's.
    for (db::Query* query : {&data.qryFuel, &data.qryRun, &data.qryPay})
        EXPECT_EQ(ids(*query), (QVariantList {2, 3, 6, 7})) << query->name().toStdString();
    // Job 10 belongs to vehicle 0 and job 13 to vehicle 3. The reserved job does not meet the
    // vehicle condition and is absent.
    EXPECT_EQ(ids(data.qryWork), (QVariantList {10, 13}));
    EXPECT_EQ(data.qryTrans.recordCount(), 3);

    // Another vehicle chosen without a refresh changes no screen.
    state.selectedVehicle = 4;
    EXPECT_EQ(ids(data.qryFuel), (QVariantList {2, 3, 6, 7}));
    EXPECT_EQ(ids(data.qryWork), (QVariantList {10, 13}));
    // The next SetDateFilter applies it; a period of one day admits that day.
    store::SetDateFilter(data, state, QDate(2008, 12, 31), QDate(2008, 12, 31));
    for (db::Query* query : {&data.qryFuel, &data.qryRun, &data.qryPay})
        EXPECT_EQ(ids(*query), (QVariantList {3, 11})) << query->name().toStdString();
    EXPECT_EQ(ids(data.qryWork), (QVariantList {10, 14}));

    // Every vehicle: only the period narrows; an end before the start admits nothing.
    state.selectedVehicle = 0;
    store::SetDateFilter(data, state, QDate(2008, 1, 1), QDate(2008, 12, 31));
    EXPECT_EQ(ids(data.qryFuel), (QVariantList {2, 3, 6, 7, 10, 11}));
    // With (0=0) the reserved job passes too, which makes four with 10, 13 and 14.
    EXPECT_EQ(data.qryWork.recordCount(), 4);
    store::SetDateFilter(data, state, QDate(2009, 1, 1), QDate(2008, 1, 1));
    EXPECT_TRUE(data.qryFuel.isEmpty());
}

TEST(RecordFilters, FilterSetBeforeOpeningTakesEffectWhenTheQueryOpens)
{
    FilterBase base;
    Program program(base);
    store::ProgramState state;
    state.selectedVehicle = 4;
    // The queries are still closed here, so the filter has to be kept until open() and then
    // applied to the rows read.
    store::SetDateFilter(program.data, state, QDate(2008, 1, 1), QDate(2008, 12, 31));
    program.data.qryRun.open();
    EXPECT_EQ(ids(program.data.qryRun), (QVariantList {2, 3, 10, 11}));
}

TEST(RecordFilters, DateFieldChangeUpdatesThePeriodButNotTheScreens)
{
    FilterBase base;
    Program program(base);
    store::ProgramState state;
    store::SetDateFilter(program.data, state, QDate(2008, 1, 1), QDate(2008, 12, 31));
    program.data.qryFuel.open();
    const QString before = program.data.qryFuel.filter();
    const int rows = program.data.qryFuel.recordCount();

    // The handler is given the state and the two dates but no data module, so it has no query to
    // refilter. The wider period would admit more rows if it reached the screen.
    store::edtDateBeginChange(state, QDate(2007, 6, 1), QDate(2009, 6, 1));
    EXPECT_EQ(state.periodStart.date(), QDate(2007, 6, 1));
    EXPECT_EQ(state.periodEnd.date(), QDate(2009, 6, 1));
    EXPECT_EQ(program.data.qryFuel.filter(), before);
    EXPECT_EQ(program.data.qryFuel.recordCount(), rows);
}

// The dated screens and the job screen read only the rows their filter lets through: what they
// hold is what they show, whichever period and vehicle come, and a table's other rows stay unread.
TEST(RecordFilters, TheFilteredScreensHoldOnlyTheRowsTheyShow)
{
    FilterBase base;
    Program program(base);
    store::DataModule& data = program.data;
    store::ProgramState state;
    state.selectedVehicle = 3;
    store::SetDateFilter(data, state, QDate(2008, 1, 1), QDate(2008, 12, 31));
    const std::vector<db::Query*> filtered = {&data.qryFuel, &data.qryRun, &data.qryPay, &data.qryWork};
    for (db::Query* query : filtered)
        query->open();
    // Compares the rows a query keeps in memory with those it shows, then returns the counts in
    // the order of the filtered list: fuel, run, pay, work.
    const auto held = [&] {
        std::vector<int> counts;
        for (db::Query* query : filtered) {
            EXPECT_EQ(query->heldRowCount(), query->recordCount()) << query->name().toStdString();
            counts.push_back(query->heldRowCount());
        }
        return counts;
    };
    EXPECT_EQ(held(), (std::vector<int> {4, 4, 4, 2})); // of 12 rows each and 4 jobs (the reserved one too)
    state.selectedVehicle = 0;
    store::SetDateFilter(data, state, QDate(2008, 1, 1), QDate(2008, 12, 31));
    EXPECT_EQ(held(), (std::vector<int> {6, 6, 6, 4}));
    store::SetDateFilter(data, state, QDate(2009, 1, 1), QDate(2008, 1, 1));
    // The reversed period empties the three dated queries, while the jobs have no period condition
    // and keep all four rows.
    EXPECT_EQ(held(), (std::vector<int> {0, 0, 0, 4}));
    state.selectedVehicle = 4;
    store::SetDateFilter(data, state, QDate(2008, 12, 31), QDate(2009, 1, 1));
    // Closing must not drop the filter: after reopening, the dated queries hold ids 3, 4, 11 and
    // 12, and the jobs are 10 and 14.
    for (db::Query* query : filtered) {
        query->close();
        query->open();
    }
    EXPECT_EQ(held(), (std::vector<int> {4, 4, 4, 2}));
    // The screens without a filter of their own read every row.
    data.qryTrans.open();
    EXPECT_EQ(data.qryTrans.heldRowCount(), 3);
}
