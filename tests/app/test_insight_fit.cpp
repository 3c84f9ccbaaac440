// The insight pages on the demonstration base in a window of 1366x768, a common laptop screen:
// their navigation buttons, every column of their tables (the maintenance page's state too) and
// every title and cell show whole without scrolling, also in a larger font; the printed
// maintenance page keeps its totals line whole on the paper.

#include "window_fixture.h"

#include "reports/column_fit.h"
#include "screens/insight_page.h"
#include "tools/mkdemo/demo_base.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QToolButton>

namespace apptest {
namespace {

const QStringList kPages {u"Maintenance"_s, u"Economy"_s, u"Places"_s, u"Ownership"_s};

// The column of a title, found whether or not its title is broken into lines.
int columnTitled(const QAbstractItemModel& model, const QString& title)
{
    for (int c = 0; c < model.columnCount(); ++c)
        if (model.headerData(c, Qt::Horizontal).toString().replace(u'\n', u' ') == title)
            return c;
    ADD_FAILURE() << "no column " << title.toStdString();
    return 0;
}

class InsightFitTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(QDir(baseFolder()).removeRecursively());
        rulmo::demo::makeDemoBase(baseFolder(), QDate::currentDate());
        const QDate end = QDate::currentDate();
        writeIni("[Filter]\nWorkID=0\nTransID=0\nDateBegin=" + end.addYears(-1).toString(u"dd.MM.yyyy"_s).toLatin1()
            + "\nDateEnd=" + end.toString(u"dd.MM.yyyy"_s).toLatin1() + "\n");
    }

    // Every cell of a view shows whole: its widest word inside the column, its lines inside the row.
    static void expectCellsWhole(const QTableView& view)
    {
        const QFontMetrics metrics(view.font());
        const reports::TextWidth measure = [&](const QString& text) { return double(metrics.horizontalAdvance(text)); };
        const QAbstractItemModel* model = view.model();
        for (int c = 0; c < model->columnCount(); ++c) {
            const int room = view.columnWidth(c) - 6;
            for (int r = 0; r < model->rowCount(); ++r) {
                const QString text = model->index(r, c).data().toString();
                EXPECT_LE(reports::WidestWord(text, measure), room) << view.objectName().toStdString() << " " << r << ","
                                                                    << c << ": " << text.toStdString();
                const auto lines = reports::WrapAtBlanks(text, room, measure).size();
                EXPECT_LE(lines * metrics.height(), view.rowHeight(r))
                    << view.objectName().toStdString() << " " << r << "," << c << ": " << text.toStdString();
            }
        }
    }

    // The titles: each line inside its column, the header as high as its lines.
    static void expectTitlesWhole(const QTableView& view)
    {
        const QHeaderView* header = view.horizontalHeader();
        const QFontMetrics metrics(header->font());
        for (int c = 0; c < view.model()->columnCount(); ++c) {
            const QStringList lines = view.model()->headerData(c, Qt::Horizontal).toString().split(u'\n');
            for (const QString& line : lines)
                EXPECT_LE(metrics.horizontalAdvance(line), header->sectionSize(c)) << line.toStdString();
            EXPECT_LE(lines.size() * metrics.height(), header->height()) << lines.join(u' ').toStdString();
        }
    }

    void expectPagesFit()
    {
        window->resize(1366, 768);
        for (const QString& page : kPages) {
            SCOPED_TRACE(page.toStdString());
            named<QAction>(u"actInsight"_s + page)->trigger();
            QApplication::processEvents();
            auto* shown = named<reports::InsightPage>(u"pg"_s + page);
            for (QTableView* view : shown->findChildren<QTableView*>()) {
                if (!view->isVisible() || view->objectName().endsWith(u"Totals"_s))
                    continue;
                SCOPED_TRACE(view->objectName().toStdString());
                EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "the table scrolls sideways";
                const int last = view->model()->columnCount() - 1;
                EXPECT_LE(view->columnViewportPosition(last) + view->columnWidth(last), view->viewport()->width());
                expectTitlesWhole(*view);
                expectCellsWhole(*view);
                expectCellsWhole(*named<QTableView>(view->objectName() + u"Totals"_s));
            }
        }
    }

    void expectButtonsFit()
    {
        for (const QString& page : kPages) {
            auto* button = named<QToolButton>(u"btnInsight"_s + page);
            const QFontMetrics metrics(button->font());
            const QStringList lines = button->text().split(u'\n');
            for (const QString& line : lines)
                EXPECT_LE(metrics.horizontalAdvance(line), button->width() - 6) << line.toStdString();
            EXPECT_LE(lines.size() * metrics.lineSpacing(), button->height() - 6) << button->text().toStdString();
            EXPECT_GE(button->font().pointSizeF(), 6.5);
        }
    }
};

TEST_F(InsightFitTest, ButtonsTablesAndTitlesShowWholeAt1366x768)
{
    ASSERT_TRUE(start());
    expectButtonsFit();
    EXPECT_EQ(named<QToolButton>(u"btnInsightOwnership"_s)->text(), u"Стоимость\nвладения"_s);
    EXPECT_EQ(named<QAction>(u"actInsightOwnership"_s)->toolTip(), u"Стоимость владения"_s);
    expectPagesFit();
    // The state, what the maintenance page is for, is shown with the rest, its title whole.
    auto* maintenance = named<QTableView>(u"tblMaintenance"_s);
    named<QAction>(u"actInsightMaintenance"_s)->trigger();
    const int state = columnTitled(*maintenance->model(), u"Состояние"_s);
    EXPECT_EQ(maintenance->model()->headerData(state, Qt::Horizontal).toString(), u"Состояние"_s);
    EXPECT_FALSE(maintenance->isColumnHidden(state));
}

TEST_F(InsightFitTest, ALargerDesktopFontStillFits)
{
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSizeF(before.pointSizeF() + 2);
    QApplication::setFont(larger);
    const bool started = start();
    if (started) {
        expectButtonsFit();
        expectPagesFit();
    }
    QApplication::setFont(before);
    ASSERT_TRUE(started);
}

// The larger font gives up half points only where the table needs it: in a wider window the
// maintenance table has the desktop's font again, its totals too, still bold.
TEST_F(InsightFitTest, TheTableFontIsSmallerOnlyWhileTheTableNeedsIt)
{
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSizeF(before.pointSizeF() + 2);
    QApplication::setFont(larger);
    const bool started = start();
    if (started) {
        named<QAction>(u"actInsightMaintenance"_s)->trigger();
        auto* view = named<QTableView>(u"tblMaintenance"_s);
        auto* totals = named<QTableView>(u"tblMaintenanceTotals"_s);
        const std::pair<QSize, bool> cases[] = {{{1366, 768}, true}, {{1920, 1080}, false}, {{1366, 768}, true}};
        for (const auto& [size, smaller] : cases) {
            window->resize(size);
            QApplication::processEvents();
            SCOPED_TRACE(size.width());
            EXPECT_EQ(view->font().pointSizeF() < larger.pointSizeF(), smaller) << view->font().pointSizeF();
            EXPECT_GE(view->font().pointSizeF(), 0.8 * larger.pointSizeF());
            EXPECT_EQ(totals->font().pointSizeF(), view->font().pointSizeF());
            EXPECT_TRUE(totals->font().bold());
            EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
        }
    }
    QApplication::setFont(before);
    ASSERT_TRUE(started);
}

// In a window too narrow for every column even in the smaller font the maintenance table
// scrolls, its state beside the job, in view; in a wide window the state is last again.
TEST_F(InsightFitTest, TheStateStaysInViewWhenTheTableMustScroll)
{
    ASSERT_TRUE(start());
    named<QAction>(u"actInsightMaintenance"_s)->trigger();
    auto* view = named<QTableView>(u"tblMaintenance"_s);
    auto* totals = named<QTableView>(u"tblMaintenanceTotals"_s);
    const int state = columnTitled(*view->model(), u"Состояние"_s);
    const std::pair<int, bool> cases[] = {{700, true}, {1366, false}, {500, true}, {1920, false}};
    for (const auto& [width, scrolls] : cases) {
        window->resize(width, 768);
        QApplication::processEvents();
        SCOPED_TRACE(width);
        EXPECT_EQ(view->horizontalScrollBar()->maximum() > 0, scrolls);
        EXPECT_EQ(view->horizontalHeader()->visualIndex(state), scrolls ? 1 : state);
        EXPECT_EQ(totals->horizontalHeader()->visualIndex(state), view->horizontalHeader()->visualIndex(state));
        EXPECT_EQ(view->horizontalHeader()->visualIndex(0), 0);
        EXPECT_LE(view->columnViewportPosition(state) + view->columnWidth(state), view->viewport()->width());
    }
}

TEST_F(InsightFitTest, ThePrintedMaintenancePageKeepsItsTotalsLineWhole)
{
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    ASSERT_FALSE(pdftotext.isEmpty()) << "pdftotext (poppler-utils) is not installed";
    ASSERT_TRUE(start());
    named<QAction>(u"actInsightMaintenance"_s)->trigger();
    const QAbstractItemModel* totals = named<QTableView>(u"tblMaintenanceTotals"_s)->model();
    const QAbstractItemModel* rows = named<QTableView>(u"tblMaintenance"_s)->model();
    const int state = columnTitled(*rows, u"Состояние"_s);
    const QString count = totals->index(0, 0).data().toString();
    const QString states = totals->index(0, state).data().toString();
    ASSERT_TRUE(states.startsWith(u"просрочено: "_s)) << states.toStdString();
    const QString pdf = dir.filePath(u"maintenance.pdf"_s);
    named<reports::InsightPage>(u"pgMaintenance"_s)->exportPdf(pdf);

    QProcess process;
    process.start(pdftotext, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, pdf, u"-"_s});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(count); });
    ASSERT_NE(line, lines.end()) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(line->contains(states)) << line->toStdString();
    // Every job's row carries its state at its end, on the paper.
    for (int r = 0; r < rows->rowCount(); ++r) {
        const QString job = rows->index(r, 0).data().toString();
        const QString vehicle = rows->index(r, 2).data().toString();
        const auto row = std::find_if(lines.begin(), lines.end(),
            [&](const QString& l) { return l.startsWith(job) && l.contains(vehicle); });
        ASSERT_NE(row, lines.end()) << job.toStdString();
        EXPECT_TRUE(row->contains(rows->index(r, state).data().toString())) << row->toStdString();
    }
}

} // namespace
} // namespace apptest
