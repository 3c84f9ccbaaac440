#pragma once
// A base folder with the program's ten tables, made by the empty-database maker in a temporary
// folder and filled with a few rows that exercise the joins and the report statements.

#include "db/connection/connection.h"
#include "tests/support/print_qt.h"
#include "tests/support/table_files.h"
#include "tests/support/test_files.h"
#include "store/empty_base.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace conntest {

// The tables of a new database as the maker writes them (reserved rows with id 0, units 1..5,
// nine key-table rows), with the rows of the report tests added:
//   trans: 12 "Лада", 3 "Нива"; place: 1 "Лукойл", 2 "Shell"; work: 1 (vehicle 3), 2 (vehicle 77);
//   fuel:  1 (trid 12, pid 1), 2 (trid 0, pid 0), 3 (trid 3, pid NULL), 4 (trid 12, pid 7: no such
//          place), 5 (trid 3, pid 1), 6 (trid 99: no such vehicle, pid 2);
//   run:   readings of vehicles 3 and 12; pay: purchases of vehicles 3, 12 and 0, two for job 1.
class Base : public testsupport::TableFolder
{
public:
    Base()
    {
        rulmo::base::makeEmptyBase(folder());
        append("trans", {{12, QStringLiteral("Лада")}, {3, QStringLiteral("Нива")}});
        append("place",
            {{1, QStringLiteral("Лукойл"), QStringLiteral("у дома"), 1},
                {2, QStringLiteral("Shell"), QVariant(), QVariant()}});
        append("ptype", {{1, QStringLiteral("АЗС")}});
        append("wtype", {{1, QStringLiteral("ТО"), QStringLiteral("плановое")}});
        append("work",
            {{1, QStringLiteral("Замена масла"), 10000, 1, QVariant(), 1, 3},
                {2, QStringLiteral("Ремень"), 60000, 4, QVariant(), QVariant(), 77}});

        append("fuel",
            {{1, 12, 1, QDate(2008, 1, 10), 20080110, 40.5, 1000.25, 4},
                {2, 0, 0, QDate(2008, 12, 31), 20081231, 10.0, 250.0, 5},
                {3, 3, QVariant(), QDate(2007, 12, 31), 20071231, 20.0, 500.0, 3},
                {4, 12, 7, QDate(2009, 1, 1), 20090101, 30.0, 700.0, QVariant()},
                {5, 3, 1, QDate(2008, 6, 15), 20080615, 35.0, 900.0, 2},
                {6, 99, 2, QDate(2008, 3, 1), 20080301, 5.5, 110.0, 1}});
        append("run",
            {{1, 3, QDate(2007, 6, 1), 20070601, 1000}, {2, 3, QDate(2007, 12, 20), 20071220, 5000},
                {3, 3, QDate(2008, 3, 15), 20080315, 8000}, {4, 3, QDate(2008, 11, 30), 20081130, 15000},
                {5, 12, QDate(2007, 5, 1), 20070501, 20000}, {6, 12, QDate(2008, 2, 10), 20080210, 21000},
                {7, 12, QDate(2008, 2, 20), 20080220, 21500}, {8, 12, QDate(2009, 2, 1), 20090201, 30000}});
        append("pay",
            {{1, QDate(2007, 3, 15), 20070315, QStringLiteral("Покупка"), 1.0, 1, 100000.0, 1, 0, 3, true,
                 QStringLiteral("первая")},
                {2, QDate(2008, 2, 1), 20080201, QStringLiteral("Масло"), 4.0, 2, 1500.5, 2, 1, 3, false, QVariant()},
                {3, QDate(2008, 7, 1), 20080701, QStringLiteral("Фильтр"), 1.0, 1, 300.0, QVariant(), 1, 3, QVariant(),
                    QVariant()},
                {4, QDate(2008, 2, 25), 20080225, QStringLiteral("Щётки"), 2.0, 1, 450.25, 0, 0, 0, false, QVariant()},
                {5, QDate(2008, 5, 5), 20080505, QStringLiteral("Шины"), 4.0, 1, 12000.0, 7, 2, 12, false, QVariant()},
                {6, QDate(2009, 3, 3), 20090303, QStringLiteral("Аккумулятор"), 1.0, 1, 4000.0, 1, 0, 12, true,
                    QVariant()}});
    }

    QByteArray bytes(const char* table) const { return testsupport::readFile(path(QString::fromLatin1(table))); }

    void append(const char* table, const QList<QVariantList>& rows)
    {
        for (const QVariantList& row : rows)
            TableFolder::append(QString::fromLatin1(table), row);
    }
};

// Every row of a result as text cells ("" for NULL), for comparisons.
inline std::vector<QStringList> rowsOf(db::ResultSet& rs)
{
    std::vector<QStringList> rows;
    while (rs.next()) {
        QStringList cells;
        for (int c = 0; c < rs.columnCount(); ++c)
            cells << (rs.isNull(c) ? QString() : rs.text(c));
        rows.push_back(cells);
    }
    return rows;
}

inline QStringList namesOf(const db::ResultSet& rs)
{
    QStringList names;
    for (int c = 0; c < rs.columnCount(); ++c)
        names << rs.columnName(c);
    return names;
}

} // namespace conntest
