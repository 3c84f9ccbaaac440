// The screens filtered by period and vehicle hold only the rows their filter lets through, and
// show what reading every row and filtering them shows: two copies of one base, the screen
// queries of one handing their filters to the tables and those of the other reading every row,
// driven alike through the record rules and compared after every step.

#include "store/data_module.h"
#include "store/dataset_helpers.h"
#include "store/program_state.h"
#include "store/record_filters.h"

#include "store_base.h"

#include <gtest/gtest.h>

#include <QDate>

#include <functional>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {

using storetest::BaseFolder;
using storetest::RecordingMessages;

// Fills two identical bases, drives both through one list of steps and demands the same text for
// every open dated screen after each step. The copies differ in one setting: the plain side has
// its filter source cleared and serves as the reference for the side whose tables do the
// filtering. Steps reach the sides through both(), which acts first and compares after, so a
// change made outside it would let the copies drift apart. The counters are raised before any
// query opens, which makes new rows take the same known numbers on both sides.
void setCounter(const BaseFolder& base, const QString& table, int value)
{
    auto file = dbase::Table::open(base.path(u"keytable"_s), dbase::OpenMode::Exclusive);
    for (std::uint32_t r = 0; r < file->recordCount(); ++r) {
        std::vector<QVariant> record = file->record(r);
        if (!file->isDeleted(r) && record[0].toString().trimmed() == table) {
            record[1] = value;
            file->writeRecord(r, record);
        }
    }
}

// Rows out of id order, the period's first and last days and the days around them, vehicle 0
// (every vehicle), an empty vehicle, an empty date, a vehicle that does not exist.
void fill(const BaseFolder& base)
{
    base.append(u"trans"_s, {1, u"Нива"_s});
    base.append(u"trans"_s, {2, u"Лада"_s});
    base.append(u"place"_s, {12, u"АЗС-1"_s, QString(), 0});
    base.append(u"place"_s, {13, u"Рынок"_s, QString(), 0});
    // A row without a date gets no key either, so row 6 is empty in both of its date columns.
    const auto key = [](const QDate& d) { return d.isValid() ? QVariant(testsupport::dateKey(d)) : QVariant(); };
    struct Dated
    {
        int id;
        QVariant trid;
        QDate date;
    };
    const std::vector<Dated> rows = {{10, 1, QDate(2008, 1, 1)}, {3, 0, QDate(2008, 12, 31)}, {7, 2, QDate(2008, 6, 15)},
        {1, 1, QDate(2007, 12, 31)}, {8, 1, QDate(2009, 1, 1)}, {5, QVariant(), QDate(2008, 5, 5)}, {6, 1, QDate()},
        {2, 1, QDate(2008, 7, 7)}, {4, 99, QDate(2008, 8, 8)}, {9, 0, QDate(2009, 6, 1)}, {11, 1, QDate(2008, 9, 9)}};
    for (const Dated& r : rows) {
        // Odd ids go to place 12 and even ones to 13, and the amounts follow the id, so a row
        // shown in the wrong place changes the compared text in several fields.
        base.append(u"fuel"_s, {r.id, r.trid, r.id % 2 ? 12 : 13, r.date, key(r.date), 10.0 + r.id, 100.0 * r.id, 3});
        base.append(u"run"_s, {r.id, r.trid, r.date, key(r.date), 1000 * r.id});
        base.appendNamed(u"pay"_s,
            {{u"id"_s, r.id}, {u"date2"_s, r.date}, {u"date1"_s, key(r.date)}, {u"name"_s, u"Покупка %1"_s.arg(r.id)},
                {u"value1"_s, 50.0 * r.id}, {u"trid"_s, r.trid}, {u"isone"_s, r.id % 3 == 0}});
    }
    // The jobs belong to vehicles 1, 2 and 0, which gives the choice of vehicle something to hide
    // and something to keep.
    base.append(u"work"_s, {1, u"Масло"_s, 10000, 1, QVariant(), 0, 1});
    base.append(u"work"_s, {2, u"Ремень"_s, 60000, 4, QVariant(), 0, 2});
    base.append(u"work"_s, {3, u"Шины"_s, 0, 1, QVariant(), 0, 0});
    // The highest id above is 11. With the counter at 20 the first new row becomes 21 and the next
    // 22, the numbers the tests below look up.
    for (const QString& table : {u"fuel"_s, u"run"_s, u"pay"_s, u"work"_s})
        setCounter(base, table, 20);
}

// One copy of the base with its screen queries.
struct Side
{
    explicit Side(bool narrowed)
    {
        fill(base);
        data.connectFolder(base.folder());
        data.dbfKeyTable.setFolder(base.folder());
        data.attachRecordRules(messages);
        // The sides are built alike up to here, so a difference found later comes from the
        // narrowing and not from how the base was filled.
        if (!narrowed) {
            for (db::Query* query : dated())
                query->setFilterSource(std::nullopt);
        }
    }

    // both() pairs the queries of the two sides by their position here. A screen left out of the
    // list is neither widened on the plain side nor compared.
    std::vector<db::Query*> dated() { return {&data.qryFuel, &data.qryRun, &data.qryPay, &data.qryWork}; }

    // Declared before the data module, so it is destroyed after the queries that read from it.
    BaseFolder base;
    store::DataModule data;
    RecordingMessages messages;
    store::ProgramState state;
};

// What a query shows: its rows, every field, and its cursor.
std::string shown(const db::Query& query)
{
    // The cursor is part of the text, so two queries with equal rows but different current rows
    // count as different.
    std::string text = query.name().toStdString() + ": " + std::to_string(query.recordCount()) + " rows, current "
        + std::to_string(query.currentRow()) + (query.bof() ? " bof" : "") + (query.eof() ? " eof" : "") + "\n";
    for (int row = 0; row < query.recordCount(); ++row) {
        for (int field = 0; field < query.fieldCount(); ++field) {
            const QVariant value = query.valueAt(row, field);
            // A null prints as its own sign, so a null and an empty string do not pass for equal.
            text += (value.isNull() ? u"∅"_s : value.toString()).toStdString() + "|";
        }
        text += "\n";
    }
    return text;
}

class NarrowedScreens : public storetest::RussianSettingsTest
{
protected:
    // Runs a step on both copies, then compares every open dated screen.
    void both(const std::string& step, const std::function<void(Side&)>& action)
    {
        SCOPED_TRACE(step);
        action(*narrowed);
        action(*plain);
        for (std::size_t q = 0; q < narrowed->dated().size(); ++q) {
            const db::Query& a = *narrowed->dated()[q];
            const db::Query& b = *plain->dated()[q];
            // A failed assertion leaves both() alone; the test itself goes on with its next step.
            ASSERT_EQ(a.isActive(), b.isActive());
            if (a.isActive()) {
                EXPECT_EQ(shown(a), shown(b)) << step;
            }
        }
    }

    void filter(const std::string& step, const QDate& start, const QDate& end, int vehicle)
    {
        both(step, [&](Side& side) {
            // SetDateFilter() is handed the dates but takes the vehicle from the state, so the
            // state has to be set first.
            side.state.selectedVehicle = vehicle;
            store::SetDateFilter(side.data, side.state, start, end);
        });
    }

    std::unique_ptr<Side> narrowed = std::make_unique<Side>(true);
    std::unique_ptr<Side> plain = std::make_unique<Side>(false);
};

// Searches row by row for the id, since positions shift with each insert and delete. A missing id
// fails the test without stopping it, and row 0 is returned so that the remaining steps still run.
int rowOf(db::Query& query, qlonglong id)
{
    for (int row = 0; row < query.recordCount(); ++row)
        if (query.valueAt(row, query.fieldByName(u"id")).toLongLong() == id)
            return row;
    ADD_FAILURE() << "no row " << id << " in " << query.name().toStdString();
    return 0;
}

void setFields(db::Query& query, const std::map<QString, QVariant>& values)
{
    // The map hands the fields over in name order, whatever order the caller wrote them in: date2
    // is set before trid.
    for (const auto& [field, value] : values)
        query.setValue(field, value);
}

void insertAt(db::Query& query, int row, const std::map<QString, QVariant>& values)
{
    // The new row goes in before the current one, so moving to row 1 first makes it the second
    // row. With a row number past the end the cursor stays where it is.
    if (row < query.recordCount())
        query.moveTo(row);
    query.insert();
    setFields(query, values);
    query.post();
}

void editRow(db::Query& query, qlonglong id, const std::map<QString, QVariant>& values)
{
    query.moveTo(rowOf(query, id));
    query.edit();
    setFields(query, values);
    query.post();
}

struct PeriodCase
{
    QDate start;
    QDate end;
    int vehicle;
};

// Both ends belong to the period. 31 December 2008 alone must find row 3, which stands on that day
// for vehicle 0; 2 January to 30 December must lose rows 10 and 3, which stand on the two edges.
const std::vector<PeriodCase> kPeriods = {
    {QDate(2008, 1, 1), QDate(2008, 12, 31), 0}, // every vehicle, both edges
    {QDate(2008, 1, 1), QDate(2008, 12, 31), 1}, // vehicle 1 and the rows of every vehicle
    {QDate(2008, 1, 1), QDate(2008, 12, 31), 2},
    {QDate(2008, 6, 15), QDate(2008, 6, 15), 0}, // one day
    {QDate(2008, 1, 1), QDate(2008, 1, 1), 1}, // the first day alone
    {QDate(2008, 12, 31), QDate(2008, 12, 31), 1}, // the last day alone
    {QDate(2008, 1, 2), QDate(2008, 12, 30), 1}, // both edges just inside
    {QDate(2009, 1, 1), QDate(2007, 1, 1), 0}, // an end before the start: no row
    {QDate(1990, 1, 1), QDate(2030, 12, 31), 99}, // a vehicle that does not exist: the rows of every vehicle
    {QDate(1990, 1, 1), QDate(2030, 12, 31), 0}, // every dated row; the row without a date never
};

TEST_F(NarrowedScreens, ShowTheRowsOfEveryPeriodAndVehicleAndHoldNoOther)
{
    // Must equal the number of dated rows that fill() writes to each table.
    const int tableRows = 11;
    for (const PeriodCase& c : kPeriods) {
        const std::string step = c.start.toString(Qt::ISODate).toStdString() + ".."
            + c.end.toString(Qt::ISODate).toStdString() + " vehicle " + std::to_string(c.vehicle);
        // Opened under the filter, and the same filter set again on a closed query.
        both(step + ", opened", [&](Side& side) {
            // Closing first makes the filter reach a closed query, so the rows are chosen while
            // opening and not by filtering again.
            for (db::Query* query : side.dated())
                query->close();
            side.state.selectedVehicle = c.vehicle;
            store::SetDateFilter(side.data, side.state, c.start, c.end);
            for (db::Query* query : side.dated())
                query->open();
        });
        // Equal counts mean that no row was read and then hidden. The compared text cannot show
        // this, since a query that read everything would look the same.
        for (db::Query* query : {&narrowed->data.qryFuel, &narrowed->data.qryRun, &narrowed->data.qryPay})
            EXPECT_EQ(query->heldRowCount(), query->recordCount()) << query->name().toStdString() << " " << step;
        EXPECT_EQ(plain->data.qryFuel.heldRowCount(), tableRows);
    }
    // Each filter set on the open queries, after the one before.
    for (const PeriodCase& c : kPeriods) {
        // The queries stay open from one period to the next. After the reversed period, which
        // shows nothing, the wide one for vehicle 99 has to bring back rows 3 and 9.
        filter("refiltered " + c.start.toString(Qt::ISODate).toStdString() + " vehicle " + std::to_string(c.vehicle),
            c.start, c.end, c.vehicle);
        EXPECT_EQ(narrowed->data.qryFuel.heldRowCount(), narrowed->data.qryFuel.recordCount());
    }
}

TEST_F(NarrowedScreens, KeepTheRowsAddedChangedAndDeletedWhileOpenWhereTheyStood)
{
    filter("2008, vehicle 1", QDate(2008, 1, 1), QDate(2008, 12, 31), 1);
    both("opened", [](Side& side) {
        for (db::Query* query : side.dated())
            store::ReopenKeepPosition(*query, u"id"_s);
    });
    both("a row added between two", [](Side& side) {
        // This row takes number 21. The next one goes in at the same position, before it, and
        // takes 22.
        insertAt(side.data.qryFuel, 1, {{u"date2"_s, QDate(2008, 3, 3)}, {u"trid"_s, 1}, {u"volume"_s, 11.0}});
    });
    both("a row out of the period added before it stays shown", [](Side& side) {
        insertAt(side.data.qryFuel, 1, {{u"date2"_s, QDate(2010, 1, 1)}, {u"trid"_s, 1}, {u"volume"_s, 12.0}});
    });
    both("rows added one before the other at the top", [](Side& side) {
        // The remainder picks both date and vehicle: 0 gives 1 February 2008 for vehicle 0, 1
        // gives 19 August 2008 for vehicle 1, and 2 gives 7 March 2009 for vehicle 2. The last
        // kind, 23 of the 70 rows, fits neither the period nor the vehicle.
        for (int i = 0; i < 70; ++i)
            insertAt(side.data.qryFuel, 0, {{u"date2"_s, QDate(2008, 2, 1).addDays(i % 3 * 200)}, {u"trid"_s, i % 3}});
    });
    both("a row added at the end", [](Side& side) {
        side.data.qryFuel.append();
        setFields(side.data.qryFuel, {{u"date2"_s, QDate(2008, 11, 11)}, {u"trid"_s, 0}});
        side.data.qryFuel.post();
    });
    both("a row moved out of the period and one to another vehicle", [](Side& side) {
        editRow(side.data.qryFuel, 2, {{u"date2"_s, QDate(2009, 5, 5)}});
        editRow(side.data.qryFuel, 11, {{u"trid"_s, 2}});
    });
    both("a row deleted, the row an added row stood before deleted, a new row cancelled", [](Side& side) {
        side.data.qryFuel.moveTo(rowOf(side.data.qryFuel, 3));
        side.data.qryFuel.remove();
        // The row after 21 is the one it was inserted before, so its place must survive the loss
        // of its neighbour.
        side.data.qryFuel.moveTo(rowOf(side.data.qryFuel, 21) + 1);
        side.data.qryFuel.remove();
        side.data.qryFuel.moveTo(2);
        // A cancelled row still uses up a number, on both sides alike, so later rows keep matching
        // ids.
        side.data.qryFuel.insert();
        side.data.qryFuel.cancel();
    });
    both("the current row", [](Side& side) { side.data.qryFuel.moveTo(rowOf(side.data.qryFuel, 22)); });
    filter("2008 to 2010, every vehicle", QDate(2008, 1, 1), QDate(2010, 12, 31), 0);
    filter("2009, vehicle 1", QDate(2009, 1, 1), QDate(2009, 12, 31), 1);
    both("the current row again", [](Side& side) { side.data.qryFuel.moveTo(side.data.qryFuel.recordCount() - 1); });
    filter("2008, vehicle 1 again", QDate(2008, 1, 1), QDate(2008, 12, 31), 1);
    // Without the filter the narrowed side has to show the rows it had left unread as well.
    both("filtering off", [](Side& side) { side.data.qryFuel.setFiltered(false); });
    both("filtering on", [](Side& side) { side.data.qryFuel.setFiltered(true); });
    filter("every day, vehicle 2", QDate(1990, 1, 1), QDate(2030, 12, 31), 2);
    both("read again", [](Side& side) { store::ReopenKeepPosition(side.data.qryFuel, u"id"_s); });
    both("a row added after reading again", [](Side& side) {
        insertAt(side.data.qryFuel, 0, {{u"date2"_s, QDate(2008, 4, 4)}, {u"trid"_s, 1}});
    });
    filter("2008, vehicle 1 at last", QDate(2008, 1, 1), QDate(2008, 12, 31), 1);
    // Guards the comparison itself: if the narrowed side had fallen back to reading every row, the
    // steps above would still agree.
    EXPECT_LT(narrowed->data.qryFuel.heldRowCount(), plain->data.qryFuel.heldRowCount());
}

TEST_F(NarrowedScreens, KeepAddedReadingsAndPurchasesAndAChangedJob)
{
    filter("2008, vehicle 1", QDate(2008, 1, 1), QDate(2008, 12, 31), 1);
    both("opened", [](Side& side) {
        for (db::Query* query : side.dated())
            query->open();
    });
    both("a reading and a purchase out of the period, a job moved to vehicle 2", [](Side& side) {
        insertAt(side.data.qryRun, 1, {{u"date2"_s, QDate(2011, 1, 1)}, {u"trid"_s, 1}, {u"value"_s, 99000}});
        // 500 is below the 10000 that row 10 gives vehicle 1 on 1 January 2008. Such a reading is
        // logged and saved all the same.
        insertAt(side.data.qryRun, 0, {{u"date2"_s, QDate(2008, 2, 2)}, {u"trid"_s, 1}, {u"value"_s, 500}});
        insertAt(side.data.qryPay, 2, {{u"date2"_s, QDate(2006, 1, 1)}, {u"trid"_s, 0}, {u"name"_s, u"Щётки"_s}});
        editRow(side.data.qryWork, 1, {{u"trid"_s, 2}});
    });
    // The purchase of 2006 is for vehicle 0 and fits this filter, while the reading of 2011 is for
    // vehicle 1 and does not. The next filter turns that round.
    filter("2006 to 2011, vehicle 2", QDate(2006, 1, 1), QDate(2011, 12, 31), 2);
    filter("2011, vehicle 1", QDate(2011, 1, 1), QDate(2011, 12, 31), 1);
    filter("2006 to 2011, every vehicle", QDate(2006, 1, 1), QDate(2011, 12, 31), 0);
}

} // namespace
