// The insight pages in the window: reached through their actions, their buttons in the report
// group and the menu "Отчеты" (after the summary report), titled in the header, recomputed by the
// refresh for the header's period and vehicle, with the overdue jobs named in the log, and printed.

#include "window_fixture.h"

#include "app/access_keys.h"

#include "screens/insight_page.h"
#include "store/data_module.h"
#include "tests/support/table_files.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

namespace apptest {
namespace {

// Two cars; the oil change of the first is overdue by distance at the end of 2020 (5,500 km since
// it was done, every 5,000 km); the coolant of every car was never changed.
class InsightWindowTest : public WindowTest
{
protected:
    // The rows and the ini file are written before a test starts the window, since its first
    // refresh already reports the overdue jobs. The period is fixed to 2020, so the results do not
    // depend on the day of the run.
    void SetUp() override
    {
        WindowTest::SetUp();
        add("trans", {{u"id"_s, 1}, {u"name"_s, u"Лада"_s}});
        add("trans", {{u"id"_s, 2}, {u"name"_s, u"Нива"_s}});
        // This job belongs to the first car through trid 1 and falls due every 5,000 km.
        add("work", {{u"id"_s, 10}, {u"name"_s, u"Масло"_s}, {u"run"_s, 5000}, {u"period"_s, 1}, {u"trid"_s, 1}});
        // With trid 0 the job applies to both cars, so it gives two maintenance rows under
        // "<Все>". Its run of 0 sets no distance.
        add("work", {{u"id"_s, 12}, {u"name"_s, u"Антифриз"_s}, {u"run"_s, 0}, {u"period"_s, 2}, {u"trid"_s, 0}});
        addDated("run", 1, QDate(2020, 3, 1), {{u"value"_s, 10000}});
        // 15,500 less the 10,000 on the day of the oil change gives 5,500 km, which is 500 over
        // the limit.
        addDated("run", 2, QDate(2020, 9, 1), {{u"value"_s, 15500}});
        addDated("fuel", 3, QDate(2020, 4, 1), {{u"volume"_s, 40}, {u"sum1"_s, 2000}});
        // Wid 10 ties this payment to the oil job, and its day is that of the first reading, so
        // the distance is counted from 10,000.
        addDated("pay", 4, QDate(2020, 3, 1), {{u"name"_s, u"Масло"_s}, {u"value1"_s, 1200}, {u"wid"_s, 10}});
        writeIni("[Filter]\nWorkID=0\nTransID=0\nDateBegin=01.01.2020\nDateEnd=31.12.2020\n");
    }

    // The values are keyed by field names in lower case; the table name is the file name without
    // its extension.
    void add(const char* table, const std::map<QString, QVariant>& values)
    {
        testsupport::appendNamedRow(baseFolder() + u'/' + QLatin1String(table) + u".dbf"_s, values);
    }
    // A row of the first car on a day.
    void addDated(const char* table, int id, const QDate& day, std::map<QString, QVariant> values)
    {
        // The map is taken by value, so these common fields are added to a copy. They replace
        // fields of the same name given by the caller.
        values[u"id"_s] = id;
        values[u"trid"_s] = 1;
        values[u"date2"_s] = day;
        values[u"date1"_s] = testsupport::dateKey(day);
        add(table, values);
    }

    QString header() const { return named<QLabel>(u"pnlHeader"_s)->text(); }
    QWidget* shownPage() const { return named<QTabWidget>(u"ntbMain"_s)->currentWidget(); }
    int rowsOf(const QString& table) const { return named<QTableView>(table)->model()->rowCount(); }
    // Counts the phrase in the whole log since the start, so the number only grows while the log
    // is kept: a test compares it before and after a refresh.
    qsizetype overdueLines() const
    {
        return named<QPlainTextEdit>(u"memLog"_s)->toPlainText().count(u"Просрочено работ: "_s);
    }
};

// One page with the object names of its action, button, page and table, so that a single loop can
// run the same checks on all of them.
struct PageCase
{
    QString action;
    QString button;
    QString page;
    QString title;
    QString table;
    int rows; // under "<Все>" over 2020
};

// Maintenance has 3 rows: oil and coolant for the first car, coolant alone for the second.
const std::vector<PageCase> kPages {
    {u"actInsightMaintenance"_s, u"btnInsightMaintenance"_s, u"pgMaintenance"_s, u"Анализ - Обслуживание"_s,
        u"tblMaintenance"_s, 3},
    {u"actInsightEconomy"_s, u"btnInsightEconomy"_s, u"pgEconomy"_s, u"Анализ - Расход"_s, u"tblEconomy"_s, 1},
    // The fill-up names no place: it counts under the reserved one.
    {u"actInsightPlaces"_s, u"btnInsightPlaces"_s, u"pgPlaces"_s, u"Анализ - Места"_s, u"tblPlaces"_s, 1},
    {u"actInsightOwnership"_s, u"btnInsightOwnership"_s, u"pgOwnership"_s, u"Анализ - Стоимость владения"_s,
        u"tblOwnership"_s, 2},
};

TEST_F(InsightWindowTest, EachPageOpensThroughItsActionAndItsButtonWithItsTitleAndRows)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(overdueLines(), 1) << "the start-up's refresh names the overdue oil change";
    EXPECT_TRUE(named<QPlainTextEdit>(u"memLog"_s)->toPlainText().contains(u"Просрочено работ: 1"_s));
    for (const PageCase& page : kPages) {
        SCOPED_TRACE(page.page.toStdString());
        named<QAction>(u"actReportMain"_s)->trigger();
        named<QAction>(page.action)->trigger();
        EXPECT_EQ(shownPage()->objectName(), page.page);
        EXPECT_EQ(header(), page.title);
        EXPECT_EQ(rowsOf(page.table), page.rows);

        named<QAction>(u"actReportMain"_s)->trigger();
        named<QToolButton>(page.button)->click();
        EXPECT_EQ(shownPage()->objectName(), page.page);
        EXPECT_EQ(header(), page.title);
    }
    const auto* maintenance = named<QTableView>(u"tblMaintenance"_s)->model();
    EXPECT_EQ(maintenance->index(0, 0).data().toString(), u"Масло"_s);
    EXPECT_EQ(maintenance->index(0, 12).data().toString(), u"просрочено"_s);
    EXPECT_EQ(named<QTableView>(u"tblMaintenanceTotals"_s)->model()->index(0, 0).data().toString(), u"Итого: 3"_s);
}

TEST_F(InsightWindowTest, TheMenuReportsListsThePagesAfterTheSummaryReport)
{
    ASSERT_TRUE(start());
    QStringList items;
    for (const QAction* item : named<QMenu>(u"mnuReports"_s)->actions())
        items << (item->isSeparator() ? u"-"_s : app::withoutAccessKey(item->text()));
    EXPECT_EQ(items,
        (QStringList {u"Основной"_s, u"-"_s, u"Обслуживание"_s, u"Расход"_s, u"Места"_s, u"Стоимость владения"_s,
            u"-"_s, u"Напоминать при входе в систему"_s}));
    QAction* ownership = named<QMenu>(u"mnuReports"_s)->actions().at(5);
    ownership->trigger();
    EXPECT_EQ(shownPage()->objectName(), u"pgOwnership"_s);
    EXPECT_EQ(header(), u"Анализ - Стоимость владения"_s);
}

TEST_F(InsightWindowTest, TheRefreshRecomputesThePagesForAnotherVehicle)
{
    ASSERT_TRUE(start());
    named<QAction>(u"actInsightMaintenance"_s)->trigger();
    ASSERT_EQ(rowsOf(u"tblMaintenance"_s), 3);

    // The second car: only the coolant applies to it, never changed, nothing overdue.
    state.selectedVehicle = 2;
    // The vehicle is set without its chooser, so the test has to change both the number in the
    // state and the name in the header, and keep them in step.
    named<QLineEdit>(u"edtTrans"_s)->setText(u"Нива"_s);
    named<QAction>(u"actRefresh"_s)->trigger();
    EXPECT_EQ(rowsOf(u"tblMaintenance"_s), 1);
    EXPECT_EQ(named<QTableView>(u"tblMaintenance"_s)->model()->index(0, 0).data().toString(), u"Антифриз"_s);
    // The one line is that of the start-up; the refresh for the second car adds none.
    EXPECT_EQ(overdueLines(), 1) << "no new line when nothing is overdue";
    EXPECT_EQ(header(), u"Анализ - Обслуживание"_s) << "the refresh keeps the page shown";

    state.selectedVehicle = 1;
    named<QLineEdit>(u"edtTrans"_s)->setText(u"Лада"_s);
    named<QAction>(u"actRefresh"_s)->trigger();
    // Oil and coolant both apply to the first car again, and as the oil is still overdue the
    // refresh logs a second line.
    EXPECT_EQ(rowsOf(u"tblMaintenance"_s), 2);
    EXPECT_EQ(overdueLines(), 2);
}

// The start computes no page out of sight (the log still names the overdue job); a page opened
// later, after the tables changed, shows them as they were at the refresh, as a page computed by
// it; the next refresh shows the change.
TEST_F(InsightWindowTest, APageOpenedAfterAChangeShowsTheTablesOfItsRefresh)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(overdueLines(), 1);
    for (const PageCase& page : kPages)
        EXPECT_TRUE(named<reports::InsightPage>(page.page)->isComputePending()) << page.page.toStdString();

    // A second fill-up in the interval, and the coolant changed on every car.
    db::Connection& connection = window->data().connODBC;
    connection.execute(
        u"insert into fuel (id, trid, date1, date2, volume, sum1) values (5, 1, 20200501, '01.05.2020', 20, 1000)"_s);
    connection.execute(
        u"insert into pay (id, trid, date1, date2, name, value1, wid) values (6, 0, 20200601, '01.06.2020', 'Антифриз', 900, 12)"_s);
    for (const PageCase& page : kPages)
        EXPECT_FALSE(named<reports::InsightPage>(page.page)->isComputePending()) << page.page.toStdString();

    auto fillUps = [&] { return named<QTableView>(u"tblEconomy"_s)->model()->index(0, 4).data().toString(); };
    auto coolantStates = [&] {
        QStringList states;
        const auto* rows = named<QTableView>(u"tblMaintenance"_s)->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            if (rows->index(row, 0).data().toString() == u"Антифриз"_s)
                states << rows->index(row, 12).data().toString();
        }
        return states;
    };
    named<QAction>(u"actInsightEconomy"_s)->trigger();
    EXPECT_EQ(fillUps(), u"1"_s);
    named<QAction>(u"actInsightMaintenance"_s)->trigger();
    EXPECT_EQ(coolantStates(), (QStringList {u"не выполнялась"_s, u"не выполнялась"_s}));
    named<QAction>(u"actInsightOwnership"_s)->trigger();
    const QString ownershipTotals = named<QTableView>(u"tblOwnershipTotals"_s)->model()->index(0, 2).data().toString();

    named<QAction>(u"actRefresh"_s)->trigger();
    EXPECT_NE(named<QTableView>(u"tblOwnershipTotals"_s)->model()->index(0, 2).data().toString(), ownershipTotals);
    named<QAction>(u"actInsightMaintenance"_s)->trigger();
    EXPECT_EQ(coolantStates(), (QStringList {u"в норме"_s, u"в норме"_s}));
    named<QAction>(u"actInsightEconomy"_s)->trigger();
    EXPECT_EQ(fillUps(), u"2"_s);
}

TEST_F(InsightWindowTest, APagePrintsToPdf)
{
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    // Without the tool the test fails instead of being skipped, so a machine that lacks it cannot
    // pass unnoticed.
    ASSERT_FALSE(pdftotext.isEmpty()) << "pdftotext (poppler-utils) is not installed";
    ASSERT_TRUE(start());
    named<QAction>(u"actInsightMaintenance"_s)->trigger();
    const QString pdf = dir.filePath(u"maintenance.pdf"_s);
    // Exports straight to the path, with no print dialog that would wait for a user.
    named<reports::InsightPage>(u"pgMaintenance"_s)->exportPdf(pdf);

    QProcess process;
    // The last "-" sends the text to standard output, "-layout" keeps the words of a table row
    // together, and the UTF-8 option matches the decoding below.
    process.start(pdftotext, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, pdf, u"-"_s});
    // Also false when the program could not be started, so an empty output is not taken for an
    // empty page.
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(text.contains(u"Анализ - Обслуживание"_s)) << text.toStdString();
    // The dates are those of the ini file, so this shows that the printed page carries the
    // header's period and vehicle.
    EXPECT_TRUE(text.contains(u"Период: с 01.01.2020 по 31.12.2020, транспорт: <Все>"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"просрочено"_s)) << text.toStdString();
}

} // namespace
} // namespace apptest
