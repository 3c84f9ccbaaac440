#pragma once
// The small database of the insight tests: an empty base (with its reserved rows) in a temporary
// folder and a year of a two-car log that holds each case the pages must get right: a job never
// done, one overdue by distance only and one by time only, a job of every vehicle, a payment of
// vehicle 0, an interval with no fuel, a place with no fill-up in the period, blank amounts and
// references, and purchases that start after the period does.

#include "db/connection/connection.h"
#include "store/empty_base.h"
#include "tests/support/print_qt.h"
#include "tests/support/table_files.h"
#include "tests/support/test_main.h"

#include <QDate>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <utility>
#include <memory>

namespace insights_test {

inline const QDate kStart(2020, 1, 1);
inline const QDate kEnd(2020, 12, 31);

class InsightBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::useRussianSettings();
        ASSERT_TRUE(m_dir.isValid());
        rulmo::base::makeEmptyBase(m_dir.path());
        fillLog();
        m_connection = std::make_unique<db::Connection>();
        m_connection->openFolder(m_dir.path());
    }

    QString folder() const { return m_dir.path(); }
    db::Connection& connection() { return *m_connection; }

    // Field names in plain ASCII.
    void add(const char* table, std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        std::map<QString, QVariant> named;
        for (const auto& [field, value] : values)
            named[QString::fromLatin1(field)] = value;
        testsupport::appendNamedRow(m_dir.filePath(QLatin1String(table) + QStringLiteral(".dbf")), named);
    }
    void addRun(int trid, const QDate& day, int value)
    {
        add("run", {{"id", ++m_id}, {"trid", trid}, {"date2", day}, {"date1", testsupport::dateKey(day)}, {"value", value}});
    }
    // An empty QVariant leaves the field blank.
    void addFuel(const QVariant& trid, const QVariant& pid, const QDate& day, const QVariant& volume, const QVariant& sum)
    {
        add("fuel",
            {{"id", ++m_id}, {"trid", trid}, {"pid", pid}, {"date2", day}, {"date1", testsupport::dateKey(day)},
                {"volume", volume}, {"sum1", sum}, {"rate", 3}});
    }
    void addPay(const QVariant& trid, const QDate& day, const QString& name, const QVariant& value, const QVariant& wid,
        const QVariant& pid)
    {
        add("pay",
            {{"id", ++m_id}, {"trid", trid}, {"date2", day}, {"date1", testsupport::dateKey(day)}, {"name", name},
                {"value1", value}, {"wid", wid}, {"pid", pid}});
    }

    virtual void fillLog()
    {
        add("trans", {{"id", 1}, {"name", QStringLiteral("Лада")}});
        add("trans", {{"id", 2}, {"name", QStringLiteral("Нива")}});
        add("wtype", {{"id", 1}, {"name", QStringLiteral("Двигатель")}});
        add("wtype", {{"id", 2}, {"name", QStringLiteral("Охлаждение")}});
        add("work", {{"id", 10}, {"name", QStringLiteral("Масло")}, {"run", 5000}, {"period", 1}, {"wtid", 1}, {"trid", 1}});
        add("work", {{"id", 11}, {"name", QStringLiteral("Ремень")}, {"run", 60000}, {"period", 1}, {"wtid", 1}, {"trid", 1}});
        add("work", {{"id", 12}, {"name", QStringLiteral("Антифриз")}, {"run", 0}, {"period", 2}, {"wtid", 2}, {"trid", 0}});
        add("work", {{"id", 13}, {"name", QStringLiteral("Фильтр")}, {"run", 10000}, {"period", 0}, {"wtid", 0}, {"trid", 2}});
        add("ptype", {{"id", 1}, {"name", QStringLiteral("АЗС")}});
        add("ptype", {{"id", 2}, {"name", QStringLiteral("Сервис")}});
        add("place", {{"id", 1}, {"name", QStringLiteral("АЗС Север")}, {"ptid", 1}});
        add("place", {{"id", 2}, {"name", QStringLiteral("АЗС Юг")}, {"ptid", 1}});
        add("place", {{"id", 3}, {"name", QStringLiteral("Сервис")}, {"ptid", 2}});
        add("place", {{"id", 4}, {"name", QStringLiteral("Старая")}, {"ptid", 1}});

        addRun(1, QDate(2019, 6, 1), 5000);
        addRun(1, QDate(2020, 3, 1), 10000);
        addRun(1, QDate(2020, 6, 1), 12000);
        addRun(1, QDate(2020, 9, 1), 15500);
        addRun(2, QDate(2020, 4, 1), 1000);
        addRun(2, QDate(2020, 12, 1), 10500);

        addFuel(1, 4, QDate(2018, 5, 5), 10, 400); // the old place's one fill-up, long before the period
        addFuel(1, 1, QDate(2020, 2, 10), 40, 2000);
        addFuel(1, 1, QDate(2020, 3, 1), 30, 1560); // on the day of a reading: the interval it ends
        addFuel(1, 2, QDate(2020, 4, 15), 100, 5200);
        addFuel(1, QVariant(), QDate(2020, 5, 1), QVariant(), 300); // blank place and volume
        addFuel(2, 2, QDate(2020, 6, 1), 600, 30000);

        addPay(1, QDate(2019, 6, 1), QStringLiteral("Ремень"), 3000, 11, 3);
        addPay(1, QDate(2020, 1, 20), QStringLiteral("Антифриз"), 800, 12, 3);
        addPay(1, QDate(2020, 3, 1), QStringLiteral("Масло"), 1200, 10, 3);
        addPay(0, QDate(2020, 5, 1), QStringLiteral("Фильтр"), 400, 13, QVariant());
        addPay(1, QDate(2020, 7, 1), QStringLiteral("Мойка"), QVariant(), 0, 3); // blank amount
        addPay(QVariant(), QDate(2020, 8, 1), QStringLiteral("Шины"), 5000, QVariant(), 3); // blank vehicle and job
        addPay(1, QDate(2021, 2, 1), QStringLiteral("Масло"), 1300, 10, 3); // after the period
    }

    QTemporaryDir m_dir;
    int m_id = 100;
    std::unique_ptr<db::Connection> m_connection;
};

} // namespace insights_test
