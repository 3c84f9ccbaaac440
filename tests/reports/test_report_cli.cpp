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

class ReportCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("rulmo"));
        ASSERT_TRUE(QDir().mkpath(m_folder + QStringLiteral("/reports")));
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(RULMO_SOURCE_DIR "/assets/rulmo.dsn"), m_folder + QStringLiteral("/rulmo.dsn")));
        ASSERT_TRUE(QFile::copy(
            QStringLiteral(RULMO_SOURCE_DIR "/assets/reports/main.frf"), reports::MainTemplatePath(m_folder)));
        rulmo::base::makeEmptyBase(m_folder + QStringLiteral("/base"));

        append(u"trans"_s, {{u"id"_s, 1}, {u"name"_s, QStringLiteral("Лада")}});
        append(u"work"_s,
            {{u"id"_s, 5}, {u"name"_s, QStringLiteral("Замена масла")}, {u"run"_s, 5000}, {u"period"_s, 1},
                {u"trid"_s, 1}});
        addRun(1, QDate(2008, 1, 10), 1000);
        addRun(1, QDate(2008, 2, 20), 1500);
        addRun(1, QDate(2008, 4, 20), 2600);
        addPay(1, QDate(2008, 1, 10), QStringLiteral("Масло"), 1000.5, 5);
        addPay(1, QDate(2008, 3, 20), QStringLiteral("Фильтр"), 500.25, 0);
        addPay(0, QDate(2008, 5, 2), QStringLiteral("Общее"), 70, 0);
    }

    void append(const QString& table, const std::map<QString, QVariant>& values)
    {
        testsupport::appendNamedRow(m_folder + QStringLiteral("/base/") + table + QStringLiteral(".dbf"), values);
    }
    void addRun(int trid, const QDate& date, double value)
    {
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
    void writeSettings(const QByteArray& content)
    {
        testsupport::writeFile(m_folder + QStringLiteral("/rulmo.ini"), content);
    }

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
        const int code = reports_cli::RunReportCli(arguments, out, err);
        out.flush();
        QStringList lines = outText.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        return Run {code, lines, errText};
    }

    QTemporaryDir m_dir;
    QString m_folder;
    int m_id = 0;
};

TEST_F(ReportCli, PrintsTheReportThenTheLog)
{
    const Run result = run({m_folder, QStringLiteral("--from"), QStringLiteral("01.03.2008"), QStringLiteral("--to"),
        QStringLiteral("2008-04-30"), QStringLiteral("--vehicle"), QStringLiteral("1"), QStringLiteral("--job"),
        QStringLiteral("5")});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    ASSERT_EQ(result.out.size(), 10) << result.out.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(result.out[0], QStringLiteral("Итого пробег (км): 2600, за период: 1100"));
    EXPECT_EQ(result.out[1], QStringLiteral("Первая покупка: 10.01.2008 (Масло)"));
    EXPECT_EQ(result.out[3], QStringLiteral("Итого затрат (руб):    1 570,75, за период:     500,25"));
    EXPECT_EQ(result.out[6],
        QStringLiteral("Работа \"Замена масла\" была выполнена последний раз 10.01.2008 на "
                       "пробеге 1000, остался пробег: 3400, осталось лет: 1"));
    EXPECT_EQ(result.out[9], QStringLiteral("--- log"));
    // The file data source beside the program now names its base, as at start-up.
    QFile dsn(m_folder + QStringLiteral("/rulmo.dsn"));
    ASSERT_TRUE(dsn.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(dsn.readAll()).contains(QStringLiteral("DefaultDir=")));
}

TEST_F(ReportCli, TakesWhatTheSettingsHold)
{
    writeSettings(
        "[Options]\nCopyDSNFroStart=1\n[Filter]\nWorkID=5\nTransID=2\nDateBegin=01.03.2008\nDateEnd=30.04.2008\n");
    const Run result = run({m_folder});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    // Vehicle 2 has no payment of its own: only the one of every vehicle counts.
    ASSERT_GE(result.out.size(), 2);
    EXPECT_EQ(result.out[0], QStringLiteral("Итого пробег (км): 0, за период: 0"));
    EXPECT_EQ(result.out[1], QStringLiteral("Первая покупка: 02.05.2008 (Общее)"));
    EXPECT_EQ(result.out.back(), QStringLiteral("--- log"));
}

TEST_F(ReportCli, WarnsAfterTheLogLineWhenNothingWasBought)
{
    // An empty database: no payment of any vehicle.
    ASSERT_TRUE(QDir(m_folder + QStringLiteral("/base")).removeRecursively());
    rulmo::base::makeEmptyBase(m_folder + QStringLiteral("/base"));
    const Run result = run({m_folder, QStringLiteral("--vehicle"), QStringLiteral("0"), QStringLiteral("--from"),
        QStringLiteral("01.01.2009"), QStringLiteral("--to"), QStringLiteral("01.02.2009")});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    ASSERT_EQ(result.out.size(), 11);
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
    EXPECT_EQ(result.out,
        (QStringList {QStringLiteral("5.2008\t70"), QStringLiteral("3.2008\t500"), QStringLiteral("1.2008\t1000")}));
    result = run(QStringList {m_folder, QStringLiteral("--chart"), QStringLiteral("mileage")} + period);
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_EQ(result.out,
        (QStringList {QStringLiteral("1.2008\t0"), QStringLiteral("2.2008\t500"), QStringLiteral("4.2008\t1100")}));
    result = run(QStringList {m_folder, QStringLiteral("--chart"), QStringLiteral("fuel")} + period);
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
}

TEST_F(ReportCli, UnknownVehicleOrJobIsAnError)
{
    const std::vector<std::pair<QStringList, QString>> cases {
        {{QStringLiteral("--vehicle"), QStringLiteral("7")}, QStringLiteral("Транспортного средства с кодом 7 нет в базе")},
        {{QStringLiteral("--job"), QStringLiteral("9")}, QStringLiteral("Работы с кодом 9 нет в базе")},
    };
    for (const auto& [arguments, message] : cases) {
        const Run result = run(QStringList {m_folder} + arguments);
        EXPECT_EQ(result.code, 1) << message.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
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
    const std::vector<std::pair<QString, QStringList>> cases {
        {QStringLiteral("maintenance"),
            {QStringLiteral("Работа\tВид работы\tТранспорт\tИнтервал (км)\tИнтервал (лет)\tВыполнена\t"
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
    EXPECT_EQ(places.out.count(QString()), 1);
    const Run ownership = run(QStringList {m_folder, QStringLiteral("--page"), QStringLiteral("ownership")} + period);
    ASSERT_EQ(ownership.code, 0) << ownership.err.toStdString();
    ASSERT_EQ(ownership.out.size(), 4); // header, 2008, the whole period, totals
    EXPECT_TRUE(ownership.out[1].startsWith(QStringLiteral("Лада\t2008\t0,00\t"))) << ownership.out[1].toStdString();

    for (const QStringList& wrong : {QStringList {QStringLiteral("--page"), QStringLiteral("costs")},
             QStringList {QStringLiteral("--page"), QStringLiteral("economy"), QStringLiteral("--chart"),
                 QStringLiteral("fuel")}}) {
        const Run result = run(QStringList {m_folder} + wrong);
        EXPECT_EQ(result.code, 2) << wrong.join(u' ').toStdString();
        EXPECT_TRUE(result.out.isEmpty());
    }
}

TEST_F(ReportCli, WritesThePrintedReport)
{
    const QString pdf = m_dir.filePath(QStringLiteral("report.pdf"));
    const Run result = run({m_folder, QStringLiteral("--from"), QStringLiteral("01.03.2008"), QStringLiteral("--to"),
        QStringLiteral("30.04.2008"), QStringLiteral("--vehicle"), QStringLiteral("1"), QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    QProcess process;
    process.start(
        QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput()).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("01.03.2008"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("30.04.2008")));
    EXPECT_TRUE(text.contains(QStringLiteral("Транспорт: Лада")));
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
    const Case cases[] = {
        {{}, 2},
        {{m_folder, QStringLiteral("--from"), QStringLiteral("31.02.2008")}, 2},
        {{m_folder, QStringLiteral("--to")}, 2},
        {{m_folder, QStringLiteral("--vehicle"), QStringLiteral("x")}, 2},
        {{m_folder, QStringLiteral("--chart"), QStringLiteral("pie")}, 2},
        {{m_folder, QStringLiteral("--colour")}, 2},
        {{m_dir.filePath(QStringLiteral("nowhere"))}, 1},
    };
    for (const Case& c : cases) {
        const Run result = run(c.arguments);
        EXPECT_EQ(result.code, c.code) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(result.err.isEmpty());
    }
    // A missing template fails the printed report with the file's name.
    QFile::remove(reports::MainTemplatePath(m_folder));
    const Run result = run({m_folder, QStringLiteral("--pdf"), m_dir.filePath(QStringLiteral("x.pdf"))});
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(result.err.contains(QStringLiteral("main.frf"))) << result.err.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runTests<QApplication>(argc, argv, testsupport::Locale::Russian);
}
