// The maintenance page's forecast: the pace over a vehicle's readings (reference day, one reading
// per day), the forecast day it gives, and the forecast, next date and state of each job over a
// small log of six vehicles, one for each kind of reading history.

#include "insight_fixture.h"

#include "insights/maintenance_due.h"
#include "insights/maintenance_forecast.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using insights::DailyPace;
using insights::DayReading;
using insights::DueState;

QDate day(int y, int m, int d)
{
    return QDate(y, m, d);
}

TEST(MaintenancePace, ReferenceDayAndDistance)
{
    struct Case
    {
        const char* what;
        std::vector<DayReading> readings;
        std::optional<std::pair<std::int64_t, std::int64_t>> tenthsAndDays;
    };
    const Case cases[] = {
        {"no readings", {}, std::nullopt},
        {"one reading", {{day(2020, 6, 1), 10000}}, std::nullopt},
        {"all within 90 days: against the earliest",
            {{day(2020, 10, 1), 100000}, {day(2020, 10, 31), 120000}, {day(2020, 11, 30), 131000}},
            std::pair {31000, 60}},
        {"exactly 90 days back is the reference, 89 days is not",
            {{day(2020, 5, 1), 10000}, {day(2020, 7, 1), 20000}, {day(2020, 7, 2), 21000}, {day(2020, 9, 29), 65000}},
            std::pair {45000, 90}},
        {"the latest of the old days, not the earliest",
            {{day(2019, 1, 1), 0}, {day(2020, 1, 1), 50000}, {day(2020, 6, 1), 60000}}, std::pair {10000, 152}},
        {"readings that go down", {{day(2020, 1, 10), 90000}, {day(2020, 8, 1), 50000}}, std::nullopt},
        {"no distance", {{day(2020, 1, 10), 90000}, {day(2020, 8, 1), 90000}}, std::nullopt},
        {"one tenth of a kilometre", {{day(2020, 1, 1), 5}, {day(2020, 1, 2), 6}}, std::pair {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pace = insights::PaceOf(c.readings);
        ASSERT_EQ(pace.has_value(), c.tenthsAndDays.has_value());
        if (!pace)
            continue;
        EXPECT_EQ(pace->tenths, c.tenthsAndDays->first);
        EXPECT_EQ(pace->days, c.tenthsAndDays->second);
        EXPECT_EQ(pace->lastDay, c.readings.back().day);
        EXPECT_EQ(pace->lastTenths, c.readings.back().tenths);
    }
}

TEST(MaintenancePace, ForecastDayRoundsUp)
{
    // 3 100 km in 60 days from 13 100 km on 30.11.2020.
    const DailyPace pace {day(2020, 11, 30), 131000, 31000, 60};
    struct Case
    {
        std::int64_t duePointKm;
        QDate forecast;
    };
    const Case cases[] = {
        {20000, day(2021, 4, 13)}, // 6 900 km: 133.5 days, rounded up
        {16200, day(2021, 1, 29)}, // 3 100 km: exactly 60 days
        {13101, day(2020, 12, 1)}, // one km: the next day
        {13100, day(2020, 11, 30)}, // reached on the last day
        {12000, day(2020, 11, 9)}, // passed 1 100 km ago: -21.3 days, rounded up to -21
    };
    for (const Case& c : cases)
        EXPECT_EQ(insights::ForecastDate(pace, c.duePointKm), c.forecast) << c.duePointKm;
}

TEST(MaintenancePace, NextDateIsTheEarlier)
{
    insights::MaintenanceRow row;
    EXPECT_FALSE(insights::NextDate(row).isValid());
    row.dueDate = day(2021, 5, 1);
    EXPECT_EQ(insights::NextDate(row), day(2021, 5, 1));
    row.forecast = day(2021, 3, 1);
    EXPECT_EQ(insights::NextDate(row), day(2021, 3, 1));
    row.dueDate = QDate();
    EXPECT_EQ(insights::NextDate(row), day(2021, 3, 1));
    row.dueDate = day(2021, 2, 1);
    EXPECT_EQ(insights::NextDate(row), day(2021, 2, 1));
}

// Six vehicles, each with one kind of reading history and a distance job done on its first day,
// and a job of every vehicle paid as vehicle 0.
class MaintenanceForecast : public insights_test::InsightBase
{
protected:
    void fillLog() override
    {
        const char* names[] = {"Один", "Два", "Три", "Четыре", "Пять", "Шесть"};
        for (int id = 1; id <= 6; ++id)
            add("trans", {{"id", id}, {"name", QString::fromUtf8(names[id - 1])}});
        auto job = [this](int id, const QString& name, int run, double years, int trid) {
            add("work", {{"id", id}, {"name", name}, {"run", run}, {"period", years}, {"wtid", 0}, {"trid", trid}});
        };
        const QString oil = QStringLiteral("Масло");
        // 1: fewer than two readings.
        addRun(1, day(2020, 6, 1), 1000);
        job(11, oil, 5000, 0, 1);
        addPay(1, day(2020, 6, 1), oil, 1000, 11, 0);
        // 2: every reading within 90 days of the last.
        addRun(2, day(2020, 10, 1), 10000);
        addRun(2, day(2020, 10, 31), 12000);
        addRun(2, day(2020, 11, 30), 13100);
        job(12, oil, 10000, 0, 2);
        addPay(2, day(2020, 10, 1), oil, 1000, 12, 0);
        // 3: a reference exactly 90 days back; a reading after today does not count.
        addRun(3, day(2020, 5, 1), 1000);
        addRun(3, day(2020, 7, 1), 2000);
        addRun(3, day(2020, 7, 2), 2100);
        addRun(3, day(2020, 9, 29), 6500);
        addRun(3, day(2021, 3, 1), 99999);
        job(13, oil, 10000, 0, 3);
        addPay(3, day(2020, 7, 1), oil, 1000, 13, 0);
        // 4: several readings on the last day: the highest counts.
        addRun(4, day(2020, 6, 1), 5000);
        addRun(4, day(2020, 9, 29), 8000);
        addRun(4, day(2020, 9, 29), 9800);
        addRun(4, day(2020, 9, 29), 9000);
        job(14, oil, 5000, 0, 4);
        addPay(4, day(2020, 6, 1), oil, 1000, 14, 0);
        // 5: readings that go down (a new odometer).
        addRun(5, day(2020, 1, 10), 9000);
        addRun(5, day(2020, 8, 1), 5000);
        job(15, oil, 5000, 0, 5);
        addPay(5, day(2020, 1, 10), oil, 1000, 15, 0);
        // 6: overdue by distance; a job with only a time interval; a job never done.
        addRun(6, day(2020, 1, 1), 1000);
        addRun(6, day(2020, 7, 1), 10100);
        job(16, oil, 5000, 0, 6);
        addPay(6, day(2020, 1, 1), oil, 1000, 16, 0);
        job(17, QStringLiteral("Тормозная жидкость"), 0, 2, 6);
        addPay(6, day(2020, 2, 1), QStringLiteral("Тормозная жидкость"), 500, 17, 0);
        job(18, QStringLiteral("Фильтр"), 15000, 0, 6);
        // Every vehicle's, paid as vehicle 0.
        job(20, QStringLiteral("Свечи"), 30000, 0, 0);
        addPay(0, day(2020, 6, 1), QStringLiteral("Свечи"), 2000, 20, 0);
    }

    std::vector<insights::MaintenanceRow> rows(int vehicle, const QDate& today)
    {
        return insights::ComputeMaintenance(connection(), {insights_test::kStart, insights_test::kEnd, vehicle}, today);
    }

    static const insights::MaintenanceRow* find(
        const std::vector<insights::MaintenanceRow>& rows, std::int64_t vehicle, const QString& job)
    {
        const auto found = std::find_if(rows.begin(), rows.end(),
            [&](const insights::MaintenanceRow& r) { return r.vehicleId == vehicle && r.job == job; });
        return found == rows.end() ? nullptr : &*found;
    }
};

TEST_F(MaintenanceForecast, ForecastNextDateAndStatePerJob)
{
    struct Case
    {
        int vehicle;
        const char* job;
        QDate forecast;
        QDate next;
        DueState state;
    };
    const Case cases[] = {
        {1, "Масло", {}, {}, DueState::Fine}, // one reading: no pace
        {2, "Масло", day(2021, 4, 13), day(2021, 4, 13), DueState::Fine}, // 3 100 km in 60 days
        // 4 500 km in 90 days, 5 500 km to go: 16 days after today, so soon.
        {3, "Масло", day(2021, 1, 17), day(2021, 1, 17), DueState::Soon},
        {4, "Масло", day(2020, 10, 4), day(2020, 10, 4), DueState::Soon}, // 4 800 km in 120 days
        {5, "Масло", {}, {}, DueState::Fine}, // readings go down
        {6, "Масло", day(2020, 4, 10), day(2020, 4, 10), DueState::Overdue}, // 4 100 km past
        {6, "Тормозная жидкость", {}, day(2022, 2, 1), DueState::Fine}, // time only
        {6, "Фильтр", {}, {}, DueState::NeverDone},
        // The job of every vehicle, at each vehicle's own pace from its own reading then.
        {1, "Свечи", {}, {}, DueState::Fine},
        {2, "Свечи", {}, {}, DueState::Fine}, // no reading up to the day it was done
        {3, "Свечи", day(2022, 2, 1), day(2022, 2, 1), DueState::Fine},
        {4, "Свечи", day(2022, 6, 21), day(2022, 6, 21), DueState::Fine},
        {5, "Свечи", {}, {}, DueState::Fine},
        {6, "Свечи", day(2021, 8, 23), day(2021, 8, 23), DueState::Fine},
    };
    const QDate today = day(2021, 1, 1);
    const auto all = rows(0, today);
    EXPECT_EQ(all.size(), std::size(cases));
    for (const Case& c : cases) {
        const QString job = QString::fromUtf8(c.job);
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.vehicle).arg(job).toStdString());
        for (const int vehicle : {0, c.vehicle}) {
            const auto list = vehicle == 0 ? all : rows(vehicle, today);
            const insights::MaintenanceRow* row = find(list, c.vehicle, job);
            ASSERT_NE(row, nullptr) << "under vehicle " << vehicle;
            EXPECT_EQ(row->forecast, c.forecast);
            EXPECT_EQ(row->nextDate, c.next);
            EXPECT_EQ(row->state, c.state);
        }
    }
}

TEST_F(MaintenanceForecast, TodayDecidesTheReadingsAndTheSoonState)
{
    // A month earlier the forecast of vehicle 3 is 47 days off: fine, and the page's other
    // figures (counted from the period end) stay as they were.
    const auto earlier = rows(3, day(2020, 12, 1));
    const auto* oil = find(earlier, 3, QStringLiteral("Масло"));
    ASSERT_NE(oil, nullptr);
    EXPECT_EQ(oil->forecast, day(2021, 1, 17));
    EXPECT_EQ(oil->state, DueState::Fine);
    EXPECT_EQ(oil->kmLeft, 5500);
    // Before the third vehicle's last reading the pace is that of 1.5.-2.7. (1 100 km in 62 days,
    // against the earliest day), 9 900 km to go from 2 100 km: 558 days.
    const auto july = rows(3, day(2020, 7, 15));
    oil = find(july, 3, QStringLiteral("Масло"));
    ASSERT_NE(oil, nullptr);
    EXPECT_EQ(oil->forecast, day(2022, 1, 11));
    // From the day of the late reading it counts too: 93 499 km in 153 days since 29.9., the due
    // point passed 143 days before it.
    const auto later = rows(3, day(2021, 3, 1));
    oil = find(later, 3, QStringLiteral("Масло"));
    ASSERT_NE(oil, nullptr);
    EXPECT_EQ(oil->forecast, day(2020, 10, 9));
}

TEST_F(MaintenanceForecast, TableHasTheForecastAfterTheDueDate)
{
    const insights::InsightTable table = insights::MaintenanceTable(rows(6, day(2021, 1, 1)));
    const QStringList titles = insights::ColumnTitles(table);
    const qsizetype due = titles.indexOf(QStringLiteral("Срок"));
    ASSERT_GE(due, 0);
    EXPECT_EQ(titles.value(due + 1), QStringLiteral("Прогноз"));
    EXPECT_EQ(titles.back(), QStringLiteral("Состояние"));
    ASSERT_FALSE(table.rows.empty());
    // Overdue first: the oil of vehicle 6.
    EXPECT_EQ(table.rows[0].cells[static_cast<std::size_t>(due + 1)].toDate(), day(2020, 4, 10));
    EXPECT_EQ(table.rows[0].cells.back().toString(), QStringLiteral("просрочено"));
    EXPECT_TRUE(table.totals.cells.back().toString().startsWith(QStringLiteral("просрочено: 1")));
}

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runTests<QCoreApplication>(argc, argv);
}
