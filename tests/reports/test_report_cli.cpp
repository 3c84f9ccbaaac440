// rulmo-report over a program folder: settings read, data source prepared as at start-up, the
// report, the log section, a chart's bars and the printed report.

#include "report_cli.h"

#include "dbase/dbf_table.h"
#include "reports/report_actions.h"
#include "tests/support/print_qt.h"
#include "tests/support/table_files.h"
#include "tests/support/test_files.h"
#include "tests/support/test_main.h"
#include "store/empty_base.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Builds a small program folder on disk for the test and runs the command in-process on it. The
// expected numbers in the tests are worked out from the rows that SetUp appends, so changing a row
// there means recalculating them.
class ReportCli : public ::testing::Test
{
protected:
    // The order matters: folders first, then the copied files, then the tables, then their rows. A
    // failed ASSERT here is fatal, so the test body does not run on a half-built folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("rulmo"));
        ASSERT_TRUE(QDir().mkpath(m_folder + QStringLiteral("/reports")));
        // QFile::copy does not create missing directories, so the mkpath above has to come first.
        // It made both the program folder and its reports subfolder in one call.
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(RULMO_SOURCE_DIR "/assets/rulmo.dsn"), m_folder + QStringLiteral("/rulmo.dsn")));
        ASSERT_TRUE(QFile::copy(
            QStringLiteral(RULMO_SOURCE_DIR "/assets/reports/main.frf"), reports::MainTemplatePath(m_folder)));
        rulmo::base::makeEmptyBase(m_folder + QStringLiteral("/base"));

        append(u"trans"_s, {{u"id"_s, 1}, {u"name"_s, QStringLiteral("Лада")}});
        // The job is due after 5000 km or one year, whichever comes first. The maintenance,
        // calendar and reminder tests depend on both limits, and its id 5 is what the oil payment
        // below refers to.
        append(u"work"_s,
            {{u"id"_s, 5}, {u"name"_s, QStringLiteral("Замена масла")}, {u"run"_s, 5000}, {u"period"_s, 1},
                {u"trid"_s, 1}});
        // Odometer readings, not distances: the steps between them are 500 km and 1100 km. From
        // the first to the last there are 1600 km in 101 days, the pace behind the forecasts.
        addRun(1, QDate(2008, 1, 10), 1000);
        addRun(1, QDate(2008, 2, 20), 1500);
        addRun(1, QDate(2008, 4, 20), 2600);
        // This payment carries job 5, which makes 10.01.2008, at a reading of 1000, the day the
        // job was last done. The others have wid 0 and belong to no job.
        addPay(1, QDate(2008, 1, 10), QStringLiteral("Масло"), 1000.5, 5);
        addPay(1, QDate(2008, 3, 20), QStringLiteral("Фильтр"), 500.25, 0);
        // Vehicle 0 marks a payment shared by every vehicle, so it also enters the sums of vehicle
        // 1. It is dated after the April periods used below, which separates overall totals from
        // period totals.
        addPay(0, QDate(2008, 5, 2), QStringLiteral("Общее"), 70, 0);
    }

    // Values are keyed by column name, so callers need not know the column order of the table. The
    // table is named without folder or extension, and its file must already exist in base.
    void append(const QString& table, const std::map<QString, QVariant>& values)
    {
        testsupport::appendNamedRow(m_folder + QStringLiteral("/base/") + table + QStringLiteral(".dbf"), values);
    }
    void addRun(int trid, const QDate& date, double value)
    {
        // The day is stored twice, as a date in date2 and as its numeric key in date1. Deriving
        // both from one argument keeps them in agreement.
        append(u"run"_s,
            {{u"id"_s, ++m_id}, {u"trid"_s, trid}, {u"date2"_s, date}, {u"date1"_s, testsupport::dateKey(date)},
                {u"value"_s, value}});
    }
    void addPay(int trid, const QDate& date, const QString& name, double value, int wid)
    {
        append(u"pay"_s,
            {{u"id"_s, ++m_id}, {u"trid"_s, trid}, {u"date2"_s, date}, {u"date1"_s, testsupport::dateKey(date)},
                {u"name"_s, name}, {u"value1"_s, value}, {u"wid"_s, wid}});
    }
    // Has to be called before run(), since the settings are read when the command starts. Tests
    // that skip it run with no rulmo.ini in the folder.
    void writeSettings(const QByteArray& content)
    {
        testsupport::writeFile(m_folder + QStringLiteral("/rulmo.ini"), content);
    }

    // Standard output is kept as lines so that tests can index them, while the error text stays
    // whole so that its final newline can be compared too.
    struct Run
    {
        int code;
        QStringList out;
        QString err;
    };
    Run run(QStringList arguments)
    {
        QString outText;
        QString errText;
        QTextStream out(&outText);
        QTextStream err(&errText);
        // The PDF writer is passed in as an argument; giving the real one here lets the --pdf
        // tests produce an actual file.
        const int code = reports_cli::RunReportCli(arguments, out, err, reports::WriteReportPdf);
        out.flush();
        // Text ending in a newline splits into one extra empty string, which is dropped: "a\nb\n"
        // gives two lines, and no output gives an empty list instead of one empty line. Just one
        // is removed, so blank lines inside the output survive for the places page check.
        QStringList lines = outText.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        return Run {code, lines, errText};
    }

    // Deletes the directory with its contents when the fixture is destroyed, so tests share no
    // files.
    QTemporaryDir m_dir;
    // A subfolder of the temporary directory, which leaves room beside it for output files and for
    // paths that must not exist.
    QString m_folder;
    // Shared by readings and payments and incremented before use: the readings get 1 to 3, the
    // payments 4 to 6.
    int m_id = 0;
};

TEST_F(ReportCli, PrintsTheReportThenTheLog)
{
    // The two dates are written differently on purpose: day.month.year and ISO forms are both
    // accepted, even in one command line.
    const Run result = run({m_folder, QStringLiteral("--from"), QStringLiteral("01.03.2008"), QStringLiteral("--to"),
        QStringLiteral("2008-04-30"), QStringLiteral("--vehicle"), QStringLiteral("1"), QStringLiteral("--job"),
        QStringLiteral("5")});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    ASSERT_EQ(result.out.size(), 10) << result.out.join(QLatin1Char('\n')).toStdString();
    // The total is the last reading, 2600. The period's share is measured from the last reading
    // before it: 2600 on 20.04 less 1500 on 20.02 gives 1100.
    EXPECT_EQ(result.out[0], QStringLiteral("Итого пробег (км): 2600, за период: 1100"));
    EXPECT_EQ(result.out[1], QStringLiteral("Первая покупка: 10.01.2008 (Масло)"));
    // The total is 1000.50 + 500.25 + 70 = 1570.75, including the shared payment made after the
    // period ends. Between 01.03 and 30.04 lies just the 500.25.
    EXPECT_EQ(result.out[3], QStringLiteral("Итого затрат (руб):    1 570,75, за период:     500,25"));
    // Done at 1000 with an interval of 5000, the job falls due at 6000; the last reading is 2600,
    // so 3400 km remain.
    EXPECT_EQ(result.out[6],
        QStringLiteral("Работа \"Замена масла\" была выполнена последний раз 10.01.2008 на "
                       "пробеге 1000, остался пробег: 3400, осталось лет: 1"));
    // With the size fixed at 10 above, this is the last line, so the log section is empty here.
    EXPECT_EQ(result.out[9], QStringLiteral("--- log"));
    // The file data source beside the program now names its base, as at start-up.
    QFile dsn(m_folder + QStringLiteral("/rulmo.dsn"));
    ASSERT_TRUE(dsn.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(dsn.readAll()).contains(QStringLiteral("DefaultDir=")));
}

TEST_F(ReportCli, TakesWhatTheSettingsHold)
{
    // The filter comes from this file because the command line below gives nothing but the folder.
    // None of the fixture's readings or payments carries vehicle 2.
    writeSettings(
        "[Options]\nCopyDSNFroStart=1\n[Filter]\nWorkID=5\nTransID=2\nDateBegin=01.03.2008\nDateEnd=30.04.2008\n");
    const Run result = run({m_folder});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    // Vehicle 2 has no payment of its own: only the one of every vehicle counts.
    ASSERT_GE(result.out.size(), 2);
    EXPECT_EQ(result.out[0], QStringLiteral("Итого пробег (км): 0, за период: 0"));
    // The purchase of 02.05 is found although the period ends on 30.04: the first purchase is
    // looked up without regard to the period.
    EXPECT_EQ(result.out[1], QStringLiteral("Первая покупка: 02.05.2008 (Общее)"));
    EXPECT_EQ(result.out.back(), QStringLiteral("--- log"));
}

TEST_F(ReportCli, WarnsAfterTheLogLineWhenNothingWasBought)
{
    // An empty database: no payment of any vehicle.
    ASSERT_TRUE(QDir(m_folder + QStringLiteral("/base")).removeRecursively());
    // The base is made anew because SetUp has already put payments into the old one.
    rulmo::base::makeEmptyBase(m_folder + QStringLiteral("/base"));
    const Run result = run({m_folder, QStringLiteral("--vehicle"), QStringLiteral("0"), QStringLiteral("--from"),
        QStringLiteral("01.01.2009"), QStringLiteral("--to"), QStringLiteral("01.02.2009")});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    ASSERT_EQ(result.out.size(), 11);
    // The report keeps its length and the marker stays at index 9, so the warning is the single
    // log entry. A missing first purchase is no failure: the exit code remains 0 and a fixed date
    // stands in.
    EXPECT_EQ(result.out[9], QStringLiteral("--- log"));
    EXPECT_EQ(
        result.out[10], QStringLiteral("ВНИМАНИЕ! Дата первой покупки неопределена и установлена на 01.01.2000 !!!"));
}

TEST_F(ReportCli, PrintsChartBarsInOrder)
{
    const QStringList period {QStringLiteral("--from"), QStringLiteral("01.01.2008"), QStringLiteral("--to"),
        QStringLiteral("31.05.2008"), QStringLiteral("--vehicle"), QStringLiteral("1")};
    Run result = run(QStringList {m_folder, QStringLiteral("--chart"), QStringLiteral("expense")} + period);
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    // Expense bars run from the newest month to the oldest, and months without a payment get no
    // bar. Amounts are shown whole, 500.25 as 500 and 1000.5 as 1000, and May holds the payment
    // shared by every vehicle.
    EXPECT_EQ(result.out,
        (QStringList {QStringLiteral("5.2008\t70"), QStringLiteral("3.2008\t500"), QStringLiteral("1.2008\t1000")}));
    result = run(QStringList {m_folder, QStringLiteral("--chart"), QStringLiteral("mileage")} + period);
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    // Mileage runs the other way, oldest first. January is 0 because no reading precedes the first
    // one; then 1500 - 1000 = 500 and 2600 - 1500 = 1100. March has no reading and so no bar.
    EXPECT_EQ(result.out,
        (QStringList {QStringLiteral("1.2008\t0"), QStringLiteral("2.2008\t500"), QStringLiteral("4.2008\t1100")}));
    // The fixture has no fill-ups: an empty chart prints nothing and still counts as success.
    result = run(QStringList {m_folder, QStringLiteral("--chart"), QStringLiteral("fuel")} + period);
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
}

TEST_F(ReportCli, UnknownVehicleOrJobIsAnError)
{
    // Both values are well-formed numbers, so the command line itself is accepted and the failure
    // shows up in the base. Hence exit code 1, not the 2 of a malformed command line.
    const std::vector<std::pair<QStringList, QString>> cases {
        {{QStringLiteral("--vehicle"), QStringLiteral("7")}, QStringLiteral("Транспортного средства с кодом 7 нет в базе")},
        {{QStringLiteral("--job"), QStringLiteral("9")}, QStringLiteral("Работы с кодом 9 нет в базе")},
    };
    for (const auto& [arguments, message] : cases) {
        const Run result = run(QStringList {m_folder} + arguments);
        EXPECT_EQ(result.code, 1) << message.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
        // Compared whole, so nothing else may be written to the error stream.
        EXPECT_EQ(result.err, QStringLiteral("rulmo-report: ") + message + QStringLiteral("\n"));
    }
    // Known ids, and 0 for every vehicle and no job, run.
    EXPECT_EQ(run({m_folder, QStringLiteral("--vehicle"), QStringLiteral("1"), QStringLiteral("--job"),
                  QStringLiteral("5")}).code,
        0);
    EXPECT_EQ(run({m_folder, QStringLiteral("--vehicle"), QStringLiteral("0"), QStringLiteral("--job"),
                  QStringLiteral("0")}).code,
        0);
}

TEST_F(ReportCli, PrintsAnInsightPage)
{
    const QStringList period {QStringLiteral("--from"), QStringLiteral("01.01.2008"), QStringLiteral("--to"),
        QStringLiteral("31.12.2008"), QStringLiteral("--vehicle"), QStringLiteral("1")};
    // A page is tab-separated text: titles, rows, then totals. The complete list is compared, so
    // column order and empty cells count. Days left, 10, run from the period's end on 31.12.2008
    // to the due date 10.01.2009, not to the forecast, which has passed by then.
    const std::vector<std::pair<QString, QStringList>> cases {
        {QStringLiteral("maintenance"),
            {QStringLiteral(
                 "Работа\tВид работы\tТранспорт\tИнтервал (км)\tИнтервал (лет)\tВыполнена\t"
                 "Пробег тогда (км)\tПройдено с тех пор (км)\tОсталось (км)\tСрок\tПрогноз\tОсталось дней\tСостояние"),
                // Ten days before the year's interval runs out; at 1 600 km in 101 days the
                // distance comes due in 215 days from 20.04.2008.
                QStringLiteral("Замена масла\t<Не указан>\tЛада\t5000\t1,00\t10.01.2008\t1000\t1600\t3400\t"
                               "10.01.2009\t21.11.2008\t10\tскоро"),
                QStringLiteral("Итого: 1\t\t\t\t\t\t\t\t\t\t\t\tпросрочено: 0, скоро: 1")}},
        {QStringLiteral("economy"),
            {QStringLiteral("Транспорт\tС\tПо\tПробег (км)\tЗаправок\tТопливо (л)\tСумма (руб)\tл/100 км\tруб/км"),
                // No fill-ups: the intervals are shown, with no consumption.
                QStringLiteral("Лада\t10.01.2008\t20.02.2008\t500\t0\t0,00\t0,00\t\t"),
                QStringLiteral("Лада\t20.02.2008\t20.04.2008\t1100\t0\t0,00\t0,00\t\t"),
                QStringLiteral("Итого\t\t\t1600\t\t0,00\t0,00\t\t")}},
    };
    for (const auto& [page, lines] : cases) {
        const Run result = run(QStringList {m_folder, QStringLiteral("--page"), page} + period);
        ASSERT_EQ(result.code, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, lines) << result.out.join(u'\n').toStdString();
    }
    // The places page: two tables, an empty line between them.
    const Run places = run(QStringList {m_folder, QStringLiteral("--page"), QStringLiteral("places")} + period);
    ASSERT_EQ(places.code, 0) << places.err.toStdString();
    // Counts empty lines exactly; run() has already removed the one produced by the final newline.
    EXPECT_EQ(places.out.count(QString()), 1);
    const Run ownership = run(QStringList {m_folder, QStringLiteral("--page"), QStringLiteral("ownership")} + period);
    ASSERT_EQ(ownership.code, 0) << ownership.err.toStdString();
    ASSERT_EQ(ownership.out.size(), 4); // header, 2008, the whole period, totals
    EXPECT_TRUE(ownership.out[1].startsWith(QStringLiteral("Лада\t2008\t0,00\t"))) << ownership.out[1].toStdString();

    // An unknown page name, and a page asked for together with a chart, are both command line
    // errors, reported with code 2 and no output.
    for (const QStringList& wrong : {QStringList {QStringLiteral("--page"), QStringLiteral("costs")},
             QStringList {QStringLiteral("--page"), QStringLiteral("economy"), QStringLiteral("--chart"),
                 QStringLiteral("fuel")}}) {
        const Run result = run(QStringList {m_folder} + wrong);
        EXPECT_EQ(result.code, 2) << wrong.join(u' ').toStdString();
        EXPECT_TRUE(result.out.isEmpty());
    }
}

TEST_F(ReportCli, TodaySetsTheDayTheMaintenancePageCountsFrom)
{
    struct Case
    {
        QString today;
        QString due; // "Срок"
        QString forecast; // "Прогноз"
        QString kmLeft;
        QString daysLeft;
    };
    // Days left count to the due date: 25.04.2008 to 10.01.2009 is 260 days, and from 01.03.2008
    // it is 315. In the last case 4500 km at 500 km per 41 days take 369 days, which from the
    // reading of 20.02.2008 leads to 23.02.2009.
    const Case cases[] = {
        // The period ends on that day; the pace is 1 600 km in the 101 days to 20.04.2008.
        {QStringLiteral("2008-04-25"), QStringLiteral("10.01.2009"), QStringLiteral("21.11.2008"),
            QStringLiteral("3400"), QStringLiteral("260")},
        {QStringLiteral("25.04.2008"), QStringLiteral("10.01.2009"), QStringLiteral("21.11.2008"),
            QStringLiteral("3400"), QStringLiteral("260")},
        // Only the readings up to that day: 500 km in 41 days, 4 500 km to go.
        {QStringLiteral("01.03.2008"), QStringLiteral("10.01.2009"), QStringLiteral("23.02.2009"),
            QStringLiteral("4500"), QStringLiteral("315")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toStdString());
        const Run result = run({m_folder, QStringLiteral("--page"), QStringLiteral("maintenance"),
            QStringLiteral("--today"), c.today, QStringLiteral("--vehicle"), QStringLiteral("1")});
        ASSERT_EQ(result.code, 0) << result.err.toStdString();
        ASSERT_EQ(result.out.size(), 3);
        // Cells are looked up by column title, so the check does not depend on column positions.
        // Splitting keeps empty cells, which is what makes title and cell indexes match.
        const QStringList titles = result.out[0].split(u'\t');
        const QStringList cells = result.out[1].split(u'\t');
        ASSERT_EQ(cells.size(), titles.size());
        EXPECT_EQ(cells[titles.indexOf(QStringLiteral("Срок"))], c.due);
        EXPECT_EQ(cells[titles.indexOf(QStringLiteral("Прогноз"))], c.forecast);
        EXPECT_EQ(cells[titles.indexOf(QStringLiteral("Осталось (км)"))], c.kmLeft);
        EXPECT_EQ(cells[titles.indexOf(QStringLiteral("Осталось дней"))], c.daysLeft);
        // The same day gives the same page.
        EXPECT_EQ(run({m_folder, QStringLiteral("--page"), QStringLiteral("maintenance"), QStringLiteral("--today"),
                          c.today, QStringLiteral("--vehicle"), QStringLiteral("1")})
                      .out,
            result.out);
    }
}

TEST_F(ReportCli, WritesTheCalendarOfDueDates)
{
    struct Case
    {
        QString today;
        QString start;
    };
    // The forecast's day, and today once it has passed.
    const Case cases[] = {{QStringLiteral("2008-04-25"), QStringLiteral("2008-11-21")},
        {QStringLiteral("2009-01-05"), QStringLiteral("2009-01-05")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toStdString());
        // The name contains a space, and both cases write to the same path, so the second run has
        // to replace the calendar left by the first.
        const QString path = m_dir.filePath(QStringLiteral("due dates.ics"));
        const Run result = run({m_folder, QStringLiteral("--vehicle"), QStringLiteral("1"), QStringLiteral("--today"),
            c.today, QStringLiteral("--ics"), path});
        ASSERT_EQ(result.code, 0) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
        // Prefers the system interpreter over whichever python3 stands first in PATH, and falls
        // back to PATH if it is absent.
        const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
            ? QStringLiteral("/usr/bin/python3")
            : QStringLiteral("python3");
        QProcess reader;
        reader.start(python, {QStringLiteral(READ_CALENDAR_SCRIPT), path});
        // False both when the interpreter could not be started and when it takes over 30 seconds;
        // the exit code means something only after this has succeeded.
        ASSERT_TRUE(reader.waitForFinished(30000));
        ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        const QJsonArray events
            = QJsonDocument::fromJson(reader.readAllStandardOutput()).object()[u"events"_s].toArray();
        ASSERT_EQ(events.size(), 1);
        const QJsonObject event = events[0].toObject();
        // The identifier is built from the job and vehicle ids, not from the date. It stays the
        // same in both cases although the start differs, so a calendar can recognise a later
        // export as the same event.
        EXPECT_EQ(event[u"uid"_s].toString(), QStringLiteral("work-5-trans-1@rulmo"));
        EXPECT_EQ(event[u"start"_s].toString(), c.start);
        EXPECT_TRUE(event[u"start_is_date"_s].toBool());
        EXPECT_EQ(event[u"summary"_s].toString(), QStringLiteral("Замена масла — Лада"));
        const QString description = event[u"description"_s].toString();
        EXPECT_TRUE(
            description.contains(QStringLiteral("Интервал (км): 5000\nИнтервал (лет): 1,00\nВыполнена: 10.01.2008")))
            << description.toStdString();
        // The description keeps the computed forecast even when the event itself has been moved to
        // today.
        EXPECT_TRUE(description.contains(QStringLiteral("Прогноз: 21.11.2008"))) << description.toStdString();
        // Negative means before the start: the alarm goes off a week ahead.
        EXPECT_EQ(event[u"alarms"_s].toArray()[0].toObject()[u"trigger_days"_s].toDouble(), -7.0);
    }
}

TEST_F(ReportCli, RemindsOfWhatIsOverdueOrDueWithinTheDays)
{
    // No session bus: it only prints.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    struct Case
    {
        QString today;
        // Extra arguments for the case; when empty, the default window of 14 days applies.
        QStringList days;
        QString line;
    };
    // The window includes its last day: from 07.11 the forecast of 21.11 is exactly 14 days off
    // and is listed, from 06.11 it is 15 and is not. With 0 days, work due today still counts.
    // Overdue is judged by the forecast, although the yearly date 10.01.2009 is still to come.
    const Case cases[] = {
        {QStringLiteral("2008-11-10"), {}, QStringLiteral("Замена масла — Лада: через 11 дн. (21.11.2008)")},
        {QStringLiteral("2008-11-07"), {}, QStringLiteral("Замена масла — Лада: через 14 дн. (21.11.2008)")},
        {QStringLiteral("2008-11-06"), {}, QStringLiteral("Работ к сроку в ближайшие 14 дн. нет")},
        {QStringLiteral("2008-11-10"), {QStringLiteral("--days"), QStringLiteral("5")},
            QStringLiteral("Работ к сроку в ближайшие 5 дн. нет")},
        {QStringLiteral("2008-11-21"), {QStringLiteral("--days"), QStringLiteral("0")},
            QStringLiteral("Замена масла — Лада: сегодня (21.11.2008)")},
        {QStringLiteral("2008-12-01"), {}, QStringLiteral("Замена масла — Лада: просрочено (21.11.2008)")},
    };
    for (const Case& c : cases) {
        const Run result
            = run(QStringList {m_folder, QStringLiteral("--remind"), QStringLiteral("--today"), c.today} + c.days);
        // The code is 0 whether or not something is due, so the printed line alone tells the two
        // apart.
        EXPECT_EQ(result.code, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, QStringList {c.line}) << c.today.toStdString();
    }
}

TEST_F(ReportCli, WritesThePrintedReport)
{
    const QString pdf = m_dir.filePath(QStringLiteral("report.pdf"));
    const Run result = run({m_folder, QStringLiteral("--from"), QStringLiteral("01.03.2008"), QStringLiteral("--to"),
        QStringLiteral("30.04.2008"), QStringLiteral("--vehicle"), QStringLiteral("1"), QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    QProcess process;
    // The final "-" sends the extracted text to standard output, and UTF-8 is requested so that
    // the Cyrillic text decodes properly below.
    process.start(
        QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(process.waitForFinished(30000));
    // Runs of spaces and line breaks become single spaces. The report lines get the same
    // treatment, so column padding and wrapping on the page do not break the comparison.
    const QString text = QString::fromUtf8(process.readAllStandardOutput()).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("01.03.2008"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("30.04.2008")));
    EXPECT_TRUE(text.contains(QStringLiteral("Транспорт: Лада")));
    // The nine report lines are printed to the output as well as to the PDF; index 9 is the log
    // marker, which does not belong to the page.
    for (qsizetype i = 0; i < 9; ++i)
        EXPECT_TRUE(text.contains(result.out[i].simplified())) << result.out[i].toStdString();
}

TEST_F(ReportCli, WrongCommandLinesAndMissingFolders)
{
    struct Case
    {
        QStringList arguments;
        int code;
    };
    // Code 2 means the command line cannot be accepted: an impossible date, a missing or malformed
    // value, an unknown option, modes that exclude each other, or --days without --remind. Code 1
    // means it was understood but the program folder does not exist.
    const Case cases[] = {
        {{}, 2},
        {{m_folder, QStringLiteral("--from"), QStringLiteral("31.02.2008")}, 2},
        {{m_folder, QStringLiteral("--to")}, 2},
        {{m_folder, QStringLiteral("--vehicle"), QStringLiteral("x")}, 2},
        {{m_folder, QStringLiteral("--chart"), QStringLiteral("pie")}, 2},
        {{m_folder, QStringLiteral("--colour")}, 2},
        {{m_folder, QStringLiteral("--today"), QStringLiteral("2008-02-30")}, 2},
        {{m_folder, QStringLiteral("--ics")}, 2},
        {{m_folder, QStringLiteral("--ics"), m_dir.filePath(QStringLiteral("a.ics")), QStringLiteral("--page"),
             QStringLiteral("maintenance")},
            2},
        {{m_folder, QStringLiteral("--ics"), m_dir.filePath(QStringLiteral("a.ics")), QStringLiteral("--remind")}, 2},
        {{m_folder, QStringLiteral("--remind"), QStringLiteral("--chart"), QStringLiteral("fuel")}, 2},
        {{m_folder, QStringLiteral("--days"), QStringLiteral("3")}, 2},
        {{m_folder, QStringLiteral("--remind"), QStringLiteral("--days"), QStringLiteral("-1")}, 2},
        {{m_dir.filePath(QStringLiteral("nowhere"))}, 1},
        {{m_dir.filePath(QStringLiteral("nowhere")), QStringLiteral("--remind")}, 1},
    };
    for (const Case& c : cases) {
        const Run result = run(c.arguments);
        EXPECT_EQ(result.code, c.code) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(result.err.isEmpty());
    }
    // A missing template fails the printed report with the file's name.
    QFile::remove(reports::MainTemplatePath(m_folder));
    // The command line is valid here, so the failure yields 1. The folder can be altered freely
    // because it belongs to this test alone.
    const Run result = run({m_folder, QStringLiteral("--pdf"), m_dir.filePath(QStringLiteral("x.pdf"))});
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(result.err.contains(QStringLiteral("main.frf"))) << result.err.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    // The expected texts contain Russian number formatting, such as the decimal comma in 1 570,75,
    // so the locale is fixed here and not taken from the machine.
    return testsupport::runTests<QApplication>(argc, argv, testsupport::Locale::Russian);
}
