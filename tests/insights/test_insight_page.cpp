// The insight page widget offscreen over the small two-car log: its tables, totals and colours,
// sorting by a column, the consumption chart, a refresh for another vehicle, the printout as PDF
// (read back with pdftotext) and the CSV file's bytes.

#include "insight_fixture.h"

#include "reports/bar_chart.h"
#include "screens/insight_page.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>

namespace {

using insights::InsightKind;
using insights_test::kEnd;
using insights_test::kStart;

// The helpers read cells through the view's model, so what the tests compare is the order and text
// on display, after any sorting, and not the computed figures behind them.
class InsightPageTest : public insights_test::InsightBase
{
protected:
    // Looks the view up by object name at any depth under the page. A missing view is recorded as
    // a failure and still returned as null, because a gtest ASSERT cannot be used in a function
    // that returns a value; callers that must not go on check the pointer themselves.
    QTableView* table(reports::InsightPage& page, const char* name)
    {
        auto* view = page.findChild<QTableView*>(QString::fromLatin1(name));
        EXPECT_NE(view, nullptr) << name;
        return view;
    }
    // Reads the display text. A blank cell and an index outside the model both come back as an
    // empty string, so tests check the row count where that difference matters.
    static QString cell(QTableView* view, int row, int column)
    {
        return view->model()->index(row, column).data().toString();
    }
    static QStringList column(QTableView* view, int column)
    {
        QStringList cells;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            cells.append(cell(view, row, column));
        return cells;
    }
    // Turns a printed PDF back into text by running the external tool and collecting its standard
    // output. Without the tool the test fails rather than being skipped, and the empty text
    // returned makes the caller's own checks fail too.
    static QString pdfText(const QString& pdf)
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (tool.isEmpty()) {
            ADD_FAILURE() << "pdftotext (poppler-utils) is not installed";
            return {};
        }
        QProcess process;
        // The layout option keeps the cells of a table row on one text line, which the search for
        // a whole row in PrintsToPdf depends on. The encoding matches the fromUtf8 below, and the
        // last dash sends the text to standard output instead of a file.
        process.start(tool, {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
};

TEST_F(InsightPageTest, EachPageShowsItsRowsAndTotals)
{
    struct Case
    {
        InsightKind kind;
        const char* page;
        const char* title;
        const char* table;
        int rows;
        QString firstCell;
        QString totalsFirstCell;
    };
    const Case cases[] = {
        {InsightKind::Maintenance, "pgMaintenance", "Анализ - Обслуживание", "tblMaintenance", 3,
            QStringLiteral("Масло"), QStringLiteral("Итого: 3")},
        {InsightKind::Economy, "pgEconomy", "Анализ - Расход", "tblEconomy", 3, QStringLiteral("Лада"),
            QStringLiteral("Итого (лучший 1,40, худший 5,00 л/100 км)")},
        {InsightKind::Places, "pgPlaces", "Анализ - Места", "tblPlaces", 5, QStringLiteral("АЗС Север"),
            QStringLiteral("Итого")},
        {InsightKind::Ownership, "pgOwnership", "Анализ - Стоимость владения", "tblOwnership", 2,
            QStringLiteral("Лада"), QStringLiteral("Итого")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        reports::InsightPage page(c.kind);
        EXPECT_EQ(page.objectName(), QString::fromLatin1(c.page));
        EXPECT_EQ(page.title(), QString::fromUtf8(c.title));
        // A plain refresh fills the tables at once, although this page is never shown.
        page.refresh(connection(), {kStart, kEnd, 1}, QStringLiteral("Лада"));
        QTableView* view = table(page, c.table);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->model()->rowCount(), c.rows);
        EXPECT_EQ(cell(view, 0, 0), c.firstCell);
        // The totals row lives in a view of its own, named after the main table with "Totals"
        // added. The temporary string lasts until the call returns, so passing its c_str() is
        // valid.
        QTableView* totals = table(page, (std::string(c.table) + "Totals").c_str());
        ASSERT_NE(totals, nullptr);
        EXPECT_EQ(cell(totals, 0, 0), c.totalsFirstCell);
        EXPECT_NE(page.findChild<QPushButton*>(QStringLiteral("btnInsightPrint")), nullptr);
        EXPECT_NE(page.findChild<QPushButton*>(QStringLiteral("btnInsightCsv")), nullptr);
    }
}

TEST_F(InsightPageTest, FiguresAsShown)
{
    reports::InsightPage economy(InsightKind::Economy);
    economy.refresh(connection(), {kStart, kEnd, 1}, QStringLiteral("Лада"));
    QTableView* view = table(economy, "tblEconomy");
    // Distances are shown without digit groups, while the amounts in column 6 have them.
    EXPECT_EQ(column(view, 3), (QStringList {QStringLiteral("5000"), QStringLiteral("2000"), QStringLiteral("3500")}));
    EXPECT_EQ(column(view, 6),
        (QStringList {QStringLiteral("3 560,00"), QStringLiteral("5 500,00"), QStringLiteral("0,00")}));
    // The third interval has no consumption, and its cell is blank rather than 0,00.
    EXPECT_EQ(column(view, 7), (QStringList {QStringLiteral("1,40"), QStringLiteral("5,00"), QString()}));
    QTableView* totals = table(economy, "tblEconomyTotals");
    EXPECT_EQ(cell(totals, 0, 3), QStringLiteral("10500"));
    EXPECT_EQ(cell(totals, 0, 5), QStringLiteral("170,00"));
    // The average leaves out the interval without a consumption: 1,40 over 5000 km is 70 litres
    // and 5,00 over 2000 km is 100, so 170 litres over 7000 km give 2,43. Dividing by the full
    // 10500 km of the distance total would give 1,62.
    EXPECT_EQ(cell(totals, 0, 7), QStringLiteral("2,43"));

    // Sorting by a column reorders the rows and leaves the totals alone.
    view->sortByColumn(3, Qt::DescendingOrder);
    EXPECT_EQ(column(view, 3), (QStringList {QStringLiteral("5000"), QStringLiteral("3500"), QStringLiteral("2000")}));
    view->sortByColumn(7, Qt::AscendingOrder); // the blank one first
    EXPECT_EQ(column(view, 7), (QStringList {QString(), QStringLiteral("1,40"), QStringLiteral("5,00")}));
    EXPECT_EQ(cell(totals, 0, 3), QStringLiteral("10500"));

    // The chart: a bar per counted interval in date order, in tenths of a litre.
    auto* chart = economy.findChild<reports::BarChart*>(QStringLiteral("barEconomy"));
    ASSERT_NE(chart, nullptr);
    // Two bars for three rows: the interval with a blank consumption gets none. The size is
    // asserted because the next lines index into the list.
    ASSERT_EQ(chart->bars().size(), 2u);
    // 1,40 l/100 km becomes 14 tenths, and 5,00 below becomes 50.
    EXPECT_EQ(chart->bars()[0].value, 14);
    EXPECT_EQ(chart->bars()[1].value, 50);
    EXPECT_EQ(chart->valueText(chart->bars()[0].value), QStringLiteral("1,4"));

    // Another vehicle: the page follows.
    economy.refresh(connection(), {kStart, kEnd, 2}, QStringLiteral("Нива"));
    // The view and chart found before this refresh are used again here, so a refresh has to refill
    // the same widgets and not replace them.
    EXPECT_EQ(column(view, 0), QStringList {QStringLiteral("Нива")});
    EXPECT_EQ(chart->bars().size(), 1u);
    EXPECT_EQ(chart->bars()[0].value, 63);
}

// A page refreshed out of sight holds its figures back from its tables and chart until it is
// shown or its tables are read: then they are those of that refresh, as an eager page shows them.
TEST_F(InsightPageTest, APageOutOfSightFillsItsTablesWhenShownOrRead)
{
    reports::InsightPage eager(InsightKind::Economy);
    eager.refresh(connection(), {kStart, kEnd, 1}, QStringLiteral("Лада"));
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "read");
        reports::InsightPage page(InsightKind::Economy);
        // Vehicle 2 is loaded first so that stale contents can be told from new ones: one row and
        // one bar now, against three rows and two bars for vehicle 1.
        page.refresh(connection(), {kStart, kEnd, 2}, QStringLiteral("Нива"));
        page.refreshOutOfSight(connection(), {kStart, kEnd, 1}, QStringLiteral("Лада"));
        QTableView* view = table(page, "tblEconomy");
        auto* chart = page.findChild<reports::BarChart*>(QStringLiteral("barEconomy"));
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(column(view, 0), QStringList {QStringLiteral("Нива")}) << "the tables wait";
        EXPECT_EQ(chart->bars().size(), 1u);
        // Asked while the tables still hold the earlier vehicle, so the count has to come from the
        // new refresh without them.
        EXPECT_EQ(page.overdueCount(), eager.overdueCount());
        if (shown) {
            page.show();
            // Checked before shownTables() is called, so in this pass showing the page must have
            // filled the table by itself.
            EXPECT_EQ(column(view, 3), column(table(eager, "tblEconomy"), 3));
        }
        // In the "read" pass this call is what fills the tables and the chart; the two checks
        // after it depend on that and have to stay below it.
        EXPECT_EQ(page.shownTables(), eager.shownTables());
        EXPECT_EQ(column(view, 3), column(table(eager, "tblEconomy"), 3));
        EXPECT_EQ(chart->bars().size(), 2u);
    }
}

// A page refreshed to be computed when shown computes nothing until then: shown (its tables,
// chart and buttons made and shown with it) or read, it holds the figures an eager refresh gives.
// The maintenance page knows its overdue jobs at once.
TEST_F(InsightPageTest, APageComputedWhenShownHoldsTheFiguresOfItsRefresh)
{
    for (const InsightKind kind : insights::kInsightKinds) {
        for (const bool shown : {true, false}) {
            SCOPED_TRACE(insights::InsightCommandName(kind).toStdString() + (shown ? " shown" : " read"));
            reports::InsightPage eager(kind);
            eager.refresh(connection(), {kStart, kEnd, 1}, QStringLiteral("Лада"));
            reports::InsightPage page(kind);
            page.refreshWhenShown(connection(), {kStart, kEnd, 1}, QStringLiteral("Лада"));
            EXPECT_TRUE(page.isComputePending());
            // The views do not exist yet at this point, so a lookup by name would find nothing
            // until the page is shown or read.
            EXPECT_TRUE(page.findChildren<QTableView*>().isEmpty()) << "nothing made before it is needed";
            if (kind == InsightKind::Maintenance) {
                // Asking for the overdue count must not set off the full computation, hence the
                // second look at the pending flag right after it.
                EXPECT_EQ(page.overdueCount(), 2);
                EXPECT_TRUE(page.isComputePending()) << "the overdue jobs come without the rest";
            }
            if (shown) {
                page.show();
                EXPECT_FALSE(page.isComputePending());
                const QList<QTableView*> views = page.findChildren<QTableView*>();
                ASSERT_FALSE(views.isEmpty());
                // isVisible() is true only when the widget's parents are shown as well, so this
                // also catches a view made but left out of the shown page. Totals views are exempt
                // and may be hidden.
                for (const QTableView* view : views)
                    EXPECT_TRUE(view->isVisible() || view->objectName().endsWith(QStringLiteral("Totals")))
                        << view->objectName().toStdString();
                auto* print = page.findChild<QPushButton*>(QStringLiteral("btnInsightPrint"));
                ASSERT_NE(print, nullptr);
                EXPECT_TRUE(print->isVisible());
            }
            // For a page that was not shown, this is the first read of its tables and so the one
            // that has to trigger the computation. The result and report values compared below
            // come after it.
            EXPECT_EQ(page.shownTables(), eager.shownTables());
            EXPECT_EQ(page.overdueCount(), eager.overdueCount());
            EXPECT_EQ(page.result().bars.size(), eager.result().bars.size());
            for (const char* value : {"Title", "Period", "Body"})
                EXPECT_EQ(page.preparedReport().valueOf(QString::fromLatin1(value)),
                    eager.preparedReport().valueOf(QString::fromLatin1(value)));
        }
    }
}

TEST(BarChartDecimals, ValuesInTenths)
{
    reports::BarChart chart;
    EXPECT_EQ(chart.valueText(78), QStringLiteral("78")); // whole numbers unless told
    chart.setValueDecimals(1);
    // The small and negative values are the edge cases. 5 needs a leading zero, and -5 must keep
    // its sign although its whole part, -5 / 10, is 0 in integer arithmetic. Digit groups apply to
    // the whole part only.
    const std::pair<std::int64_t, QString> cases[] = {{78, QStringLiteral("7,8")}, {0, QStringLiteral("0,0")},
        {5, QStringLiteral("0,5")}, {-5, QStringLiteral("-0,5")}, {-15, QStringLiteral("-1,5")},
        {12345678, QStringLiteral("1 234 567,8")}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(chart.valueText(value), text) << value;
}

TEST_F(InsightPageTest, OverdueRedSoonAmber)
{
    reports::InsightPage page(InsightKind::Maintenance);
    // Vehicle 0 stands for all vehicles: five jobs here, against three when vehicle 1 is asked
    // for.
    page.refresh(connection(), {kStart, kEnd, 0}, QStringLiteral("<Все>"));
    EXPECT_EQ(page.overdueCount(), 2);
    QTableView* view = table(page, "tblMaintenance");
    ASSERT_EQ(view->model()->rowCount(), 5);
    // The rows come in order of urgency: overdue, soon, fine, and last the job never done. The
    // colour checks below address rows by that order.
    EXPECT_EQ(column(view, 12),
        (QStringList {QStringLiteral("просрочено"), QStringLiteral("просрочено"), QStringLiteral("скоро"),
            QStringLiteral("в норме"), QStringLiteral("не выполнялась")}));
    auto background = [&](int row) { return view->model()->index(row, 0).data(Qt::BackgroundRole).value<QBrush>().color(); };
    EXPECT_EQ(background(0), QColor(255, 190, 190));
    EXPECT_EQ(background(1), QColor(255, 190, 190));
    EXPECT_EQ(background(2), QColor(255, 221, 150));
    // A row in good order supplies no brush at all. Validity is tested instead of a colour because
    // a default QBrush would read as black.
    EXPECT_FALSE(view->model()->index(3, 0).data(Qt::BackgroundRole).isValid());
}

TEST_F(InsightPageTest, PrintsToPdf)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    reports::InsightPage page(InsightKind::Maintenance);
    page.refresh(connection(), {kStart, kEnd, 1}, QStringLiteral("Лада"));
    const QString pdf = dir.filePath(QStringLiteral("maintenance.pdf"));
    page.exportPdf(pdf);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Анализ - Обслуживание"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Период: с 01.01.2020 по 31.12.2020, транспорт: Лада"))) << text.toStdString();
    // The match needs the whole heading on one line, so it also fails if the printout wraps this
    // column title.
    EXPECT_TRUE(text.contains(QStringLiteral("Пройдено с тех пор (км)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Прогноз"))) << text.toStdString();
    // Rows as shown, one a line, with their figures.
    const QStringList lines = text.split(u'\n');
    const auto oil = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.contains(QStringLiteral("Масло")); });
    ASSERT_NE(oil, lines.end()) << text.toStdString();
    // simplified() reduces the runs of spaces between columns to one. The job is overdue by
    // distance alone: 5500 km driven on a 5000 km interval leaves -500, while the yearly date,
    // 01.03.2021, is still 60 days after the period end of 31.12.2020.
    EXPECT_EQ(oil->simplified(),
        QStringLiteral(
            "Масло Двигатель Лада 5000 1,00 01.03.2020 10000 5500 -500 01.03.2021 19.08.2020 60 просрочено"));
    EXPECT_TRUE(text.contains(QStringLiteral("просрочено: 2, скоро: 0"))) << text.toStdString();

    // The places page prints both its tables, amounts in digit groups.
    reports::InsightPage places(InsightKind::Places);
    places.refresh(connection(), {kStart, kEnd, 0}, QStringLiteral("<Все>"));
    const QString placesPdf = dir.filePath(QStringLiteral("places.pdf"));
    places.exportPdf(placesPdf);
    const QString placesText = pdfText(placesPdf);
    EXPECT_TRUE(placesText.contains(QStringLiteral("По видам мест"))) << placesText.toStdString();
    EXPECT_TRUE(placesText.contains(QStringLiteral("35 200,00"))) << placesText.toStdString();
}

TEST_F(InsightPageTest, MaintenanceCalendarAndCsvCarryTheForecast)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    reports::InsightPage page(InsightKind::Maintenance);
    page.refresh(connection(), {kStart, kEnd, 1}, QStringLiteral("Лада"));
    // "Календарь…" beside "Печать" and "Экспорт в CSV", on this page only.
    auto* calendar = page.findChild<QPushButton*>(QStringLiteral("btnInsightCalendar"));
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->text(), QStringLiteral("Календарь…"));
    auto* csvButton = page.findChild<QPushButton*>(QStringLiteral("btnInsightCsv"));
    ASSERT_NE(csvButton, nullptr);
    // Sharing a parent widget is how the test checks that the buttons stand together.
    EXPECT_EQ(calendar->parentWidget(), csvButton->parentWidget());
    reports::InsightPage economy(InsightKind::Economy);
    EXPECT_EQ(economy.findChild<QPushButton*>(QStringLiteral("btnInsightCalendar")), nullptr);

    // One event per row with a next date: all three jobs of the car.
    const QString ics = dir.filePath(QStringLiteral("maintenance.ics"));
    page.exportCalendar(ics);
    QFile calendarFile(ics);
    ASSERT_TRUE(calendarFile.open(QIODevice::ReadOnly));
    const QByteArray events = calendarFile.readAll();
    EXPECT_EQ(events.count("BEGIN:VEVENT\r\n"), 3);
    // The identifier is built from the job's id and the vehicle's id, so it does not depend on row
    // order or dates. Calendar programs recognise an event by its UID, so changing this form would
    // make a repeated export look like new events.
    for (const char* uid :
        {"UID:work-10-trans-1@rulmo\r\n", "UID:work-11-trans-1@rulmo\r\n", "UID:work-12-trans-1@rulmo\r\n"})
        EXPECT_TRUE(events.contains(uid)) << uid;

    const QString path = dir.filePath(QStringLiteral("maintenance.csv"));
    page.exportCsv(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Skips the three bytes of the UTF-8 byte order mark, which CsvAsShown checks for; left in,
    // they would stick to the first column title.
    const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral(";Срок;Прогноз;Осталось дней;"))) << lines[0].toStdString();
    EXPECT_EQ(lines[1],
        QStringLiteral(
            "Масло;Двигатель;Лада;5000;1,00;01.03.2020;10000;5500;-500;01.03.2021;19.08.2020;60;просрочено"));
}

TEST_F(InsightPageTest, CsvAsShown)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    reports::InsightPage page(InsightKind::Places);
    page.refresh(connection(), {kStart, kEnd, 0}, QStringLiteral("<Все>"));
    QTableView* view = table(page, "tblPlaces");
    // Sorting goes before the export because the file follows the order of rows in the view.
    view->sortByColumn(0, Qt::AscendingOrder);
    const QString path = dir.filePath(QStringLiteral("places.csv"));
    page.exportCsv(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    // Header, five places, totals, a blank line, then the second table's title, header and rows;
    // this guards the fixed line numbers used below.
    ASSERT_GE(lines.size(), 13);
    EXPECT_EQ(lines[0],
        QStringLiteral("Место;Вид места;Заправок;Топливо (л);Сумма за топливо (руб);Средняя цена (руб/л);"
                       "Мин. цена (руб/л);Макс. цена (руб/л);Покупок;Сумма покупок (руб);Последнее посещение"));
    // Sorted by name as shown; decimal commas, no digit groups.
    QStringList names;
    for (int i = 1; i <= 5; ++i)
        names.append(lines[i].section(u';', 0, 0));
    EXPECT_EQ(names, (QStringList {QStringLiteral("<Не указано>"), QStringLiteral("АЗС Север"), QStringLiteral("АЗС Юг"),
                         QStringLiteral("Сервис"), QStringLiteral("Старая")}));
    // The average price is weighted by litres: 35200 / 700 gives 50,29, not the 51,00 halfway
    // between the lowest and highest price.
    EXPECT_EQ(lines[3], QStringLiteral("АЗС Юг;АЗС;2;700,00;35200,00;50,29;50,00;52,00;0;0,00;01.06.2020"));
    // The average matches 38760 / 770 = 50,34, with 38760 being the fuel sum of the АЗС kind
    // below; the full 39060 would give 50,73. Lowest and highest price stay empty in the totals.
    EXPECT_EQ(lines[6], QStringLiteral("Итого;;5;770,00;39060,00;50,34;;;5;7400,00;01.08.2020"));
    EXPECT_EQ(lines[7], QString());
    EXPECT_EQ(lines[8], QStringLiteral("По видам мест"));
    EXPECT_EQ(lines[9], QStringLiteral("Вид места;Топливо (руб);Покупки (руб);Всего (руб)"));
    EXPECT_EQ(lines[10], QStringLiteral("АЗС;38760,00;0,00;38760,00"));
}

} // namespace

// The tests create widgets, so a full QApplication is needed. The Russian locale goes with the
// decimal commas in the expected texts.
int main(int argc, char** argv)
{
    return testsupport::runTests<QApplication>(argc, argv, testsupport::Locale::Russian);
}
