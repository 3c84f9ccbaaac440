// The real main window over a temporary program folder: start-up, the navigation panel, the
// actions and menus, closing, packing and clearing, help, and a start-up that fails.

#include "window_fixture.h"

#include "app/access_keys.h"

#include "app/file_dsn.h"
#include "reports/bar_chart.h"
#include "store/data_module.h"
#include "system/program_paths.h"
#include "tests/support/test_files.h"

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

using namespace Qt::StringLiterals;

namespace apptest {
namespace {

using Kind = app::MessageRequest::Kind;

// Reads the notebook itself, not the window's own answer, so it can be checked against activePage
// below. The tab bar is hidden after start-up, yet tabText still holds the caption of the current
// tab.
QString currentPageCaption(const app::MainWindow& window)
{
    const auto* notebook = childNamed<QTabWidget>(window, u"ntbMain"_s);
    return notebook->tabText(notebook->currentIndex());
}

// Asks the window for the caption of its active page. The refresh test uses it to check that this
// public answer agrees with the page that was opened.
QString activePage(const app::MainWindow& window)
{
    return window.activePageCaption();
}

// Splitting keeps empty parts, so the empty first line of the log counts as an entry and line
// numbers stay true. An empty log gives a list of one empty string, not an empty list.
QStringList logLines(const app::MainWindow& window)
{
    return childNamed<QPlainTextEdit>(window, u"memLog"_s)->toPlainText().split(QLatin1Char('\n'));
}

// The object name of the navigation group shown open; empty when none is.
QString openGroupName(const app::MainWindow& window)
{
    // The window may have no group open, so the pointer is checked before its name is read. The
    // empty name then fails a comparison with an expected group instead of crashing the test.
    const QWidget* group = window.openGroup();
    return group != nullptr ? group->objectName() : QString();
}

TEST_F(WindowTest, FirstStartWithoutSettingsShowsTheDefaultsOnTheReportPage)
{
    // Everything below reads the window, so a failed start ends the test here, and the recorded
    // start-up error is printed as the reason.
    ASSERT_TRUE(start()) << recorded.texts(Kind::StartUpError).join(QLatin1Char('\n')).toStdString();
    const QDate today = QDate::currentDate();
    // Without stored settings the period runs from the first of the current month to today: a
    // start on 17 May shows 1 May to 17 May.
    EXPECT_EQ(named<QDateEdit>(u"edtDateBegin"_s)->date(), QDate(today.year(), today.month(), 1));
    EXPECT_EQ(named<QDateEdit>(u"edtDateEnd"_s)->date(), today);
    EXPECT_EQ(named<QLineEdit>(u"edtTrans"_s)->text(), nameInBase(QStringLiteral("trans"), 0));
    EXPECT_EQ(named<QLineEdit>(u"edtWork"_s)->text(), nameInBase(QStringLiteral("work"), 0));
    // The names shown were compared with the names in the base. These two checks rule out a match
    // between two empty strings.
    EXPECT_FALSE(named<QLineEdit>(u"edtTrans"_s)->text().isEmpty());
    EXPECT_FALSE(named<QLineEdit>(u"edtWork"_s)->text().isEmpty());

    EXPECT_EQ(currentPageCaption(*window), QStringLiteral("Отчеты"));
    EXPECT_EQ(named<QTabWidget>(u"ntbMain"_s)->currentWidget(), named<QWidget>(u"pgReportMain"_s));
    EXPECT_EQ(named<QLabel>(u"pnlHeader"_s)->text(), QStringLiteral("Отчеты - Основной"));
    EXPECT_EQ(window->openGroup(), named<QScrollArea>(u"scrReport"_s));
    EXPECT_FALSE(named<QTabWidget>(u"ntbMain"_s)->tabBar()->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("rulmo v0.0.3.1"));
    EXPECT_EQ(window->applicationTitle(), QStringLiteral("rulmo v0.0.3.1"));
    EXPECT_TRUE(named<QPlainTextEdit>(u"memLog"_s)->hasFocus()
        || QApplication::focusWidget() == named<QPlainTextEdit>(u"memLog"_s));
    EXPECT_TRUE(recorded.messages.isEmpty());

    // The refresh ran once: the report is computed, and on a base without purchases the log says so.
    EXPECT_EQ(named<QPlainTextEdit>(u"memReport"_s)->toPlainText().split(QLatin1Char('\n')).size(), 9)
        << named<QPlainTextEdit>(u"memReport"_s)->toPlainText().toStdString();
    // logLines gives whole lines, so contains asks for a line equal to this text, not for a line
    // that merely includes it.
    EXPECT_TRUE(logLines(*window).contains(
        QStringLiteral("ВНИМАНИЕ! Дата первой покупки неопределена и установлена на 01.01.2000 !!!")));

    // The data source: DefaultDir beside the program names the base, the copy went to the
    // set-up tool's folder (no registry value here), the connection is open on the base.
    QFile dsn(programFolder + QStringLiteral("/rulmo.dsn"));
    // An unopened file would read as empty and fail the next check with a misleading reason, so
    // the test stops here if the source file is absent.
    ASSERT_TRUE(dsn.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(dsn.readAll())
                    .contains(QStringLiteral("DefaultDir=") + QDir::toNativeSeparators(baseFolder())));
    EXPECT_TRUE(QFileInfo(rulmo::sys::joinPath(rulmo::sys::defaultDsnFolder(), QStringLiteral("rulmo.dsn"))).isFile());
    EXPECT_TRUE(window->data().connODBC.isOpen());
    EXPECT_EQ(window->data().dbfKeyTable.folder(), QDir::toNativeSeparators(baseFolder()));
    EXPECT_FALSE(QFile::exists(iniPath())) << "settings are written at the exit only";
}

// What is shown and what is stored part ways here. The edits fall back to a row that exists, while
// the state keeps the ids read from the file, and those ids are what the exit writes back.
TEST_F(WindowTest, StoredIdsThatNoLongerExistShowTheFirstRowAndAreWrittenBackUnchanged)
{
    // The new row goes in front of the reserved one, so the first row of the file and the row with
    // id 0 are different rows. That tells a fallback to the first row from a fallback to id 0.
    putRowBeforeReservedRow(QStringLiteral("work"), 7, QStringLiteral("Замена масла"));
    writeIni("[Options]\nCopyDSNFroStart=1\n[Filter]\nWorkID=999\nTransID=998\nDateBegin=01.02.2020\n");
    ASSERT_TRUE(start());
    // The job list keeps the file's order: its first row is the job 7, not the reserved row.
    EXPECT_EQ(named<QLineEdit>(u"edtWork"_s)->text(), QStringLiteral("Замена масла"));
    // The vehicle list is sorted by name; the empty base has only the reserved vehicle.
    EXPECT_EQ(named<QLineEdit>(u"edtTrans"_s)->text(), nameInBase(QStringLiteral("trans"), 0));
    // The fallback must not touch the selected ids. If the state took the id of the row shown, the
    // exit would write 7 in place of 999.
    EXPECT_EQ(state.selectedJob, 999);
    EXPECT_EQ(state.selectedVehicle, 998);
    EXPECT_EQ(named<QDateEdit>(u"edtDateBegin"_s)->date(), QDate(2020, 2, 1));

    ASSERT_TRUE(closeWindow());
    EXPECT_EQ(recorded.texts(Kind::Question), QStringList {QStringLiteral("Вы точно хотите выйти?")});
    const QString ini = readIni();
    // The line break belongs to the text looked for: without it, a value such as 9990 would match
    // as well.
    EXPECT_TRUE(ini.contains(QStringLiteral("WorkID=999\n"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("TransID=998\n"))) << ini.toStdString();
    EXPECT_FALSE(window->data().connODBC.isOpen());
}

// Id 0 is the reserved row, which here stands second in the file. A found id must show its own
// row: if the lookup failed and fell back to the first row, the edit would show the job 7 instead.
TEST_F(WindowTest, AnExistingJobIsShownByItsName)
{
    putRowBeforeReservedRow(QStringLiteral("work"), 7, QStringLiteral("Замена масла"));
    writeIni("[Filter]\nWorkID=0\n");
    ASSERT_TRUE(start());
    EXPECT_EQ(named<QLineEdit>(u"edtWork"_s)->text(), nameInBase(QStringLiteral("work"), 0));
}

// Clicking a header changes just the navigation panel. The notebook page and the title stay as
// start-up left them, unlike the navigation actions, which change all three.
TEST_F(WindowTest, HeaderButtonsOpenTheirGroupAndLeaveThePageAndTitle)
{
    ASSERT_TRUE(start());
    const QList<QWidget*> headers {
        named<QToolButton>(u"btnData"_s), named<QToolButton>(u"btnReport"_s), named<QToolButton>(u"btnDiagram"_s)};
    // Both lists share one index: 0 is data, 1 is report, 2 is diagram. Reordering one without the
    // other would pair a header with the wrong body.
    const QList<QWidget*> bodies {
        named<QScrollArea>(u"scrData"_s), named<QScrollArea>(u"scrReport"_s), named<QScrollArea>(u"scrDiagram"_s)};
    const QWidget* panel = named<QWidget>(u"scrButtonMenu"_s);
    // Indexes into headers and bodies: data, diagram, diagram again (the open group's header
    // keeps the layout), report, data.
    for (const int group : {0, 2, 2, 1, 0}) {
        QWidget* header = headers.at(group);
        QWidget* open = bodies.at(group);
        SCOPED_TRACE(header->objectName().toStdString());
        QTest::mouseClick(header, Qt::LeftButton);
        // The click may leave layout requests in the event queue. They are handled here so that
        // the visibility and positions read below are the settled ones.
        QCoreApplication::processEvents();
        EXPECT_EQ(window->openGroup(), open);
        // Checking each body both ways proves that the chosen one is shown and also that the other
        // two are hidden.
        for (QWidget* body : bodies) {
            EXPECT_EQ(body->isVisible(), body == open) << body->objectName().toStdString();
        }
        EXPECT_EQ(named<QTabWidget>(u"ntbMain"_s)->currentWidget(), named<QWidget>(u"pgReportMain"_s));
        EXPECT_EQ(named<QLabel>(u"pnlHeader"_s)->text(), QStringLiteral("Отчеты - Основной"));

        // Top to bottom: the headers in their fixed order with the open body under its own
        // header, taking the panel's height less the three headers.
        QList<QWidget*> expected;
        for (int index = 0; index < headers.size(); ++index) {
            expected << headers.at(index);
            if (index == group) {
                expected << open;
            }
        }
        // Each part has to start where the one before it ended, so a gap or an overlap fails. With
        // 22-pixel headers, a panel 300 high and the report group open, the tops are 0, 22, 44 and
        // 278.
        int top = 0;
        for (QWidget* part : expected) {
            EXPECT_EQ(part->y(), top) << part->objectName().toStdString();
            top += part->height();
        }
        EXPECT_EQ(top, panel->height());
        // The open body gets what the three headers leave: in a panel 300 high that is 300 - 66 =
        // 234.
        EXPECT_EQ(open->height(), panel->height() - 3 * 22);
    }
}

// Checks the fixture's own lookup. The other tests use its result without a null check, so it has
// to throw, naming the child, instead of returning null.
TEST_F(WindowTest, ANamedChildMissingOrOfAnotherKindStopsTheTestWithItsName)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(named<QPlainTextEdit>(u"memLog"_s)->objectName(), u"memLog"_s);
    // Two ways to fail: memLog exists but is no QAction, and pnlNowhere does not exist under any
    // type. Each message gives the type asked for, the name and the window searched.
    for (const auto& [lookup, message] :
        {std::pair<std::function<void()>, const char*> {
             [this] { named<QAction>(u"memLog"_s); }, "no QAction named \"memLog\" in frmMain"},
            {[this] { named<QWidget>(u"pnlNowhere"_s); }, "no QWidget named \"pnlNowhere\" in frmMain"}}) {
        try {
            lookup();
            // Reached when the lookup did not throw. ADD_FAILURE records the failure without
            // ending the test, so the other case still runs.
            ADD_FAILURE() << "found: " << message;
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

// The group, page and title are first moved away by hand, because start-up already shows the
// report and the action would otherwise pass without doing anything.
TEST_F(WindowTest, TheReportActionSwitchesTheGroupThePageAndTheTitle)
{
    ASSERT_TRUE(start());
    QTest::mouseClick(named<QToolButton>(u"btnDiagram"_s), Qt::LeftButton);
    named<QTabWidget>(u"ntbMain"_s)->setCurrentWidget(named<QWidget>(u"pgDataFuel"_s));
    named<QLabel>(u"pnlHeader"_s)->setText(QStringLiteral("Данные - Топливо"));
    named<QAction>(u"actReportMain"_s)->trigger();
    EXPECT_EQ(window->openGroup(), named<QScrollArea>(u"scrReport"_s));
    EXPECT_EQ(currentPageCaption(*window), QStringLiteral("Отчеты"));
    EXPECT_EQ(named<QLabel>(u"pnlHeader"_s)->text(), QStringLiteral("Отчеты - Основной"));
}

TEST_F(WindowTest, EveryNavigationActionOpensItsGroupPageAndTitle)
{
    ASSERT_TRUE(start());
    struct Case
    {
        QLatin1StringView action;
        QLatin1StringView group;
        QLatin1StringView page;
        const char* title;
    };
    // All cases run in one window, so each starts from the state the previous one left and the
    // order matters. The first opens the charts group, which makes the second prove the switch to
    // the data group. The eight data screens share one page, so the title is what tells them
    // apart.
    const Case cases[] = {
        {"actDiagramFuel"_L1, "scrDiagram"_L1, "pgDiagramMain"_L1, "Графики - Топливо"},
        // A data screen chosen while the charts group is open opens the data group.
        {"actFuel"_L1, "scrData"_L1, "pgDataFuel"_L1, "Данные - Топливо"},
        {"actRun"_L1, "scrData"_L1, "pgDataFuel"_L1, "Данные - Пробег"},
        {"actPay"_L1, "scrData"_L1, "pgDataFuel"_L1, "Данные - Покупка"},
        {"actPlace"_L1, "scrData"_L1, "pgDataFuel"_L1, "Данные - Места"},
        {"actPlaceType"_L1, "scrData"_L1, "pgDataFuel"_L1, "Данные - Тип мест"},
        {"actTrans"_L1, "scrData"_L1, "pgDataFuel"_L1, "Данные - Транспорт"},
        {"actWork"_L1, "scrData"_L1, "pgDataFuel"_L1, "Данные - Работа"},
        {"actWorkType"_L1, "scrData"_L1, "pgDataFuel"_L1, "Данные - Тип работ"},
        {"actReportMain"_L1, "scrReport"_L1, "pgReportMain"_L1, "Отчеты - Основной"},
        {"actDiagramRun"_L1, "scrDiagram"_L1, "pgDiagramMain"_L1, "Графики - Пробег"},
        {"actDiagramMain"_L1, "scrDiagram"_L1, "pgDiagramMain"_L1, "Графики - Расходы"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.action).toStdString());
        auto* action = named<QAction>(c.action);
        // Triggering a disabled QAction does nothing, so a disabled one is reported here as such
        // rather than as a wrong group or title below.
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_EQ(openGroupName(*window), c.group);
        EXPECT_EQ(named<QTabWidget>(u"ntbMain"_s)->currentWidget()->objectName(), c.page);
        EXPECT_EQ(named<QLabel>(u"pnlHeader"_s)->text(), QString::fromUtf8(c.title));
    }
    EXPECT_TRUE(recorded.messages.isEmpty()) << recorded.messages.value(0).text.toStdString();
}

TEST_F(WindowTest, TheRefreshRecomputesTheReportAndRedrawsTheChartShown)
{
    ASSERT_TRUE(start());
    // Plants a text that the report does not produce. Its disappearance proves that the report was
    // written anew, which the line count alone could not show.
    named<QPlainTextEdit>(u"memReport"_s)->setPlainText(QStringLiteral("старый текст"));
    named<QAction>(u"actRefresh"_s)->trigger();
    EXPECT_FALSE(named<QPlainTextEdit>(u"memReport"_s)->toPlainText().contains(QStringLiteral("старый текст")));
    EXPECT_EQ(named<QPlainTextEdit>(u"memReport"_s)->toPlainText().split(QLatin1Char('\n')).size(), 9);

    // The chart is made when the first one is drawn.
    EXPECT_EQ(window->findChild<reports::BarChart*>(u"barMain"_s), nullptr);
    named<QAction>(u"actDiagramFuel"_s)->trigger();
    auto* chart = named<reports::BarChart>(u"barMain"_s);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->caption(), QStringLiteral("Топливо"));
    // The title is taken before the refresh and compared after it. A refresh that fell back to
    // another chart would change the title or the caption.
    const QString header = named<QLabel>(u"pnlHeader"_s)->text();
    named<QAction>(u"actRefresh"_s)->trigger();
    EXPECT_EQ(named<QLabel>(u"pnlHeader"_s)->text(), header) << "the fuel chart is drawn again, not another one";
    EXPECT_EQ(chart->caption(), QStringLiteral("Топливо"));
    EXPECT_EQ(activePage(*window), QStringLiteral("Графики"));
    EXPECT_TRUE(recorded.messages.isEmpty()) << recorded.messages.value(0).text.toStdString();
}

TEST_F(WindowTest, ClosingAnsweredNoLeavesTheWindowOpenAndTheSettingsUnwritten)
{
    ASSERT_TRUE(start());
    // The recorder calls this function for the answer to a message. It ignores which question is
    // asked, so both attempts to leave are refused.
    recorded.answer = [](const app::MessageRequest&) { return QMessageBox::No; };
    // Two ways out are tried, closing the window and the exit action. Each must ask its question
    // once, which gives the two messages counted below.
    EXPECT_FALSE(closeWindow());
    named<QAction>(u"actFileExit"_s)->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(QFile::exists(iniPath()));
    EXPECT_TRUE(window->data().connODBC.isOpen());
    // Exactly two messages: a third would mean that one attempt asked twice or that something else
    // was reported.
    ASSERT_EQ(recorded.messages.size(), 2);
    for (const app::MessageRequest& question : recorded.messages) {
        EXPECT_EQ(question.kind, Kind::Question);
        EXPECT_EQ(question.caption, QStringLiteral("rulmo v0.0.3.1"));
        EXPECT_EQ(question.text, QStringLiteral("Вы точно хотите выйти?"));
    }

    // The same window is now allowed to close. This shows that the earlier refusals left it able
    // to finish normally, with the settings written and the connection closed.
    recorded.answer = [](const app::MessageRequest&) { return QMessageBox::Yes; };
    named<QAction>(u"actFileExit"_s)->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QFile::exists(iniPath()));
    EXPECT_FALSE(window->data().connODBC.isOpen());
}

TEST_F(WindowTest, ClosingAfterClearingAsksNothingMoreAndWritesZeroForBothIds)
{
    // Ids other than zero are stored first, so the zeros found at the end must come from the
    // clearing and not from a default.
    writeIni("[Filter]\nWorkID=3\nTransID=5\n");
    ASSERT_TRUE(start());
    named<QAction>(u"actClearTables"_s)->trigger();
    QCoreApplication::processEvents();

    // The whole list is compared, so the exit question must be absent: the two questions about
    // clearing are the only ones asked before the window goes.
    EXPECT_EQ(recorded.texts(Kind::Question),
        (QStringList {QStringLiteral("Вы точно хотите удалить ВСЮ информацию из базы даныых ?"),
            QStringLiteral("Продолжить удаление ВСЕЙ информации из базы данных ?")}));
    EXPECT_EQ(recorded.texts(Kind::Notice),
        QStringList {QStringLiteral("Очистка завершена. Программа завершает свою работу!")});
    EXPECT_TRUE(logLines(*window).contains(QStringLiteral("Очистка таблиц...")));
    EXPECT_FALSE(window->isVisible());
    // Stored ids without a matching row normally survive the exit, as the test with 999 and 998
    // shows. After clearing they must be replaced by 0 instead.
    const QString ini = readIni();
    EXPECT_TRUE(ini.contains(QStringLiteral("WorkID=0\n"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("TransID=0\n"))) << ini.toStdString();
}

TEST_F(WindowTest, ClearingAnsweredNoAtTheSecondQuestionChangesNothing)
{
    ASSERT_TRUE(start());
    int questions = 0;
    // The counter rises before it is compared, so the first call sees 1 and answers Yes, and the
    // second sees 2 and answers No.
    recorded.answer
        = [&questions](const app::MessageRequest&) { return ++questions == 1 ? QMessageBox::Yes : QMessageBox::No; };
    const QString logBefore = named<QPlainTextEdit>(u"memLog"_s)->toPlainText();
    named<QAction>(u"actClearTables"_s)->trigger();
    EXPECT_EQ(questions, 2);
    // The clearing logs a heading when it runs, so an unchanged log shows that it did not start
    // after the second answer.
    EXPECT_EQ(named<QPlainTextEdit>(u"memLog"_s)->toPlainText(), logBefore);
    EXPECT_TRUE(window->isVisible());
    // Clearing and packing end the program without the exit question. Once the clearing is
    // refused, the flag must still be set so that a later exit asks as usual.
    EXPECT_TRUE(state.askBeforeExit);
}

TEST_F(WindowTest, PackingLogsTheNineFilesAndEndsTheProgramWithoutTheExitQuestion)
{
    ASSERT_TRUE(start());
    named<QAction>(u"actPackTables"_s)->trigger();
    QCoreApplication::processEvents();

    EXPECT_EQ(recorded.texts(Kind::Question), QStringList {QStringLiteral("Вы точно хотите сжать таблицу?")});
    EXPECT_EQ(recorded.texts(Kind::Notice),
        QStringList {QStringLiteral("Сжатие завершено. Программа завершает свою работу!")});
    const QStringList lines = logLines(*window);
    // indexOf gives -1 when the heading is missing. The check below stops the test then, as mid
    // would otherwise start at 0 and compare the whole log.
    const int first = int(lines.indexOf(QStringLiteral("Упаковка таблиц...")));
    ASSERT_GE(first, 0) << named<QPlainTextEdit>(u"memLog"_s)->toPlainText().toStdString();
    // Everything after the heading is compared, so the files, their order and the absence of any
    // further line are all fixed. An extra message logged after packing would fail here.
    EXPECT_EQ(lines.mid(first + 1),
        (QStringList {QStringLiteral("pay.dbf - OK"), QStringLiteral("fuel.dbf - OK"), QStringLiteral("run.dbf - OK"),
            QStringLiteral("place.dbf - OK"), QStringLiteral("work.dbf - OK"), QStringLiteral("metric.dbf - OK"),
            QStringLiteral("ptype.dbf - OK"), QStringLiteral("wtype.dbf - OK"), QStringLiteral("keytable.dbf - OK")}));
    EXPECT_FALSE(window->isVisible());
    // Skipping the question does not skip the saving: the settings are written on this way out
    // too.
    EXPECT_TRUE(QFile::exists(iniPath()));
}

// One refusal is enough here, as packing asks a single question. The connection must still be open
// because the program goes on using the base.
TEST_F(WindowTest, PackingAnsweredNoLogsNothingAndKeepsTheProgramRunning)
{
    ASSERT_TRUE(start());
    recorded.answer = [](const app::MessageRequest&) { return QMessageBox::No; };
    const QString logBefore = named<QPlainTextEdit>(u"memLog"_s)->toPlainText();
    named<QAction>(u"actPackTables"_s)->trigger();
    EXPECT_EQ(named<QPlainTextEdit>(u"memLog"_s)->toPlainText(), logBefore);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->data().connODBC.isOpen());
}

TEST_F(WindowTest, TheLogStartsWithOneEmptyLineAndAppendsBelowIt)
{
    ASSERT_TRUE(start());
    // The refresh at start-up warned about the empty base below the empty first line.
    EXPECT_EQ(logLines(*window).first(), QString());
    // The start-up lines are counted first, so that mid(before) returns just what the two calls
    // add. With two lines already there, it returns the third and fourth.
    const int before = int(logLines(*window).size());
    window->log(QStringLiteral("первая"));
    window->log(QStringLiteral("вторая"));
    const QStringList lines = logLines(*window);
    EXPECT_EQ(lines.mid(before), (QStringList {QStringLiteral("первая"), QStringLiteral("вторая")}));
    EXPECT_EQ(lines.first(), QString());
}

// A table whose header counts one record too few: read with the record, said once in the log.
TEST_F(WindowTest, AHeaderCountingTooFewRecordsIsSaidInTheLogOnce)
{
    const QString trans = baseFolder() + u"/trans.dbf"_s;
    QByteArray bytes = testsupport::readFile(trans);
    // Byte 4 is the low byte of the record count in a DBF header. Checking that it is 1 makes sure
    // the change below really leaves the count one short.
    ASSERT_EQ(bytes[4], '\x01'); // the reserved row
    bytes[4] = '\x00';
    // The changed file has to be in place before the start, since the window opens the base while
    // starting.
    testsupport::writeFile(trans, bytes);
    ASSERT_TRUE(start()) << recorded.texts(Kind::StartUpError).join(QLatin1Char('\n')).toStdString();
    // Opening the screen and refreshing give the program further chances to repeat the warning. It
    // must still stand in the log once.
    named<QAction>(u"actTrans"_s)->trigger();
    named<QAction>(u"actRefresh"_s)->trigger();
    // The row is counted although the header now says 0, so the number of records comes from what
    // the file holds.
    EXPECT_EQ(window->data().qryTrans.recordCount(), 1);
    const QStringList said = logLines(*window).filter(u"указано записей 0, а в файле их 1"_s);
    ASSERT_EQ(said.size(), 1) << logLines(*window).join(u'\n').toStdString();
    EXPECT_TRUE(said[0].contains(QDir::toNativeSeparators(trans))) << said[0].toStdString();
}

TEST_F(WindowTest, ActionsCarryTheirCaptionsHintsAndPicturesAndOnlyBuiltOnesAreEnabled)
{
    ASSERT_TRUE(start());
    struct ActionCase
    {
        const char* name;
        const char* caption;
        int image;
    };
    // The last field is an index into the window's picture list. Actions on the same subject share
    // a picture: actFuel and actDiagramFuel both use 0, actPay and actDiagramMain both use 2.
    const ActionCase cases[] = {
        {"actFuel", "Топливо", 0},
        {"actRun", "Пробег", 1},
        {"actPay", "Покупка", 2},
        {"actFileExit", "Выход", 6},
        {"actReportMain", "Основной", 3},
        {"actDiagramMain", "Расходы", 2},
        {"actDiagramFuel", "Топливо", 0},
        {"actDiagramRun", "Пробег", 1},
        {"actAbout", "О программе", 5},
        {"actPlace", "Места", 7},
        {"actPlaceType", "Тип мест", 8},
        {"actWorkType", "Тип работ", 10},
        {"actWork", "Работа", 9},
        {"actPackTables", "Сжать данные", 11},
        {"actHelp", "Помощь", 12},
        {"actTrans", "Транспорт", 13},
        {"actRefresh", "Обновить", 14},
        {"actClearTables", "Очистка базы", 15},
    };
    // The indexes above go up to 15, so a shorter list would be read past its end in the loop. The
    // test stops here instead.
    ASSERT_EQ(window->imgMain().size(), 16);
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QAction* action = named<QAction>(QLatin1String(c.name));
        // The action's text may carry an access key mark, so it is removed before comparing. The
        // hint is compared as it stands and therefore must not contain one.
        EXPECT_EQ(app::withoutAccessKey(action->text()), QString::fromUtf8(c.caption));
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(c.caption));
        ASSERT_FALSE(action->icon().isNull());
        // QImage counts images of different formats as unequal even when they look alike, so both
        // sides are brought to one format before the pixels are compared.
        EXPECT_EQ(action->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32),
            window->imgMain().at(c.image).toImage().convertToFormat(QImage::Format_ARGB32));
    }
    // Each picture of the list is its own file: the indexes really pick different pictures.
    EXPECT_NE(window->imgMain().at(0).toImage(), window->imgMain().at(1).toImage());

    // An action is enabled exactly when it has a handler; these six are the window's own.
    for (QAction* action : window->actions()) {
        EXPECT_EQ(action->isEnabled(), window->hasHandler(action)) << action->objectName().toStdString();
    }
    // The loop above would also pass if no action had a handler. Naming these six rules that out.
    for (QAction* action :
        {named<QAction>(u"actFileExit"_s), named<QAction>(u"actReportMain"_s), named<QAction>(u"actAbout"_s),
            named<QAction>(u"actHelp"_s), named<QAction>(u"actPackTables"_s), named<QAction>(u"actClearTables"_s)}) {
        EXPECT_TRUE(window->hasHandler(action)) << action->objectName().toStdString();
    }

    // Buttons bound to an action show its picture alone and its hint.
    const std::pair<QLatin1StringView, QLatin1StringView> pictureButtons[] = {{"BitBtn6"_L1, "actPlace"_L1},
        {"BitBtn7"_L1, "actWork"_L1}, {"BitBtn4"_L1, "actFuel"_L1}, {"BitBtn2"_L1, "actRun"_L1},
        {"BitBtn3"_L1, "actPay"_L1}, {"btnReportMain"_L1, "actReportMain"_L1}, {"BitBtn5"_L1, "actDiagramFuel"_L1},
        {"BitBtn1"_L1, "actDiagramRun"_L1}, {"BitBtn8"_L1, "actDiagramMain"_L1}, {"BitBtn10"_L1, "actRefresh"_L1}};
    for (const auto& [buttonName, actionName] : pictureButtons) {
        SCOPED_TRACE(QString(buttonName).toStdString());
        const QToolButton* button = named<QToolButton>(buttonName);
        EXPECT_EQ(button->defaultAction(), named<QAction>(actionName));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_FALSE(button->icon().isNull());
        // The action's text is stripped of its access key mark before it is compared, because a
        // mark would show up as a stray character in a hint.
        EXPECT_EQ(button->toolTip(), app::withoutAccessKey(button->defaultAction()->text()));
        EXPECT_EQ(button->size(), QSize(76, 36));
    }
    // y is relative to the button's parent, so these numbers hold inside the group body and do not
    // depend on which group is open.
    EXPECT_EQ(named<QToolButton>(u"BitBtn7"_s)->y(), 46);
    EXPECT_EQ(named<QToolButton>(u"BitBtn3"_s)->y(), 166);
    EXPECT_EQ(named<QToolButton>(u"BitBtn8"_s)->y(), 84);
}

TEST_F(WindowTest, MenusHoldTheActionsInOrderWithHelpAtTheRightEnd)
{
    ASSERT_TRUE(start());
    // Turns a menu into a list of object names with a dash for each separator, so one comparison
    // checks the entries, their order and where the separators stand.
    auto items = [](const QMenu* menu) {
        QStringList result;
        for (const QAction* action : menu->actions()) {
            result << (action->isSeparator() ? QStringLiteral("—") : action->objectName());
        }
        return result;
    };
    QStringList titles;
    for (const QAction* entry : named<QMenuBar>(u"mmMain"_s)->actions()) {
        titles << app::withoutAccessKey(entry->text());
    }
    // The help menu is not among these titles: it sits in a menu bar of its own, placed as the
    // corner widget of the main one, which keeps it at the right end.
    EXPECT_EQ(titles,
        (QStringList {
            QStringLiteral("Файл"), QStringLiteral("Данные"), QStringLiteral("Отчеты"), QStringLiteral("Графики")}));
    auto menuNamed = [&](const char* name) { return window->findChild<QMenu*>(QLatin1String(name)); };
    EXPECT_EQ(items(menuNamed("mnuFile")), (QStringList {u"actPackTables"_s, u"actClearTables"_s, u"—"_s, u"actFileExit"_s,
                                               u"—"_s, u"actExportCsv"_s, u"actExportBaseCsv"_s, u"actImportCsv"_s, u"—"_s,
                                               u"actBackup"_s, u"actRestore"_s, u"—"_s, u"actImportApp"_s}));
    EXPECT_EQ(items(menuNamed("mnuData")),
        (QStringList {u"actTrans"_s, u"—"_s, u"actPlace"_s, u"actPlaceType"_s, u"—"_s, u"actWork"_s, u"actWorkType"_s,
            u"—"_s, u"actFuel"_s, u"actRun"_s, u"actPay"_s}));
    // The summary report, then the insight pages after a separator, then the reminder at login.
    EXPECT_EQ(items(menuNamed("mnuReports")),
        (QStringList {u"actReportMain"_s, u"—"_s, u"actInsightMaintenance"_s, u"actInsightEconomy"_s,
            u"actInsightPlaces"_s, u"actInsightOwnership"_s, u"—"_s, u"actRemindAtLogin"_s}));
    EXPECT_EQ(
        items(menuNamed("mnuDiagrams")), (QStringList {u"actDiagramFuel"_s, u"actDiagramRun"_s, u"actDiagramMain"_s}));
    QMenu* help = menuNamed("mnuHelp");
    // The title is read through this pointer on the next line, so a missing menu has to end the
    // test first.
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(app::withoutAccessKey(help->title()), QStringLiteral("?"));
    EXPECT_EQ(items(help), (QStringList {u"actHelp"_s, u"—"_s, u"actAbout"_s}));
    EXPECT_EQ(named<QMenuBar>(u"mmMain"_s)->cornerWidget(Qt::TopRightCorner), named<QMenuBar>(u"mmHelpCorner"_s));
    // The position is translated into window coordinates, since x inside the corner widget would
    // say nothing about the side. With the starting width of 856, the help bar must begin to the
    // right of 428.
    EXPECT_GT(named<QMenuBar>(u"mmHelpCorner"_s)->mapTo(window.get(), QPoint(0, 0)).x(), window->width() / 2);
}

TEST_F(WindowTest, RegionsHaveTheirSizesAndPlaces)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(named<QFrame>(u"Panel2"_s)->height(), 72);
    EXPECT_EQ(named<QFrame>(u"pnlButtonMenu"_s)->width(), 92);
    EXPECT_EQ(named<QStatusBar>(u"StatusBar1"_s)->height(), 28);
    EXPECT_EQ(named<QSplitter>(u"splMain"_s)->handleWidth(), 2);
    EXPECT_GE(named<QPlainTextEdit>(u"memLog"_s)->height(), 50);
    EXPECT_EQ(named<QLabel>(u"pnlHeader"_s)->width(), 398);
    EXPECT_TRUE(named<QLabel>(u"pnlHeader"_s)->font().bold());
    // The pixel height of a font varies with the platform and its fonts, so a range of 18 to 21 is
    // accepted instead of one number.
    EXPECT_LE(QFontMetrics(named<QLabel>(u"pnlHeader"_s)->font()).height(), 21);
    EXPECT_GE(QFontMetrics(named<QLabel>(u"pnlHeader"_s)->font()).height(), 18);
    // Tests the right-align bit alone, leaving the vertical alignment free.
    EXPECT_TRUE(named<QLabel>(u"pnlHeader"_s)->alignment() & Qt::AlignRight);
    // The point at x = width lies just past the label's last pixel, while QRect::right() is the
    // last pixel itself, hence the + 1. The label must end 11 pixels before the panel's inner
    // edge: if that area covers x 0 to 855, the label ends at 845 and, being 398 wide, starts at
    // 447.
    EXPECT_EQ(named<QLabel>(u"pnlHeader"_s)
                  ->mapTo(named<QFrame>(u"Panel2"_s), QPoint(named<QLabel>(u"pnlHeader"_s)->width(), 0))
                  .x(),
        named<QFrame>(u"Panel2"_s)->contentsRect().right() + 1 - 11);
    EXPECT_EQ(named<QDateEdit>(u"edtDateBegin"_s)->geometry(), QRect(80, 8, 80, 23));
    EXPECT_EQ(named<QDateEdit>(u"edtDateEnd"_s)->pos(), QPoint(208, 8));
    EXPECT_EQ(named<QLineEdit>(u"edtTrans"_s)->geometry().topLeft(), QPoint(80, 35));
    EXPECT_EQ(named<QLineEdit>(u"edtTrans"_s)->width(), 208);
    EXPECT_EQ(named<QToolButton>(u"BitBtn10"_s)->geometry(), QRect(320, 22, 76, 36));
    EXPECT_TRUE(named<QLineEdit>(u"edtTrans"_s)->isReadOnly());
    EXPECT_TRUE(named<QLineEdit>(u"edtWork"_s)->isReadOnly());
    EXPECT_EQ(named<QPlainTextEdit>(u"memReport"_s)->font().family(), QStringLiteral("Arial"));
    EXPECT_LE(QFontMetrics(named<QPlainTextEdit>(u"memReport"_s)->font()).height(), 15);
    EXPECT_GE(QFontMetrics(named<QPlainTextEdit>(u"memReport"_s)->font()).height(), 12);
    EXPECT_EQ(named<QPushButton>(u"btnPrint"_s)->text(), QStringLiteral("Печать"));
    // The comment box exists from the start but stays hidden, so the lookup has to succeed while
    // the visibility is false.
    EXPECT_FALSE(named<QPlainTextEdit>(u"memComment"_s)->isVisible());
    EXPECT_EQ(named<QTabWidget>(u"ntbMain"_s)->tabText(0), QStringLiteral("Данные"));
    EXPECT_EQ(named<QTabWidget>(u"ntbMain"_s)->tabText(1), QStringLiteral("Отчеты"));
    EXPECT_EQ(named<QTabWidget>(u"ntbMain"_s)->tabText(2), QStringLiteral("Графики"));
    // The starting size of the window. Several of the fixed positions above are laid out inside
    // it.
    EXPECT_EQ(window->size(), QSize(856, 567));
}

TEST_F(WindowTest, HelpOpensTheStartPageAndF1OnTheWorkAreaTheProgramPage)
{
    ASSERT_TRUE(start());
    named<QAction>(u"actHelp"_s)->trigger();
    ASSERT_EQ(recorded.openedPages.size(), 1);
    EXPECT_EQ(recorded.openedPages.at(0), QUrl::fromLocalFile(programFolder + QStringLiteral("/help/index.html")));

    // The focus is put on the report before F1 is sent to it, so the key arrives as it would from
    // a user working there. The page opened depends on this: the menu action gives index.html, the
    // key gives prog.html.
    named<QPlainTextEdit>(u"memReport"_s)->setFocus();
    QTest::keyClick(named<QPlainTextEdit>(u"memReport"_s), Qt::Key_F1);
    // The count goes from 1 to 2, so the key press opened one page and not the start page as well.
    ASSERT_EQ(recorded.openedPages.size(), 2);
    EXPECT_EQ(recorded.openedPages.at(1), QUrl::fromLocalFile(programFolder + QStringLiteral("/help/prog.html")));
    EXPECT_TRUE(recorded.messages.isEmpty());
}

TEST_F(WindowTest, AMissingHelpPageShowsAMessageAndNothingElseChanges)
{
    // The folder is removed before the start, and the start still has to succeed: missing help is
    // reported when it is asked for, unlike a missing picture, which ends the start-up.
    ASSERT_TRUE(QDir(programFolder + QStringLiteral("/help")).removeRecursively());
    ASSERT_TRUE(start());
    // Opens a group other than the one shown at start-up, so that the check below can tell an
    // untouched panel from one reset to its defaults.
    named<QToolButton>(u"btnData"_s)->click();
    named<QAction>(u"actHelp"_s)->trigger();
    EXPECT_TRUE(recorded.openedPages.isEmpty());
    const QStringList notices = recorded.texts(Kind::Notice);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.at(0).contains(QStringLiteral("index.html"))) << notices.at(0).toStdString();
    EXPECT_EQ(window->openGroup(), named<QScrollArea>(u"scrData"_s));
    EXPECT_EQ(named<QLabel>(u"pnlHeader"_s)->text(), QStringLiteral("Отчеты - Основной"));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowTest, AMissingPictureEndsTheStartUpWithAMessageNamingTheFile)
{
    ASSERT_TRUE(QFile::remove(programFolder + QStringLiteral("/images/help.png")));
    EXPECT_FALSE(start());
    const QStringList failures = recorded.texts(Kind::StartUpError);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.at(0).contains(QStringLiteral("help.png"))) << failures.at(0).toStdString();
    // The start-up error is the only message of any kind, so the failed start asks no exit
    // question and shows no second notice.
    EXPECT_EQ(recorded.messages.size(), 1);
    // The window is searched for among all top-level widgets of the application, because a
    // half-built one left on the screen would not have to be reachable through the fixture.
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
    // The message must name the folder in the platform's own notation, the same form in which the
    // source file holds it.
    EXPECT_TRUE(failures.at(0).contains(QDir::toNativeSeparators(baseFolder()))) << failures.at(0).toStdString();
}

TEST_F(WindowTest, TheGeneralErrorDisplayAddsAFullStopAndCarriesOnWithOk)
{
    ASSERT_TRUE(start());
    // Four outcomes in a row. A text without a full stop gets one, a text that already ends with
    // one keeps it unchanged, db::Abort is swallowed without a message, and a handler that returns
    // normally gives true.
    EXPECT_FALSE(window->runHandler([] { throw rulmo::DataSourceError(QStringLiteral("Таблица pay не найдена")); }));
    EXPECT_FALSE(window->runHandler([] { throw std::runtime_error("plain."); }));
    EXPECT_FALSE(window->runHandler([] { throw db::Abort(); }));
    EXPECT_TRUE(window->runHandler([] {}));
    // Three handlers threw but two messages are expected: the missing one belongs to db::Abort.
    // The count also guards the at(0) and at(1) below.
    ASSERT_EQ(recorded.messages.size(), 2);
    EXPECT_EQ(recorded.messages.at(0).kind, Kind::Error);
    EXPECT_EQ(recorded.messages.at(0).caption, QStringLiteral("rulmo v0.0.3.1"));
    EXPECT_EQ(recorded.messages.at(0).text, QStringLiteral("Таблица pay не найдена."));
    EXPECT_EQ(recorded.messages.at(1).text, QStringLiteral("plain."));
    // An error in a handler is not the end of the program: it is shown, and the window goes on.
    EXPECT_FALSE(window->isTerminated());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowTest, AnErrorWhileWritingTheSettingsKeepsTheWindowOpen)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(QDir().mkdir(iniPath())); // a folder where the file should go cannot be written
    // The settings are written before the window goes away, so a failed write can still stop the
    // closing, and the user keeps the window along with the error.
    EXPECT_FALSE(closeWindow());
    EXPECT_TRUE(window->isVisible());
    const QStringList errors = recorded.texts(Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.at(0).contains(QStringLiteral("rulmo.ini"))) << errors.at(0).toStdString();
    // rmdir removes just empty folders, so its success also shows that nothing was written inside,
    // and it clears the path again.
    ASSERT_TRUE(QDir().rmdir(iniPath()));
}

} // namespace
} // namespace apptest
