// The real main window over a temporary program folder: start-up, the navigation panel, the
// actions and menus, closing, packing and clearing, help, and a start-up that fails.

#include "window_fixture.h"

#include "app/file_dsn.h"
#include "store/data_module.h"
#include "system/program_paths.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace apptest {
namespace {

using Kind = app::MessageRequest::Kind;

QString currentPageCaption(const app::MainWindow& window)
{
    return window.ntbMain->tabText(window.ntbMain->currentIndex());
}

QString activePage(const app::MainWindow& window)
{
    return window.activePageCaption();
}

QStringList logLines(const app::MainWindow& window)
{
    return window.memLog->toPlainText().split(QLatin1Char('\n'));
}

TEST_F(WindowTest, FirstStartWithoutSettingsShowsTheDefaultsOnTheReportPage)
{
    ASSERT_TRUE(start()) << recorded.texts(Kind::StartUpError).join(QLatin1Char('\n')).toStdString();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(window->edtDateBegin->date(), QDate(today.year(), today.month(), 1));
    EXPECT_EQ(window->edtDateEnd->date(), today);
    EXPECT_EQ(window->edtTrans->text(), nameInBase(QStringLiteral("trans"), 0));
    EXPECT_EQ(window->edtWork->text(), nameInBase(QStringLiteral("work"), 0));
    EXPECT_FALSE(window->edtTrans->text().isEmpty());
    EXPECT_FALSE(window->edtWork->text().isEmpty());

    EXPECT_EQ(currentPageCaption(*window), QStringLiteral("Отчеты"));
    EXPECT_EQ(window->ntbMain->currentWidget(), window->pgReportMain);
    EXPECT_EQ(window->pnlHeader->text(), QStringLiteral("Отчеты - Основной"));
    EXPECT_EQ(window->openGroup(), window->scrReport);
    EXPECT_FALSE(window->ntbMain->tabBar()->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("rulmo v0.0.3.1"));
    EXPECT_EQ(window->applicationTitle(), QStringLiteral("rulmo v0.0.3.1"));
    EXPECT_TRUE(window->memLog->hasFocus() || QApplication::focusWidget() == window->memLog);
    EXPECT_TRUE(recorded.messages.isEmpty());

    // The refresh ran once: the report is computed, and on a base without purchases the log says so.
    EXPECT_EQ(window->memReport->toPlainText().split(QLatin1Char('\n')).size(), 9)
        << window->memReport->toPlainText().toStdString();
    EXPECT_TRUE(logLines(*window).contains(
        QStringLiteral("ВНИМАНИЕ! Дата первой покупки неопределена и установлена на 01.01.2000 !!!")));

    // The data source: DefaultDir beside the program names the base, the copy went to the
    // set-up tool's folder (no registry value here), the connection is open on the base.
    QFile dsn(programFolder + QStringLiteral("/rulmo.dsn"));
    ASSERT_TRUE(dsn.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(dsn.readAll())
                    .contains(QStringLiteral("DefaultDir=") + QDir::toNativeSeparators(baseFolder())));
    EXPECT_TRUE(QFileInfo(rulmo::sys::joinPath(rulmo::sys::defaultDsnFolder(), QStringLiteral("rulmo.dsn"))).isFile());
    EXPECT_TRUE(window->data().connODBC.isOpen());
    EXPECT_EQ(window->data().dbfKeyTable.folder(), QDir::toNativeSeparators(baseFolder()));
    EXPECT_FALSE(QFile::exists(iniPath())) << "settings are written at the exit only";
}

TEST_F(WindowTest, StoredIdsThatNoLongerExistShowTheFirstRowAndAreWrittenBackUnchanged)
{
    putRowBeforeReservedRow(QStringLiteral("work"), 7, QStringLiteral("Замена масла"));
    writeIni("[Options]\nCopyDSNFroStart=1\n[Filter]\nWorkID=999\nTransID=998\nDateBegin=01.02.2020\n");
    ASSERT_TRUE(start());
    // The job list keeps the file's order: its first row is the job 7, not the reserved row.
    EXPECT_EQ(window->edtWork->text(), QStringLiteral("Замена масла"));
    // The vehicle list is sorted by name; the empty base has only the reserved vehicle.
    EXPECT_EQ(window->edtTrans->text(), nameInBase(QStringLiteral("trans"), 0));
    EXPECT_EQ(state.selectedJob, 999);
    EXPECT_EQ(state.selectedVehicle, 998);
    EXPECT_EQ(window->edtDateBegin->date(), QDate(2020, 2, 1));

    ASSERT_TRUE(closeWindow());
    EXPECT_EQ(recorded.texts(Kind::Question), QStringList {QStringLiteral("Вы точно хотите выйти?")});
    const QString ini = readIni();
    EXPECT_TRUE(ini.contains(QStringLiteral("WorkID=999\n"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("TransID=998\n"))) << ini.toStdString();
    EXPECT_FALSE(window->data().connODBC.isOpen());
}

TEST_F(WindowTest, AnExistingJobIsShownByItsName)
{
    putRowBeforeReservedRow(QStringLiteral("work"), 7, QStringLiteral("Замена масла"));
    writeIni("[Filter]\nWorkID=0\n");
    ASSERT_TRUE(start());
    EXPECT_EQ(window->edtWork->text(), nameInBase(QStringLiteral("work"), 0));
}

TEST_F(WindowTest, HeaderButtonsOpenTheirGroupAndLeaveThePageAndTitle)
{
    ASSERT_TRUE(start());
    struct Case
    {
        QToolButton* header;
        QWidget* body;
    };
    const Case cases[] = {{window->btnData, window->scrData}, {window->btnDiagram, window->scrDiagram},
        {window->btnDiagram, window->scrDiagram}, // the open group's header keeps the layout
        {window->btnReport, window->scrReport}, {window->btnData, window->scrData}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header->objectName().toStdString());
        QTest::mouseClick(c.header, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->openGroup(), c.body);
        for (QWidget* body : {static_cast<QWidget*>(window->scrData), static_cast<QWidget*>(window->scrReport),
                 static_cast<QWidget*>(window->scrDiagram)}) {
            EXPECT_EQ(body->isVisible(), body == c.body) << body->objectName().toStdString();
        }
        EXPECT_EQ(window->ntbMain->currentWidget(), window->pgReportMain);
        EXPECT_EQ(window->pnlHeader->text(), QStringLiteral("Отчеты - Основной"));

        // Top to bottom: the headers in their fixed order with the open body under its own
        // header, taking the panel's height less the three headers.
        QList<QWidget*> expected {window->btnData};
        if (c.body == window->scrData) {
            expected << window->scrData;
        }
        expected << window->btnReport;
        if (c.body == window->scrReport) {
            expected << window->scrReport;
        }
        expected << window->btnDiagram;
        if (c.body == window->scrDiagram) {
            expected << window->scrDiagram;
        }
        int top = 0;
        for (QWidget* part : expected) {
            EXPECT_EQ(part->y(), top) << part->objectName().toStdString();
            top += part->height();
        }
        EXPECT_EQ(top, window->scrButtonMenu->height());
        EXPECT_EQ(c.body->height(), window->scrButtonMenu->height() - 3 * 22);
    }
}

TEST_F(WindowTest, TheReportActionSwitchesTheGroupThePageAndTheTitle)
{
    ASSERT_TRUE(start());
    QTest::mouseClick(window->btnDiagram, Qt::LeftButton);
    window->ntbMain->setCurrentWidget(window->pgDataFuel);
    window->pnlHeader->setText(QStringLiteral("Данные - Топливо"));
    window->actReportMain->trigger();
    EXPECT_EQ(window->openGroup(), window->scrReport);
    EXPECT_EQ(currentPageCaption(*window), QStringLiteral("Отчеты"));
    EXPECT_EQ(window->pnlHeader->text(), QStringLiteral("Отчеты - Основной"));
}

TEST_F(WindowTest, EveryNavigationActionOpensItsGroupPageAndTitle)
{
    ASSERT_TRUE(start());
    struct Case
    {
        QAction* action;
        QWidget* group;
        QWidget* page;
        const char* title;
    };
    const Case cases[] = {
        {window->actDiagramFuel, window->scrDiagram, window->pgDiagramMain, "Графики - Топливо"},
        // A data screen chosen while the charts group is open opens the data group.
        {window->actFuel, window->scrData, window->pgDataFuel, "Данные - Топливо"},
        {window->actRun, window->scrData, window->pgDataFuel, "Данные - Пробег"},
        {window->actPay, window->scrData, window->pgDataFuel, "Данные - Покупка"},
        {window->actPlace, window->scrData, window->pgDataFuel, "Данные - Места"},
        {window->actPlaceType, window->scrData, window->pgDataFuel, "Данные - Тип мест"},
        {window->actTrans, window->scrData, window->pgDataFuel, "Данные - Транспорт"},
        {window->actWork, window->scrData, window->pgDataFuel, "Данные - Работа"},
        {window->actWorkType, window->scrData, window->pgDataFuel, "Данные - Тип работ"},
        {window->actReportMain, window->scrReport, window->pgReportMain, "Отчеты - Основной"},
        {window->actDiagramRun, window->scrDiagram, window->pgDiagramMain, "Графики - Пробег"},
        {window->actDiagramMain, window->scrDiagram, window->pgDiagramMain, "Графики - Расходы"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action->objectName().toStdString());
        ASSERT_TRUE(c.action->isEnabled());
        c.action->trigger();
        EXPECT_EQ(window->openGroup(), c.group);
        EXPECT_EQ(window->ntbMain->currentWidget(), c.page);
        EXPECT_EQ(window->pnlHeader->text(), QString::fromUtf8(c.title));
    }
    EXPECT_TRUE(recorded.messages.isEmpty()) << recorded.messages.value(0).text.toStdString();
}

TEST_F(WindowTest, TheRefreshRecomputesTheReportAndRedrawsTheChartShown)
{
    ASSERT_TRUE(start());
    window->memReport->setPlainText(QStringLiteral("старый текст"));
    window->actRefresh->trigger();
    EXPECT_FALSE(window->memReport->toPlainText().contains(QStringLiteral("старый текст")));
    EXPECT_EQ(window->memReport->toPlainText().split(QLatin1Char('\n')).size(), 9);

    window->actDiagramFuel->trigger();
    const QString header = window->pnlHeader->text();
    window->actRefresh->trigger();
    EXPECT_EQ(window->pnlHeader->text(), header) << "the fuel chart is drawn again, not another one";
    EXPECT_EQ(activePage(*window), QStringLiteral("Графики"));
    EXPECT_TRUE(recorded.messages.isEmpty()) << recorded.messages.value(0).text.toStdString();
}

TEST_F(WindowTest, ClosingAnsweredNoLeavesTheWindowOpenAndTheSettingsUnwritten)
{
    ASSERT_TRUE(start());
    recorded.answer = [](const app::MessageRequest&) { return QMessageBox::No; };
    EXPECT_FALSE(closeWindow());
    window->actFileExit->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(QFile::exists(iniPath()));
    EXPECT_TRUE(window->data().connODBC.isOpen());
    ASSERT_EQ(recorded.messages.size(), 2);
    for (const app::MessageRequest& question : recorded.messages) {
        EXPECT_EQ(question.kind, Kind::Question);
        EXPECT_EQ(question.caption, QStringLiteral("rulmo v0.0.3.1"));
        EXPECT_EQ(question.text, QStringLiteral("Вы точно хотите выйти?"));
    }

    recorded.answer = [](const app::MessageRequest&) { return QMessageBox::Yes; };
    window->actFileExit->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QFile::exists(iniPath()));
    EXPECT_FALSE(window->data().connODBC.isOpen());
}

TEST_F(WindowTest, ClosingAfterClearingAsksNothingMoreAndWritesZeroForBothIds)
{
    writeIni("[Filter]\nWorkID=3\nTransID=5\n");
    ASSERT_TRUE(start());
    window->actClearTables->trigger();
    QCoreApplication::processEvents();

    EXPECT_EQ(recorded.texts(Kind::Question),
        (QStringList {QStringLiteral("Вы точно хотите удалить ВСЮ информацию из базы даныых ?"),
            QStringLiteral("Продолжить удаление ВСЕЙ информации из базы данных ?")}));
    EXPECT_EQ(recorded.texts(Kind::Notice),
        QStringList {QStringLiteral("Очистка завершена. Программа завершает свою работу!")});
    EXPECT_TRUE(logLines(*window).contains(QStringLiteral("Очистка таблиц...")));
    EXPECT_FALSE(window->isVisible());
    const QString ini = readIni();
    EXPECT_TRUE(ini.contains(QStringLiteral("WorkID=0\n"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("TransID=0\n"))) << ini.toStdString();
}

TEST_F(WindowTest, ClearingAnsweredNoAtTheSecondQuestionChangesNothing)
{
    ASSERT_TRUE(start());
    int questions = 0;
    recorded.answer
        = [&questions](const app::MessageRequest&) { return ++questions == 1 ? QMessageBox::Yes : QMessageBox::No; };
    const QString logBefore = window->memLog->toPlainText();
    window->actClearTables->trigger();
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(window->memLog->toPlainText(), logBefore);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(state.askBeforeExit);
}

TEST_F(WindowTest, PackingLogsTheNineFilesAndEndsTheProgramWithoutTheExitQuestion)
{
    ASSERT_TRUE(start());
    window->actPackTables->trigger();
    QCoreApplication::processEvents();

    EXPECT_EQ(recorded.texts(Kind::Question), QStringList {QStringLiteral("Вы точно хотите сжать таблицу?")});
    EXPECT_EQ(recorded.texts(Kind::Notice),
        QStringList {QStringLiteral("Сжатие завершено. Программа завершает свою работу!")});
    const QStringList lines = logLines(*window);
    const int first = int(lines.indexOf(QStringLiteral("Упаковка таблиц...")));
    ASSERT_GE(first, 0) << window->memLog->toPlainText().toStdString();
    EXPECT_EQ(lines.mid(first + 1),
        (QStringList {QStringLiteral("pay.dbf - OK"), QStringLiteral("fuel.dbf - OK"), QStringLiteral("run.dbf - OK"),
            QStringLiteral("place.dbf - OK"), QStringLiteral("work.dbf - OK"), QStringLiteral("metric.dbf - OK"),
            QStringLiteral("ptype.dbf - OK"), QStringLiteral("wtype.dbf - OK"), QStringLiteral("keytable.dbf - OK")}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QFile::exists(iniPath()));
}

TEST_F(WindowTest, PackingAnsweredNoLogsNothingAndKeepsTheProgramRunning)
{
    ASSERT_TRUE(start());
    recorded.answer = [](const app::MessageRequest&) { return QMessageBox::No; };
    const QString logBefore = window->memLog->toPlainText();
    window->actPackTables->trigger();
    EXPECT_EQ(window->memLog->toPlainText(), logBefore);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->data().connODBC.isOpen());
}

TEST_F(WindowTest, TheLogStartsWithOneEmptyLineAndAppendsBelowIt)
{
    ASSERT_TRUE(start());
    // The refresh at start-up warned about the empty base below the empty first line.
    EXPECT_EQ(logLines(*window).first(), QString());
    const int before = int(logLines(*window).size());
    window->log(QStringLiteral("первая"));
    window->log(QStringLiteral("вторая"));
    const QStringList lines = logLines(*window);
    EXPECT_EQ(lines.mid(before), (QStringList {QStringLiteral("первая"), QStringLiteral("вторая")}));
    EXPECT_EQ(lines.first(), QString());
}

TEST_F(WindowTest, ActionsCarryTheirCaptionsHintsAndPicturesAndOnlyBuiltOnesAreEnabled)
{
    ASSERT_TRUE(start());
    struct ActionCase
    {
        QAction* action;
        const char* name;
        const char* caption;
        int image;
    };
    const ActionCase cases[] = {
        {window->actFuel, "actFuel", "Топливо", 0},
        {window->actRun, "actRun", "Пробег", 1},
        {window->actPay, "actPay", "Покупка", 2},
        {window->actFileExit, "actFileExit", "Выход", 6},
        {window->actReportMain, "actReportMain", "Основной", 3},
        {window->actDiagramMain, "actDiagramMain", "Расходы", 2},
        {window->actDiagramFuel, "actDiagramFuel", "Топливо", 0},
        {window->actDiagramRun, "actDiagramRun", "Пробег", 1},
        {window->actAbout, "actAbout", "О программе", 5},
        {window->actPlace, "actPlace", "Места", 7},
        {window->actPlaceType, "actPlaceType", "Тип мест", 8},
        {window->actWorkType, "actWorkType", "Тип работ", 10},
        {window->actWork, "actWork", "Работа", 9},
        {window->actPackTables, "actPackTables", "Сжать данные", 11},
        {window->actHelp, "actHelp", "Помощь", 12},
        {window->actTrans, "actTrans", "Транспорт", 13},
        {window->actRefresh, "actRefresh", "Обновить", 14},
        {window->actClearTables, "actClearTables", "Очистка базы", 15},
    };
    ASSERT_EQ(window->imgMain.size(), 16);
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.action->objectName(), QLatin1String(c.name));
        EXPECT_EQ(c.action->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(c.action->toolTip(), QString::fromUtf8(c.caption));
        ASSERT_FALSE(c.action->icon().isNull());
        EXPECT_EQ(c.action->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32),
            window->imgMain.at(c.image).toImage().convertToFormat(QImage::Format_ARGB32));
    }
    // Each picture of the list is its own file: the indexes really pick different pictures.
    EXPECT_NE(window->imgMain.at(0).toImage(), window->imgMain.at(1).toImage());

    // An action is enabled exactly when it has a handler; these six are the window's own.
    for (QAction* action : window->actions()) {
        EXPECT_EQ(action->isEnabled(), window->hasHandler(action)) << action->objectName().toStdString();
    }
    for (QAction* action : {window->actFileExit, window->actReportMain, window->actAbout, window->actHelp,
             window->actPackTables, window->actClearTables}) {
        EXPECT_TRUE(window->hasHandler(action)) << action->objectName().toStdString();
    }

    // Buttons bound to an action show its picture alone and its hint.
    const QList<QToolButton*> pictureButtons {window->BitBtn6, window->BitBtn7, window->BitBtn4, window->BitBtn2,
        window->BitBtn3, window->btnReportMain, window->BitBtn5, window->BitBtn1, window->BitBtn8, window->BitBtn10};
    for (QToolButton* button : pictureButtons) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->toolTip(), button->defaultAction()->text());
        EXPECT_EQ(button->size(), QSize(76, 36));
    }
    EXPECT_EQ(window->BitBtn6->defaultAction(), window->actPlace);
    EXPECT_EQ(window->BitBtn7->defaultAction(), window->actWork);
    EXPECT_EQ(window->BitBtn4->defaultAction(), window->actFuel);
    EXPECT_EQ(window->BitBtn2->defaultAction(), window->actRun);
    EXPECT_EQ(window->BitBtn3->defaultAction(), window->actPay);
    EXPECT_EQ(window->BitBtn5->defaultAction(), window->actDiagramFuel);
    EXPECT_EQ(window->BitBtn1->defaultAction(), window->actDiagramRun);
    EXPECT_EQ(window->BitBtn8->defaultAction(), window->actDiagramMain);
    EXPECT_EQ(window->BitBtn10->defaultAction(), window->actRefresh);
    EXPECT_EQ(window->BitBtn7->y(), 46);
    EXPECT_EQ(window->BitBtn3->y(), 166);
    EXPECT_EQ(window->BitBtn8->y(), 84);
}

TEST_F(WindowTest, MenusHoldTheActionsInOrderWithHelpAtTheRightEnd)
{
    ASSERT_TRUE(start());
    auto items = [](const QMenu* menu) {
        QStringList result;
        for (const QAction* action : menu->actions()) {
            result << (action->isSeparator() ? QStringLiteral("—") : action->objectName());
        }
        return result;
    };
    QStringList titles;
    for (const QAction* entry : window->mmMain->actions()) {
        titles << entry->text();
    }
    EXPECT_EQ(titles,
        (QStringList {
            QStringLiteral("Файл"), QStringLiteral("Данные"), QStringLiteral("Отчеты"), QStringLiteral("Графики")}));
    auto menuNamed = [&](const char* name) { return window->findChild<QMenu*>(QLatin1String(name)); };
    EXPECT_EQ(items(menuNamed("mnuFile")), (QStringList {"actPackTables", "actClearTables", "—", "actFileExit"}));
    EXPECT_EQ(items(menuNamed("mnuData")),
        (QStringList {"actTrans", "—", "actPlace", "actPlaceType", "—", "actWork", "actWorkType", "—", "actFuel",
            "actRun", "actPay"}));
    EXPECT_EQ(items(menuNamed("mnuReports")), QStringList {"actReportMain"});
    EXPECT_EQ(items(menuNamed("mnuDiagrams")), (QStringList {"actDiagramFuel", "actDiagramRun", "actDiagramMain"}));
    QMenu* help = menuNamed("mnuHelp");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->title(), QStringLiteral("?"));
    EXPECT_EQ(items(help), (QStringList {"actHelp", "—", "actAbout"}));
    EXPECT_EQ(window->mmMain->cornerWidget(Qt::TopRightCorner), window->mmHelpCorner);
    EXPECT_GT(window->mmHelpCorner->mapTo(window.get(), QPoint(0, 0)).x(), window->width() / 2);
}

TEST_F(WindowTest, RegionsHaveTheirSizesAndPlaces)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(window->Panel2->height(), 72);
    EXPECT_EQ(window->pnlButtonMenu->width(), 92);
    EXPECT_EQ(window->StatusBar1->height(), 28);
    EXPECT_EQ(window->splMain->handleWidth(), 2);
    EXPECT_GE(window->memLog->height(), 50);
    EXPECT_EQ(window->pnlHeader->width(), 398);
    EXPECT_TRUE(window->pnlHeader->font().bold());
    EXPECT_LE(QFontMetrics(window->pnlHeader->font()).height(), 21);
    EXPECT_GE(QFontMetrics(window->pnlHeader->font()).height(), 18);
    EXPECT_TRUE(window->pnlHeader->alignment() & Qt::AlignRight);
    EXPECT_EQ(window->pnlHeader->mapTo(window->Panel2, QPoint(window->pnlHeader->width(), 0)).x(),
        window->Panel2->contentsRect().right() + 1 - 11);
    EXPECT_EQ(window->edtDateBegin->geometry(), QRect(80, 8, 80, 23));
    EXPECT_EQ(window->edtDateEnd->pos(), QPoint(208, 8));
    EXPECT_EQ(window->edtTrans->geometry().topLeft(), QPoint(80, 35));
    EXPECT_EQ(window->edtTrans->width(), 208);
    EXPECT_EQ(window->BitBtn10->geometry(), QRect(320, 22, 76, 36));
    EXPECT_TRUE(window->edtTrans->isReadOnly());
    EXPECT_TRUE(window->edtWork->isReadOnly());
    EXPECT_EQ(window->memReport->font().family(), QStringLiteral("Arial"));
    EXPECT_LE(QFontMetrics(window->memReport->font()).height(), 15);
    EXPECT_GE(QFontMetrics(window->memReport->font()).height(), 12);
    EXPECT_EQ(window->btnPrint->text(), QStringLiteral("Печать"));
    EXPECT_FALSE(window->memComment->isVisible());
    EXPECT_EQ(window->ntbMain->tabText(0), QStringLiteral("Данные"));
    EXPECT_EQ(window->ntbMain->tabText(1), QStringLiteral("Отчеты"));
    EXPECT_EQ(window->ntbMain->tabText(2), QStringLiteral("Графики"));
    EXPECT_EQ(window->size(), QSize(856, 567));
}

TEST_F(WindowTest, HelpOpensTheStartPageAndF1OnTheWorkAreaTheProgramPage)
{
    ASSERT_TRUE(start());
    window->actHelp->trigger();
    ASSERT_EQ(recorded.openedPages.size(), 1);
    EXPECT_EQ(recorded.openedPages.at(0), QUrl::fromLocalFile(programFolder + QStringLiteral("/help/index.html")));

    window->memReport->setFocus();
    QTest::keyClick(window->memReport, Qt::Key_F1);
    ASSERT_EQ(recorded.openedPages.size(), 2);
    EXPECT_EQ(recorded.openedPages.at(1), QUrl::fromLocalFile(programFolder + QStringLiteral("/help/prog.html")));
    EXPECT_TRUE(recorded.messages.isEmpty());
}

TEST_F(WindowTest, AMissingHelpPageShowsAMessageAndNothingElseChanges)
{
    ASSERT_TRUE(QDir(programFolder + QStringLiteral("/help")).removeRecursively());
    ASSERT_TRUE(start());
    window->btnData->click();
    window->actHelp->trigger();
    EXPECT_TRUE(recorded.openedPages.isEmpty());
    const QStringList notices = recorded.texts(Kind::Notice);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.at(0).contains(QStringLiteral("index.html"))) << notices.at(0).toStdString();
    EXPECT_EQ(window->openGroup(), window->scrData);
    EXPECT_EQ(window->pnlHeader->text(), QStringLiteral("Отчеты - Основной"));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowTest, AMissingPictureEndsTheStartUpWithAMessageNamingTheFile)
{
    ASSERT_TRUE(QFile::remove(programFolder + QStringLiteral("/images/help.png")));
    EXPECT_FALSE(start());
    const QStringList failures = recorded.texts(Kind::StartUpError);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.at(0).contains(QStringLiteral("help.png"))) << failures.at(0).toStdString();
    EXPECT_EQ(recorded.messages.size(), 1);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(widget->isVisible() && qobject_cast<app::MainWindow*>(widget) != nullptr);
    }
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(WindowTest, AMissingBaseEndsTheStartUpWithTheDataSourceMessage)
{
    ASSERT_TRUE(QDir(baseFolder()).removeRecursively());
    EXPECT_FALSE(start());
    const QStringList failures = recorded.texts(Kind::StartUpError);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.at(0).contains(QDir::toNativeSeparators(baseFolder()))) << failures.at(0).toStdString();
}

TEST_F(WindowTest, TheGeneralErrorDisplayAddsAFullStopAndCarriesOnWithOk)
{
    ASSERT_TRUE(start());
    EXPECT_FALSE(window->runHandler([] { throw rulmo::DataSourceError(QStringLiteral("Таблица pay не найдена")); }));
    EXPECT_FALSE(window->runHandler([] { throw std::runtime_error("plain."); }));
    EXPECT_FALSE(window->runHandler([] { throw db::Abort(); }));
    EXPECT_TRUE(window->runHandler([] {}));
    ASSERT_EQ(recorded.messages.size(), 2);
    EXPECT_EQ(recorded.messages.at(0).kind, Kind::Error);
    EXPECT_EQ(recorded.messages.at(0).caption, QStringLiteral("rulmo v0.0.3.1"));
    EXPECT_EQ(recorded.messages.at(0).text, QStringLiteral("Таблица pay не найдена."));
    EXPECT_EQ(recorded.messages.at(1).text, QStringLiteral("plain."));
    EXPECT_FALSE(window->isTerminated());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowTest, AnErrorWhileWritingTheSettingsKeepsTheWindowOpen)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(QDir().mkdir(iniPath())); // a folder where the file should go cannot be written
    EXPECT_FALSE(closeWindow());
    EXPECT_TRUE(window->isVisible());
    const QStringList errors = recorded.texts(Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.at(0).contains(QStringLiteral("rulmo.ini"))) << errors.at(0).toStdString();
    ASSERT_TRUE(QDir().rmdir(iniPath()));
}

} // namespace
} // namespace apptest
