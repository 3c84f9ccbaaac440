#pragma once
// A small database for report and chart tests: the tables the reports read, made empty in a
// temporary folder, rows added by the test, and the scratch and job queries over them.

#include "db/connection.h"
#include "db/query.h"
#include "dbase/dbf_table.h"
#include "store/screen_queries.h"

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Test failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace reports_test {

inline QString tablePath(const QTemporaryDir& dir, const char* table)
{
    return dir.filePath(QLatin1String(table) + QStringLiteral(".dbf"));
}

inline int dateKey(const QDate& date)
{
    return date.year() * 10000 + date.month() * 100 + date.day();
}

class ReportDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        ASSERT_TRUE(m_dir.isValid());
        using dbase::FieldSpec;
        dbase::Table::create(tablePath(m_dir, "pay"),
            {{"id", 'N', 10, 0}, {"date2", 'D', 8, 0}, {"date1", 'N', 8, 0}, {"name", 'C', 100, 0},
                {"count1", 'N', 10, 3}, {"mid", 'N', 10, 0}, {"value1", 'N', 12, 2}, {"pid", 'N', 10, 0},
                {"wid", 'N', 10, 0}, {"trid", 'N', 10, 0}, {"isone", 'L', 1, 0}, {"comment", 'C', 100, 0}});
        dbase::Table::create(tablePath(m_dir, "fuel"),
            {{"id", 'N', 10, 0}, {"trid", 'N', 10, 0}, {"pid", 'N', 10, 0}, {"date2", 'D', 8, 0}, {"date1", 'N', 8, 0},
                {"volume", 'N', 10, 2}, {"sum1", 'N', 12, 2}, {"rate", 'N', 1, 0}});
        dbase::Table::create(tablePath(m_dir, "run"),
            {{"id", 'N', 10, 0}, {"trid", 'N', 10, 0}, {"date2", 'D', 8, 0}, {"date1", 'N', 8, 0},
                {"value", 'N', 10, 0}});
        dbase::Table::create(tablePath(m_dir, "work"),
            {{"id", 'N', 10, 0}, {"name", 'C', 60, 0}, {"run", 'N', 10, 0}, {"period", 'N', 4, 0},
                {"comment", 'C', 100, 0}, {"wtid", 'N', 10, 0}, {"trid", 'N', 10, 0}});
        dbase::Table::create(
            tablePath(m_dir, "wtype"), {{"id", 'N', 10, 0}, {"name", 'C', 60, 0}, {"comment", 'C', 100, 0}});
        dbase::Table::create(tablePath(m_dir, "trans"), {{"id", 'N', 10, 0}, {"name", 'C', 60, 0}});
    }

    void append(const char* table, const std::vector<QVariant>& values)
    {
        auto file = dbase::Table::open(tablePath(m_dir, table), dbase::OpenMode::Shared);
        file->appendRecord(values);
    }

    void addRun(int trid, const QDate& date, double value)
    {
        append("run", {++m_id, trid, date, dateKey(date), value});
    }
    void addPay(int trid, const QDate& date, const QString& name, double value, int wid = 0)
    {
        append("pay", {++m_id, date, dateKey(date), name, 1.0, 0, value, 0, wid, trid, false, QString()});
    }
    void addFuel(int trid, const QDate& date, double volume, double sum)
    {
        append("fuel", {++m_id, trid, 0, date, dateKey(date), volume, sum, 3});
    }
    void addWork(int id, const QString& name, int run, int period, int trid)
    {
        append("work", {id, name, run, period, QString(), 0, trid});
    }
    void addTrans(int id, const QString& name) { append("trans", {id, name}); }

    // Opens the data source and the job list under the vehicle condition, as the window has them.
    void openData(const QString& vehicleCondition)
    {
        m_connection = std::make_unique<db::Connection>();
        m_connection->openFolder(m_dir.path());
        m_qryTemp = std::make_unique<db::Query>(*m_connection, QStringLiteral("qryTemp"));
        m_qryTemp->setReadOnly(true);
        m_qryWork = std::make_unique<db::Query>(*m_connection, QStringLiteral("qryWork"));
        m_qryWork->sql() = store::WorkQueryText();
        m_qryWork->setFilter(vehicleCondition);
        m_qryWork->setFiltered(true);
        m_qryWork->open();
    }

    db::Query& qryTemp() { return *m_qryTemp; }
    db::Query& qryWork() { return *m_qryWork; }

    QTemporaryDir m_dir;
    int m_id = 0;
    std::unique_ptr<db::Connection> m_connection;
    std::unique_ptr<db::Query> m_qryTemp;
    std::unique_ptr<db::Query> m_qryWork;
};

} // namespace reports_test
