#pragma once
// A small base folder (fuel, place, trans) made with the dBase library in a temporary folder, a
// connection over it, and a listener that writes down every notification of a query.

#include "db/connection/connection.h"
#include "db/query/query.h"
#include "dbase/dbf_table.h"
#include "store/screen_queries.h"
#include "tests/support/table_files.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>
#include <QVariant>

#include <string>
#include <vector>

namespace querytest {

using namespace Qt::StringLiterals;

// The fuel screen's statement, line for line, as the program has it.
inline QStringList fuelScreenSql()
{
    return store::FuelQueryText();
}

inline std::vector<dbase::FieldDefinition> fuelFields()
{
    return {{u"id"_s, 'N', 10, 0}, {u"trid"_s, 'N', 10, 0}, {u"pid"_s, 'N', 10, 0}, {u"date2"_s, 'D', 8, 0},
        {u"date1"_s, 'N', 10, 0}, {u"volume"_s, 'N', 10, 2}, {u"sum1"_s, 'N', 12, 2}, {u"rate"_s, 'N', 2, 0}};
}

struct FuelRow
{
    int id;
    QVariant trid;
    QVariant pid;
    QDate date2;
    double volume;
    double sum1;
    QVariant rate;
};

// Five fill-ups in record order. Fill-up 3 has no place, fill-up 4 names a place that does not
// exist; vehicle 0 stands for every vehicle.
inline const std::vector<FuelRow>& fuelRows()
{
    static const std::vector<FuelRow> rows = {
        {1, 12, 1, QDate(2008, 1, 10), 40.5, 1000.25, 4},
        {2, 0, 2, QDate(2008, 12, 31), 10, 250, 5},
        {3, 3, QVariant(), QDate(2007, 12, 31), 20, 500, 3},
        {4, 12, 7, QDate(2009, 1, 1), 30, 700, QVariant()},
        {5, 3, 1, QDate(2008, 6, 15), 35, 900, 2},
    };
    return rows;
}

class FuelBase : public testsupport::TableFolder
{
public:
    FuelBase()
    {
        create(u"fuel"_s, fuelFields());
        create(u"place"_s, {{u"id"_s, 'N', 10, 0}, {u"name"_s, 'C', 60, 0}});
        create(u"trans"_s, {{u"id"_s, 'N', 10, 0}, {u"name"_s, 'C', 60, 0}});
        create(u"run"_s,
            {{u"id"_s, 'N', 10, 0}, {u"trid"_s, 'N', 10, 0}, {u"date2"_s, 'D', 8, 0}, {u"date1"_s, 'N', 10, 0},
                {u"value"_s, 'N', 12, 1}});
        for (const FuelRow& r : fuelRows())
            append(u"fuel"_s, {r.id, r.trid, r.pid, r.date2, testsupport::dateKey(r.date2), r.volume, r.sum1, r.rate});
        append(u"place"_s, {0, QStringLiteral("-")});
        append(u"place"_s, {1, QStringLiteral("Лукойл")});
        append(u"place"_s, {2, QStringLiteral("Shell")});
        append(u"trans"_s, {0, QStringLiteral("-")});
        append(u"trans"_s, {3, QStringLiteral("Нива")});
        append(u"trans"_s, {12, QStringLiteral("Лада")});
        connection.openFolder(folder());
    }

    db::Connection connection;
};

// Every notification as a line of text, in order.
class RecordingListener : public db::QueryListener
{
public:
    std::vector<std::string> events;

    void queryReset() override { events.push_back("reset"); }
    void rowInserted(int row) override { events.push_back("inserted " + std::to_string(row)); }
    void rowChanged(int row) override { events.push_back("changed " + std::to_string(row)); }
    void rowRemoved(int row) override { events.push_back("removed " + std::to_string(row)); }
    void cursorMoved(int oldRow, int newRow) override
    {
        events.push_back("cursor " + std::to_string(oldRow) + "->" + std::to_string(newRow));
    }
    void stateChanged(db::QueryState state) override
    {
        static const char* const names[] = {"inactive", "browse", "edit", "insert"};
        events.push_back(std::string("state ") + names[static_cast<int>(state)]);
    }
    void fieldDisplayChanged(int field) override { events.push_back("display " + std::to_string(field)); }

    std::vector<std::string> take()
    {
        std::vector<std::string> e;
        e.swap(events);
        return e;
    }
};

} // namespace querytest
