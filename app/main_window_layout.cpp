/*
 * Builds the main window's widgets in code and leaves their pointers in MainWindow's members,
 * which the window's other methods then use. The actions have to come first: the menus list them
 * by pointer, and the picture buttons in the header and the navigation panel take their text and
 * enabled state from them. The work area is then assembled from outside in: header on top, below
 * it a splitter with the navigation panel and notebook over the log, and the status bar at the
 * bottom. Widgets get object names as they are made, and some code finds them by those names. Many
 * sizes are fixed pixel sums that depend on each other, so moving one button can mean changing the
 * height or width of what holds it.
 */
#include "app/main_window.h"

#include "app/font_height.h"
#include "app/window_properties.h"
#include "reports/bar_chart.h"
#include "screens/data_page.h"
#include "screens/date_typing.h"
#include "store/dataset_helpers.h"

#include <QAction>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

// The window's layout: the actions, the menu, the header, the navigation panel, the notebook
// with its pages, the log and the status bar. Handlers are connected elsewhere; a button or an
// action stays disabled until one is.

namespace app {

using window::kHelpKeyword;
using window::kImageIndex;

namespace {

constexpr int kGroupHeaderHeight = 22;

// The height of 23 equals that of the fields and "..." buttons on the same row, so with the same
// top and vertical centring the caption lines up with the text beside it.
QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top, int width)
{
    auto* result = new QLabel(text, parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(left, top, width, 23);
    result->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return result;
}

// The button is 24 pixels wide, and callers pass as its left edge the right edge of the field it
// serves.
QPushButton* ellipsisButton(QWidget* parent, const char* name, int left, int top)
{
    auto* button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, top, 24, 23);
    button->setEnabled(false); // until its handler is connected
    return button;
}

// The width of 80 is built into the header's positions: edtDateBegin starts at 80 and ends at 160,
// where btnDateBegin starts.
QDateEdit* dateField(QWidget* parent, const char* name, int left, int top)
{
    auto* field = new QDateEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setGeometry(left, top, 80, 23);
    field->setDisplayFormat(QString::fromLatin1(store::kDisplayDateQtFormat));
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    field->setCalendarPopup(false);
    return field;
}

// The group bodies keep their scroll bar always shown; a narrow one leaves room for the
// 76-pixel buttons at left 4 inside the 92-pixel panel.
class NarrowScrollBarStyle : public QProxyStyle
{
public:
    // Other metrics go on to the base style, so the bar changes in thickness while keeping the
    // look of the desktop style.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // With 10 pixels for the bar and 80 for the content, a group body needs 90 of the panel's
        // 92 pixels, which leaves one on each side for the frame.
        if (metric == PM_ScrollBarExtent) {
            return 10;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

// The last argument of makeAction is a position in kPictureFiles, so 14 gives images/refresh.png;
// inserting a picture in the middle of that table shifts the numbers here. An action with -1 has
// no picture and keeps its text.
void MainWindow::createActions()
{
    actFuel = makeAction("actFuel", QStringLiteral("Топливо"), 0);
    actRun = makeAction("actRun", QStringLiteral("Пробег"), 1);
    actPay = makeAction("actPay", QStringLiteral("Покупка"), 2);
    actFileExit = makeAction("actFileExit", QStringLiteral("Выход"), 6);
    actReportMain = makeAction("actReportMain", QStringLiteral("Основной"), 3);
    actDiagramMain = makeAction("actDiagramMain", QStringLiteral("Расходы"), 2);
    actDiagramFuel = makeAction("actDiagramFuel", QStringLiteral("Топливо"), 0);
    actDiagramRun = makeAction("actDiagramRun", QStringLiteral("Пробег"), 1);
    actAbout = makeAction("actAbout", QStringLiteral("О программе"), 5);
    actPlace = makeAction("actPlace", QStringLiteral("Места"), 7);
    actPlaceType = makeAction("actPlaceType", QStringLiteral("Тип мест"), 8);
    actWorkType = makeAction("actWorkType", QStringLiteral("Тип работ"), 10);
    actWork = makeAction("actWork", QStringLiteral("Работа"), 9);
    actPackTables = makeAction("actPackTables", QStringLiteral("Сжать данные"), 11);
    actHelp = makeAction("actHelp", QStringLiteral("Помощь"), 12);
    actTrans = makeAction("actTrans", QStringLiteral("Транспорт"), 13);
    actRefresh = makeAction("actRefresh", QStringLiteral("Обновить"), 14);
    actClearTables = makeAction("actClearTables", QStringLiteral("Очистка базы"), 15);
    actBackup = makeAction("actBackup", QStringLiteral("Резервная копия…"), -1);
    actRestore = makeAction("actRestore", QStringLiteral("Восстановить из копии…"), -1);
    // createMenu does not list actRefresh. Qt delivers a shortcut through a widget that carries
    // the action, and here that is BitBtn10 in the header; without that button F5 would need
    // another carrier.
    actRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    actImportCsv = makeAction("actImportCsv", QStringLiteral("Импорт из CSV…"), -1);
    actImportApp = makeAction("actImportApp", QStringLiteral("Импорт из другой программы…"), -1);
    // These three also have to run before createMenu, which reads m_insightActions and
    // actRemindAtLogin. The menu builder takes a null pointer for a separator, so an action not
    // yet made would not show up as an error but as a line in the menu.
    createInsightActions();
    createRemindAction();
    createExportActions();
}

// Creates the action with a single connection that looks its handler up in m_actionHandlers at the
// moment of triggering. A handler can therefore be registered after the menus and buttons exist,
// and nothing here has to be reconnected. Without an entry in the table, triggering does nothing;
// with one, the handler goes through runHandler.
QAction* MainWindow::makeAction(const char* name, const QString& caption, int imageIndex)
{
    auto* action = new QAction(caption, this);
    // The name is copied into a QString, so callers may pass the data of a temporary byte array,
    // as createInsightActions does.
    action->setObjectName(QLatin1String(name));
    action->setToolTip(caption);
    // QMainWindow shows this text in the status bar while the pointer is over the menu item.
    action->setStatusTip(caption);
    action->setProperty(kImageIndex, imageIndex);
    action->setEnabled(false); // until its handler is connected
    connect(action, &QAction::triggered, this, [this, action] {
        const auto handler = m_actionHandlers.constFind(action);
        if (handler != m_actionHandlers.constEnd()) {
            runHandler(*handler);
        }
    });
    return action;
}

void MainWindow::createMenu()
{
    mmMain = menuBar();
    mmMain->setObjectName(QStringLiteral("mmMain"));
    // Makes one menu on the given bar from a list of actions, where nullptr stands for a
    // separator. The bar is a parameter because the "?" menu goes on a bar of its own.
    auto menu = [](QMenuBar* bar, const char* name, const QString& caption, const QList<QAction*>& items) {
        QMenu* result = bar->addMenu(caption);
        result->setObjectName(QLatin1String(name));
        for (QAction* item : items) {
            if (item == nullptr) {
                result->addSeparator();
            } else {
                result->addAction(item);
            }
        }
        return result;
    };
    menu(mmMain, "mnuFile", QStringLiteral("Файл"),
        {actPackTables, actClearTables, nullptr, actFileExit, nullptr, actExportCsv, actExportBaseCsv, actImportCsv,
            nullptr, actBackup, actRestore, nullptr, actImportApp});
    menu(mmMain, "mnuData", QStringLiteral("Данные"),
        {actTrans, nullptr, actPlace, actPlaceType, nullptr, actWork, actWorkType, nullptr, actFuel, actRun, actPay});
    // The insight actions are a list filled at run time, so the menu's items are joined from three
    // lists. connectRemind finds this menu by the name "mnuReports" to refresh the check mark each
    // time it opens; under another name the lookup would give null and the mark would no longer
    // follow changes made outside the program.
    menu(mmMain, "mnuReports", QStringLiteral("Отчеты"),
        QList<QAction*> {actReportMain, nullptr} + m_insightActions + QList<QAction*> {nullptr, actRemindAtLogin});
    menu(mmMain, "mnuDiagrams", QStringLiteral("Графики"), {actDiagramFuel, actDiagramRun, actDiagramMain});
    // "?" stands at the right end of the bar, as a menu bar of its own in the bar's corner.
    mmHelpCorner = new QMenuBar(mmMain);
    mmHelpCorner->setObjectName(QStringLiteral("mmHelpCorner"));
    menu(mmHelpCorner, "mnuHelp", QStringLiteral("?"), {actHelp, nullptr, actAbout});
    mmMain->setCornerWidget(mmHelpCorner, Qt::TopRightCorner);
}

// Each create call sets the member that the following addWidget places (Panel2, pnlButtonMenu,
// ntbMain), so the two must stay in this order.
void MainWindow::createWorkArea()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlClient"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    createHeader(central);
    column->addWidget(Panel2);

    splMain = new QSplitter(Qt::Vertical, central);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->setHandleWidth(2);
    // Dragging the handle cannot shrink the log or the notebook to nothing; the log stops at its
    // minimum height of 50.
    splMain->setChildrenCollapsible(false);
    auto* middle = new QWidget(splMain);
    middle->setObjectName(QStringLiteral("pnlMiddle"));
    auto* row = new QHBoxLayout(middle);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    createNavigationPanel(middle);
    row->addWidget(pnlButtonMenu);
    createNotebook(middle);
    row->addWidget(ntbMain, 1);
    splMain->addWidget(middle);

    memLog = new QPlainTextEdit(splMain);
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setReadOnly(true);
    memLog->setMinimumHeight(50);
    memLog->setPlainText(QString());
    splMain->addWidget(memLog);
    // Index 0 is the panel with the notebook and index 1 the log, in the order they were added.
    // When the window grows, the extra height goes to the notebook and the log keeps its own.
    splMain->setStretchFactor(0, 1);
    splMain->setStretchFactor(1, 0);
    // The 72 and 28 are the fixed heights of Panel2 and StatusBar1 and the 50 is the log's share,
    // which leaves 417 for the upper part. A change to either fixed height belongs here too.
    splMain->setSizes({567 - 72 - 28 - 50, 50});
    column->addWidget(splMain, 1);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(28);
    setStatusBar(StatusBar1);
}

void MainWindow::createHeader(QWidget* parent)
{
    Panel2 = new QFrame(parent);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::StyledPanel);
    Panel2->setFixedHeight(72);
    auto* row = new QHBoxLayout(Panel2);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* fields = new QWidget(Panel2);
    fields->setObjectName(QStringLiteral("pnlFields"));
    // The fields are placed by coordinates, without a layout that could report a size, so the row
    // needs this minimum. The rightmost one, BitBtn10, ends at 320 + 76 = 396.
    fields->setMinimumWidth(400);
    Label1 = label(fields, "Label1", QStringLiteral("Период с"), 8, 8, 70);
    edtDateBegin = dateField(fields, "edtDateBegin", 80, 8);
    btnDateBegin = ellipsisButton(fields, "btnDateBegin", 160, 8);
    Label2 = label(fields, "Label2", QStringLiteral("по"), 186, 8, 20);
    edtDateEnd = dateField(fields, "edtDateEnd", 208, 8);
    btnDateEnd = ellipsisButton(fields, "btnDateEnd", 288, 8);
    Label4 = label(fields, "Label4", QStringLiteral("Транспорт: "), 8, 35, 72);
    edtTrans = new QLineEdit(fields);
    edtTrans->setObjectName(QStringLiteral("edtTrans"));
    edtTrans->setGeometry(80, 35, 208, 23);
    edtTrans->setReadOnly(true);
    btnTrans = ellipsisButton(fields, "btnTrans", 288, 35);
    // pictureButton puts its button at left 4, as the navigation panel needs; the move then takes
    // this one to the right of the "..." buttons, which end at 312.
    BitBtn10 = pictureButton(fields, "BitBtn10", actRefresh, 22);
    BitBtn10->move(320, 22);
    // The whole date stays in sight while it is edited: an arrow inside the 80 pixels would
    // hide the year, and the "..." beside each field opens its calendar. A date is typed as in
    // any date field; one that cannot be read is refused in the log as well as on the field.
    auto* dateTyping = new screens::DateTyping(this);
    dateTyping->watch(edtDateBegin);
    dateTyping->watch(edtDateEnd);
    dateTyping->setRefusedHandler([this](QDateEdit*, const QString& message) { log(message); });
    row->addWidget(fields);
    // The stretch takes the spare width, which keeps the fields at the left and the title at the
    // right edge.
    row->addStretch(1);

    pnlHeader = new QLabel(Panel2);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setFixedWidth(398);
    pnlHeader->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont titleFont = pnlHeader->font();
    titleFont.setBold(true);
    pnlHeader->setFont(fontWithHeight(titleFont, 21));
    row->addWidget(pnlHeader);

    pnlSpace = new QWidget(Panel2);
    pnlSpace->setObjectName(QStringLiteral("pnlSpace"));
    pnlSpace->setFixedWidth(11);
    row->addWidget(pnlSpace);
}

// As the default action, the action supplies the button's text, tooltip and enabled state and
// keeps them up to date, so enabling the action enables the button as well. The text comes from
// the action's icon text, which is why createInsightButtons sets that before calling this.
QToolButton* MainWindow::pictureButton(QWidget* parent, const char* name, QAction* action, int top)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(action);
    button->setGeometry(4, top, 76, 36);
    button->setIconSize(QSize(24, 24));
    // Text is the starting state: once the pictures are loaded, FormCreate switches buttons whose
    // action has a picture index of 0 or more to the icon alone.
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

QToolButton* MainWindow::groupHeader(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setAutoRaise(true);
    button->setFixedSize(88, kGroupHeaderHeight);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    return button;
}

// Returns the scroll area; the buttons belong on its inner widget, reached through widget(). That
// widget keeps its fixed size, so contentHeight must cover the last button, and a body shorter
// than that scrolls.
QScrollArea* MainWindow::groupBody(QWidget* parent, const char* name, int contentHeight)
{
    auto* body = new QScrollArea(parent);
    body->setObjectName(QLatin1String(name));
    body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->setFrameShape(QFrame::NoFrame);
    // One style object serves the bars of the three groups and is made on the first call.
    // QWidget::setStyle does not take ownership, so the window is made its parent and deletes it.
    if (m_narrowScrollBars == nullptr) {
        m_narrowScrollBars = new NarrowScrollBarStyle;
        m_narrowScrollBars->setParent(this);
    }
    body->verticalScrollBar()->setStyle(m_narrowScrollBars);
    auto* content = new QWidget(body);
    content->setObjectName(QLatin1String(name) + QStringLiteral("Content"));
    content->setFixedSize(80, contentHeight);
    body->setWidget(content);
    body->setMinimumHeight(0);
    return body;
}

void MainWindow::createNavigationPanel(QWidget* parent)
{
    pnlButtonMenu = new QFrame(parent);
    pnlButtonMenu->setObjectName(QStringLiteral("pnlButtonMenu"));
    pnlButtonMenu->setFixedWidth(92);
    pnlButtonMenu->setFrameShape(QFrame::StyledPanel);
    auto* frame = new QVBoxLayout(pnlButtonMenu);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);

    scrButtonMenu = new QWidget(pnlButtonMenu);
    scrButtonMenu->setObjectName(QStringLiteral("scrButtonMenu"));
    frame->addWidget(scrButtonMenu);
    auto* stack = new QVBoxLayout(scrButtonMenu);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    btnData = groupHeader(scrButtonMenu, "btnData", QStringLiteral("Данные"));
    // Each content height is the top of the last button, plus its height of 36, plus a margin of
    // 4. Here the last is BitBtn3 at 166, which gives 206.
    scrData = groupBody(scrButtonMenu, "scrData", 166 + 36 + 4);
    btnReport = groupHeader(scrButtonMenu, "btnReport", QStringLiteral("Отчеты"));
    scrReport = groupBody(scrButtonMenu, "scrReport", 4 + 40 * 4 + 36 + 4); // the report and four insight pages
    btnDiagram = groupHeader(scrButtonMenu, "btnDiagram", QStringLiteral("Графики"));
    scrDiagram = groupBody(scrButtonMenu, "scrDiagram", 84 + 36 + 4);
    for (QWidget* part :
        {static_cast<QWidget*>(btnData), static_cast<QWidget*>(scrData), static_cast<QWidget*>(btnReport),
            static_cast<QWidget*>(scrReport), static_cast<QWidget*>(btnDiagram), static_cast<QWidget*>(scrDiagram)}) {
        stack->addWidget(part);
    }

    QWidget* data = scrData->widget();
    BitBtn6 = pictureButton(data, "BitBtn6", actPlace, 4);
    BitBtn7 = pictureButton(data, "BitBtn7", actWork, 46);
    BitBtn4 = pictureButton(data, "BitBtn4", actFuel, 86);
    BitBtn2 = pictureButton(data, "BitBtn2", actRun, 126);
    BitBtn3 = pictureButton(data, "BitBtn3", actPay, 166);
    btnReportMain = pictureButton(scrReport->widget(), "btnReportMain", actReportMain, 4);
    // The first insight button goes at 44, one step of 40 below btnReportMain, and the rest follow
    // at 84, 124 and 164. The last ends at 200, inside the height of 204 given to scrReport;
    // another insight page would need 40 more there.
    createInsightButtons(scrReport->widget(), 44);
    QWidget* diagrams = scrDiagram->widget();
    BitBtn5 = pictureButton(diagrams, "BitBtn5", actDiagramFuel, 4);
    BitBtn1 = pictureButton(diagrams, "BitBtn1", actDiagramRun, 44);
    BitBtn8 = pictureButton(diagrams, "BitBtn8", actDiagramMain, 84);
}

// The notebook has to exist before the page methods run, since they make their pages as its
// children and add them as tabs. FormCreate hides the tab bar, so the user reaches pages through
// actions and not through tabs.
void MainWindow::createNotebook(QWidget* parent)
{
    ntbMain = new QTabWidget(parent);
    ntbMain->setObjectName(QStringLiteral("ntbMain"));
    ntbMain->setDocumentMode(true);
    ntbMain->setProperty(kHelpKeyword, QStringLiteral("HTML/prog.html"));
    // One page per group of the navigation panel, in the order of the groups.
    createDataPage();
    createReportPage();
    createChartPage();
    createInsightPages();
}

void MainWindow::createDataPage()
{
    pgDataFuel = new QWidget(ntbMain);
    pgDataFuel->setObjectName(QStringLiteral("pgDataFuel"));
    auto* data = new QVBoxLayout(pgDataFuel);
    data->setContentsMargins(0, 0, 0, 0);
    data->setSpacing(0);
    dataPage = new screens::DataPage(pgDataFuel);
    dataPage->setObjectName(QStringLiteral("pnlDataPage"));
    data->addWidget(dataPage);
    // Panel1 is looked up by object name inside the data page and is null if no child there has
    // that name, so renaming it in DataPage breaks this link without a compile error.
    Panel1 = dataPage->findChild<QWidget*>(QStringLiteral("Panel1"));
    grdTable = dataPage->grid();
    memComment = dataPage->comment();
    ntbMain->addTab(pgDataFuel, QStringLiteral("Данные"));
}

// The page stacks the job selector, the report text and the print row. The two strips have fixed
// heights of 36 and 44, and the text, the one part with a stretch, takes the remaining height.
void MainWindow::createReportPage()
{
    pgReportMain = new QWidget(ntbMain);
    pgReportMain->setObjectName(QStringLiteral("pgReportMain"));
    auto* report = new QVBoxLayout(pgReportMain);
    report->setContentsMargins(0, 0, 0, 0);
    report->setSpacing(0);
    Panel4 = new QFrame(pgReportMain);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedHeight(36);
    Label3 = label(Panel4, "Label3", QStringLiteral("Выберите работу:"), 8, 6, 120);
    edtWork = new QLineEdit(Panel4);
    edtWork->setObjectName(QStringLiteral("edtWork"));
    edtWork->setGeometry(128, 6, 260, 23);
    edtWork->setReadOnly(true);
    btnWork = ellipsisButton(Panel4, "btnWork", 388, 6);
    report->addWidget(Panel4);
    memReport = new QPlainTextEdit(pgReportMain);
    memReport->setObjectName(QStringLiteral("memReport"));
    memReport->setFont(fontWithHeight(QFont(QStringLiteral("Arial")), 15));
    report->addWidget(memReport, 1);
    Panel5 = new QFrame(pgReportMain);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFixedHeight(44);
    auto* printRow = new QHBoxLayout(Panel5);
    printRow->setContentsMargins(4, 4, 4, 4);
    btnPrint = new QPushButton(QStringLiteral("Печать"), Panel5);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnPrint->setFixedSize(96, 32);
    btnPrint->setEnabled(false); // until the printed report is connected
    printRow->addWidget(btnPrint);
    printRow->addStretch(1);
    report->addWidget(Panel5);
    ntbMain->addTab(pgReportMain, QStringLiteral("Отчеты"));
}

// The page starts with an empty layout and barMain is not set here, so code that uses the chart
// must allow for none having been drawn yet.
void MainWindow::createChartPage()
{
    pgDiagramMain = new QWidget(ntbMain);
    pgDiagramMain->setObjectName(QStringLiteral("pgDiagramMain"));
    layDiagram = new QVBoxLayout(pgDiagramMain);
    layDiagram->setContentsMargins(0, 0, 0, 0);
    // barMain is made when the first chart is drawn (drawChart).
    ntbMain->addTab(pgDiagramMain, QStringLiteral("Графики"));
}

} // namespace app
