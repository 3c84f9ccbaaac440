/*
 * Builds a throwaway folder of tables for each test and opens a connection and two queries over
 * it. SetUp makes the tables empty, the add methods append rows, and openData then connects to the
 * folder and opens the job list. The queries refer to the connection, which reads the folder, so
 * the three are created in that order. Rows are given by position, so the column lists in SetUp
 * and the value lists in the add methods have to change together.
 */
#pragma once
// A small database for report and chart tests: the tables the reports read, made empty in a
// temporary folder, rows added by the test, and the scratch and job queries over them.

#include "db/connection/connection.h"
#include "db/query/query.h"
#include "dbase/dbf_table.h"
#include "store/screen_queries.h"
#include "tests/support/print_qt.h"
#include "tests/support/table_files.h"
#include "tests/support/test_main.h"

#include <QDate>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace reports_test {

using namespace Qt::StringLiterals;

class ReportDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::useRussianSettings();
        // A fatal failure here ends SetUp, and gtest then does not run the test body.
        ASSERT_TRUE(m_base.isValid());
        m_base.create(u"pay"_s,
            {{u"id"_s, 'N', 10, 0}, {u"date2"_s, 'D', 8, 0}, {u"date1"_s, 'N', 8, 0}, {u"name"_s, 'C', 100, 0},
                {u"count1"_s, 'N', 10, 3}, {u"mid"_s, 'N', 10, 0}, {u"value1"_s, 'N', 12, 2}, {u"pid"_s, 'N', 10, 0},
                {u"wid"_s, 'N', 10, 0}, {u"trid"_s, 'N', 10, 0}, {u"isone"_s, 'L', 1, 0}, {u"comment"_s, 'C', 100, 0}});
        m_base.create(u"fuel"_s,
            {{u"id"_s, 'N', 10, 0}, {u"trid"_s, 'N', 10, 0}, {u"pid"_s, 'N', 10, 0}, {u"date2"_s, 'D', 8, 0},
                {u"date1"_s, 'N', 8, 0}, {u"volume"_s, 'N', 10, 2}, {u"sum1"_s, 'N', 12, 2}, {u"rate"_s, 'N', 1, 0}});
        m_base.create(u"run"_s,
            {{u"id"_s, 'N', 10, 0}, {u"trid"_s, 'N', 10, 0}, {u"date2"_s, 'D', 8, 0}, {u"date1"_s, 'N', 8, 0},
                {u"value"_s, 'N', 10, 0}});
        m_base.create(u"work"_s,
            {{u"id"_s, 'N', 10, 0}, {u"name"_s, 'C', 60, 0}, {u"run"_s, 'N', 10, 0}, {u"period"_s, 'N', 4, 0},
                {u"comment"_s, 'C', 100, 0}, {u"wtid"_s, 'N', 10, 0}, {u"trid"_s, 'N', 10, 0}});
        m_base.create(u"wtype"_s, {{u"id"_s, 'N', 10, 0}, {u"name"_s, 'C', 60, 0}, {u"comment"_s, 'C', 100, 0}});
        m_base.create(u"trans"_s, {{u"id"_s, 'N', 10, 0}, {u"name"_s, 'C', 60, 0}});
    }

    void append(const char* table, const QVariantList& values) { m_base.append(QString::fromLatin1(table), values); }

    // Takes the next number of a counter shared by the run, pay and fuel tables, so ids are unique
    // across them but not consecutive within one. The day is stored twice, as a date and as the
    // numeric key from dateKey, and both must come from the same date.
    void addRun(int trid, const QDate& date, double value)
    {
        append("run", {++m_id, trid, date, testsupport::dateKey(date), value});
    }
    // The count is fixed at 1, and wid links the payment to a job added by addWork; left out, it
    // is 0.
    void addPay(int trid, const QDate& date, const QString& name, double value, int wid = 0)
    {
        append("pay", {++m_id, date, testsupport::dateKey(date), name, 1.0, 0, value, 0, wid, trid, false, QString()});
    }
    void addFuel(int trid, const QDate& date, double volume, double sum)
    {
        append("fuel", {++m_id, trid, 0, date, testsupport::dateKey(date), volume, sum, 3});
    }
    // The caller picks the id, unlike in the methods above, so that a payment can name the job in
    // its wid.
    void addWork(int id, const QString& name, int run, int period, int trid)
    {
        append("work", {id, name, run, period, QString(), 0, trid});
    }
    void addTrans(int id, const QString& name) { append("trans", {id, name}); }

    // Opens the data source and the job list under the vehicle condition, as the window has them.
    void openData(const QString& vehicleCondition)
    {
        // Until this has run, qryTemp() and qryWork() would dereference null pointers.
        m_connection = std::make_unique<db::Connection>();
        m_connection->openFolder(m_base.folder());
        m_qryTemp = std::make_unique<db::Query>(*m_connection, QStringLiteral("qryTemp"));
        // Left closed and without SQL text.
        m_qryTemp->setReadOnly(true);
        m_qryWork = std::make_unique<db::Query>(*m_connection, QStringLiteral("qryWork"));
        m_qryWork->sql() = store::WorkQueryText();
        // The condition is set and switched on before open(), so the list is filtered from the
        // start.
        m_qryWork->setFilter(vehicleCondition);
        m_qryWork->setFiltered(true);
        m_qryWork->open();
    }

    db::Query& qryTemp() { return *m_qryTemp; }
    db::Query& qryWork() { return *m_qryWork; }

    // Members are destroyed in reverse order: queries, connection, then the folder. Keep this
    // order, so that nothing outlives what it works on.
    testsupport::TableFolder m_base;
    int m_id = 0;
    std::unique_ptr<db::Connection> m_connection;
    std::unique_ptr<db::Query> m_qryTemp;
    std::unique_ptr<db::Query> m_qryWork;
};

} // namespace reports_test
