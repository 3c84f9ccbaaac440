#include "app/main_window.h"

#include "app/about_form.h"
#include "app/file_dsn.h"
#include "app/font_height.h"
#include "app/settings.h"
#include "app/user_data.h"
#include "app/version_info.h"
#include "db/query.h"
#include "reports/bar_chart.h"
#include "reports/chart_actions.h"
#include "reports/report_actions.h"
#include "reports/report_engine.h"
#include "reports/report_inputs.h"
#include "screens/data_navigator.h"
#include "screens/data_page.h"
#include "screens/date_calendar.h"
#include "screens/date_typing.h"
#include "screens/header_picker.h"
#include "store/record_filters.h"
#include "screens/screen_catalogue.h"
#include "store/data_module.h"
#include "store/dataset_helpers.h"
#include "store/maintenance.h"
#include "store/program_state.h"
#include "system/error.h"
#include "system/program_paths.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {

namespace {

// The pictures of imgMain in index order, under the program folder.
constexpr const char* kPictureFiles[] = {
    "images/fuel.png",
    "images/run.png",
    "images/pay.png",
    "images/report.png",
    "images/diagramm.png",
    "images/about.png",
    "images/exit.png",
    "images/place.png",
    "images/place_type.png",
    "images/work.png",
    "images/work_type.png",
    "images/pack_tables.png",
    "images/help.png",
    "images/trans.png",
    "images/refresh.png",
    "images/clear_base.png",
};

constexpr const char* kImageIndex = "imageIndex";
constexpr const char* kHelpKeyword = "helpKeyword";
constexpr int kGroupHeaderHeight = 22;

QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top, int width)
{
    auto* result = new QLabel(text, parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(left, top, width, 23);
    result->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return result;
}

QPushButton* ellipsisButton(QWidget* parent, const char* name, int left, int top)
{
    auto* button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, top, 24, 23);
    button->setEnabled(false); // until its handler is connected
    return button;
}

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
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_ScrollBarExtent) {
            return 10;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

MainWindow::MainWindow(store::ProgramState& state, MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent)
    , m_state(state)
    , m_options(std::move(options))
    , m_data(std::make_unique<store::DataModule>())
{
    setObjectName(QStringLiteral("frmMain"));
    resize(856, 567);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }

    createActions();
    createMenu();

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
    splMain->setStretchFactor(0, 1);
    splMain->setStretchFactor(1, 0);
    splMain->setSizes({567 - 72 - 28 - 50, 50});
    column->addWidget(splMain, 1);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(28);
    setStatusBar(StatusBar1);

    if (m_options.openUrl) {
        hlpBrowser.setOpener(m_options.openUrl);
    }
    connectOwnHandlers();
    m_data->attachRecordRules(*this);
    installModules();
    scrButtonMenuResize(scrReport);
}

MainWindow::~MainWindow()
{
    // The views of the work area (and models parented to them) refer to the queries of the
    // data module, which is destroyed before the window's children: the work area goes first.
    delete takeCentralWidget();
}

const QString& MainWindow::programFolder() const
{
    return m_state.programFolder;
}

QList<QAction*> MainWindow::actions() const
{
    return {actFuel, actRun, actPay, actFileExit, actReportMain, actDiagramMain, actDiagramFuel, actDiagramRun,
        actAbout, actPlace, actPlaceType, actWorkType, actWork, actPackTables, actHelp, actTrans, actRefresh,
        actClearTables};
}

void MainWindow::createActions()
{
    auto make = [this](const char* name, const QString& caption, int imageIndex) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(caption);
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
    };
    actFuel = make("actFuel", QStringLiteral("Топливо"), 0);
    actRun = make("actRun", QStringLiteral("Пробег"), 1);
    actPay = make("actPay", QStringLiteral("Покупка"), 2);
    actFileExit = make("actFileExit", QStringLiteral("Выход"), 6);
    actReportMain = make("actReportMain", QStringLiteral("Основной"), 3);
    actDiagramMain = make("actDiagramMain", QStringLiteral("Расходы"), 2);
    actDiagramFuel = make("actDiagramFuel", QStringLiteral("Топливо"), 0);
    actDiagramRun = make("actDiagramRun", QStringLiteral("Пробег"), 1);
    actAbout = make("actAbout", QStringLiteral("О программе"), 5);
    actPlace = make("actPlace", QStringLiteral("Места"), 7);
    actPlaceType = make("actPlaceType", QStringLiteral("Тип мест"), 8);
    actWorkType = make("actWorkType", QStringLiteral("Тип работ"), 10);
    actWork = make("actWork", QStringLiteral("Работа"), 9);
    actPackTables = make("actPackTables", QStringLiteral("Сжать данные"), 11);
    actHelp = make("actHelp", QStringLiteral("Помощь"), 12);
    actTrans = make("actTrans", QStringLiteral("Транспорт"), 13);
    actRefresh = make("actRefresh", QStringLiteral("Обновить"), 14);
    actClearTables = make("actClearTables", QStringLiteral("Очистка базы"), 15);
    actRefresh->setShortcut(QKeySequence(Qt::Key_F5));
}

void MainWindow::createMenu()
{
    mmMain = menuBar();
    mmMain->setObjectName(QStringLiteral("mmMain"));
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
    menu(mmMain, "mnuFile", QStringLiteral("Файл"), {actPackTables, actClearTables, nullptr, actFileExit});
    menu(mmMain, "mnuData", QStringLiteral("Данные"),
        {actTrans, nullptr, actPlace, actPlaceType, nullptr, actWork, actWorkType, nullptr, actFuel, actRun, actPay});
    menu(mmMain, "mnuReports", QStringLiteral("Отчеты"), {actReportMain});
    menu(mmMain, "mnuDiagrams", QStringLiteral("Графики"), {actDiagramFuel, actDiagramRun, actDiagramMain});
    // "?" stands at the right end of the bar, as a menu bar of its own in the bar's corner.
    mmHelpCorner = new QMenuBar(mmMain);
    mmHelpCorner->setObjectName(QStringLiteral("mmHelpCorner"));
    menu(mmHelpCorner, "mnuHelp", QStringLiteral("?"), {actHelp, nullptr, actAbout});
    mmMain->setCornerWidget(mmHelpCorner, Qt::TopRightCorner);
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
    BitBtn10 = pictureButton(fields, "BitBtn10", actRefresh, 22);
    BitBtn10->move(320, 22);
    // The whole date stays in sight while it is edited: an arrow inside the 80 pixels would
    // hide the year, and the "..." beside each field opens its calendar. Digits overtype.
    auto* dateTyping = new screens::DateOvertyping(this);
    dateTyping->watch(edtDateBegin);
    dateTyping->watch(edtDateEnd);
    row->addWidget(fields);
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

QToolButton* MainWindow::pictureButton(QWidget* parent, const char* name, QAction* action, int top)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(action);
    button->setGeometry(4, top, 76, 36);
    button->setIconSize(QSize(24, 24));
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

QScrollArea* MainWindow::groupBody(QWidget* parent, const char* name, int contentHeight)
{
    auto* body = new QScrollArea(parent);
    body->setObjectName(QLatin1String(name));
    body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->setFrameShape(QFrame::NoFrame);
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
    scrData = groupBody(scrButtonMenu, "scrData", 166 + 36 + 4);
    btnReport = groupHeader(scrButtonMenu, "btnReport", QStringLiteral("Отчеты"));
    scrReport = groupBody(scrButtonMenu, "scrReport", 4 + 36 + 4);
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
    QWidget* diagrams = scrDiagram->widget();
    BitBtn5 = pictureButton(diagrams, "BitBtn5", actDiagramFuel, 4);
    BitBtn1 = pictureButton(diagrams, "BitBtn1", actDiagramRun, 44);
    BitBtn8 = pictureButton(diagrams, "BitBtn8", actDiagramMain, 84);
}

void MainWindow::createNotebook(QWidget* parent)
{
    ntbMain = new QTabWidget(parent);
    ntbMain->setObjectName(QStringLiteral("ntbMain"));
    ntbMain->setDocumentMode(true);
    ntbMain->setProperty(kHelpKeyword, QStringLiteral("HTML/prog.html"));

    pgDataFuel = new QWidget(ntbMain);
    pgDataFuel->setObjectName(QStringLiteral("pgDataFuel"));
    auto* data = new QVBoxLayout(pgDataFuel);
    data->setContentsMargins(0, 0, 0, 0);
    data->setSpacing(0);
    dataPage = new screens::DataPage(pgDataFuel);
    dataPage->setObjectName(QStringLiteral("pnlDataPage"));
    data->addWidget(dataPage);
    Panel1 = dataPage->findChild<QWidget*>(QStringLiteral("Panel1"));
    grdTable = dataPage->grid();
    memComment = dataPage->comment();
    ntbMain->addTab(pgDataFuel, QStringLiteral("Данные"));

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

    pgDiagramMain = new QWidget(ntbMain);
    pgDiagramMain->setObjectName(QStringLiteral("pgDiagramMain"));
    layDiagram = new QVBoxLayout(pgDiagramMain);
    layDiagram->setContentsMargins(0, 0, 0, 0);
    barMain = new reports::BarChart(pgDiagramMain);
    barMain->setObjectName(QStringLiteral("barMain"));
    barMain->setCaption(QStringLiteral("Расходы"));
    layDiagram->addWidget(barMain);
    ntbMain->addTab(pgDiagramMain, QStringLiteral("Графики"));

    // F1 on the work area opens the page of its help keyword.
    auto* help = new QShortcut(QKeySequence::HelpContents, ntbMain);
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connect(help, &QShortcut::activated, this,
        [this] { runHandler([this] { showHelp(ntbMain->property(kHelpKeyword).toString()); }); });
}

void MainWindow::connectOwnHandlers()
{
    connect(btnData, &QToolButton::clicked, this, guarded(this, &MainWindow::btnDataClick));
    connect(btnReport, &QToolButton::clicked, this, guarded(this, &MainWindow::btnReportClick));
    connect(btnDiagram, &QToolButton::clicked, this, guarded(this, &MainWindow::btnDiagramClick));
    connectAction(actFileExit, [this] { actFileExitExecute(); });
    connectAction(actReportMain, [this] { actReportMainExecute(); });
    connectAction(actAbout, [this] { actAboutExecute(); });
    connectAction(actHelp, [this] { actHelpExecute(); });
    connectAction(actPackTables, [this] { actPackTablesExecute(); });
    connectAction(actClearTables, [this] { actClearTablesExecute(); });
}

void MainWindow::installModules()
{
    const screens::ErrorReporter reportError
        = [this](const std::exception& error) { showErrorDisplay(QString::fromUtf8(error.what())); };

    // The eight table screens share the data page.
    dataPage->setErrorReporter(reportError);
    dataPage->setLookupLists([this](const QString& name) { return screens::queryByName(*m_data, name); });
    screens::ScreenHost host;
    host.showDataGroup = [this] { ShowMenuGroup(scrData); };
    host.btnDataClick = [this] { btnDataClick(); };
    host.showDataPage = [this] { ntbMain->setCurrentWidget(pgDataFuel); };
    host.setHeader = [this](const QString& title) { pnlHeader->setText(title); };
    m_screens = std::make_unique<screens::TableScreens>(*m_data, *dataPage, host);
    screens::TableScreens* tables = m_screens.get();
    connectAction(actFuel, [tables] { tables->actFuelExecute(); });
    connectAction(actRun, [tables] { tables->actRunExecute(); });
    connectAction(actPay, [tables] { tables->actPayExecute(); });
    connectAction(actPlace, [tables] { tables->actPlaceExecute(); });
    connectAction(actPlaceType, [tables] { tables->actPlaceTypeExecute(); });
    connectAction(actTrans, [tables] { tables->actTransExecute(); });
    connectAction(actWork, [tables] { tables->actWorkExecute(); });
    connectAction(actWorkType, [tables] { tables->actWorkTypeExecute(); });

    // The period fields and their calendars, the vehicle and job pickers.
    connect(edtDateBegin, &QDateEdit::dateChanged, this, guarded(this, &MainWindow::edtDateBeginChange));
    connect(edtDateEnd, &QDateEdit::dateChanged, this, guarded(this, &MainWindow::edtDateBeginChange));
    connectButton(btnDateBegin, [this] { screens::openDateCalendar(edtDateBegin); });
    connectButton(btnDateEnd, [this] { screens::openDateCalendar(edtDateEnd); });
    transPicker
        = new screens::HeaderPicker(edtTrans, btnTrans, centralWidget(), QStringLiteral("cbxTrans"), centralWidget());
    transPicker->setList(&m_data->qryTrans);
    transPicker->setValue(&m_state.selectedVehicle);
    transPicker->setErrorReporter(reportError);
    btnTrans->setEnabled(true);
    workPicker
        = new screens::HeaderPicker(edtWork, btnWork, centralWidget(), QStringLiteral("cbxWork"), centralWidget());
    workPicker->setList(&m_data->qryWork);
    workPicker->setValue(&m_state.selectedJob);
    workPicker->setErrorReporter(reportError);
    btnWork->setEnabled(true);

    // The summary report, the charts and the printed report.
    repMain = std::make_unique<reports::ReportEngine>();
    connectAction(actRefresh, [this] { actRefreshClick(); });
    connectAction(actDiagramMain, [this] { actDiagramMainExecute(); });
    connectAction(actDiagramFuel, [this] { actDiagramFuelExecute(); });
    connectAction(actDiagramRun, [this] { actDiagramRunExecute(); });
    connectButton(btnPrint, [this] { btnPrintClick(); });
}

void MainWindow::connectAction(QAction* action, std::function<void()> handler)
{
    m_actionHandlers.insert(action, std::move(handler));
    action->setEnabled(true);
}

void MainWindow::connectButton(QAbstractButton* button, std::function<void()> handler)
{
    if (!m_buttonHandlers.contains(button)) {
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            const auto found = m_buttonHandlers.constFind(button);
            if (found != m_buttonHandlers.constEnd()) {
                runHandler(*found);
            }
        });
    }
    m_buttonHandlers.insert(button, std::move(handler));
    button->setEnabled(true);
}

void MainWindow::executeAction(QAction* action)
{
    const auto handler = m_actionHandlers.constFind(action);
    if (handler != m_actionHandlers.constEnd()) {
        (*handler)();
    }
}

// --- The general error display ------------------------------------------------------------

QString MainWindow::errorDisplayText(const QString& message)
{
    return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
}

bool MainWindow::runHandler(const std::function<void()>& handler)
{
    if (m_terminated || !handler) {
        return false;
    }
    QString message;
    try {
        handler();
        return true;
    } catch (const db::Abort&) {
        return false; // abandoned on purpose; nothing to say
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("Неизвестная ошибка");
    }
    showErrorDisplay(message);
    return false;
}

void MainWindow::showErrorDisplay(const QString& message)
{
    if (m_terminated) {
        return;
    }
    if (messageBox(MessageRequest::Kind::Error, errorDisplayText(message)) == QMessageBox::Cancel) {
        // The program ends at once: no exit question, no settings written.
        m_terminated = true;
        QCoreApplication::exit(1);
    }
}

QMessageBox::StandardButton MainWindow::messageBox(
    MessageRequest::Kind kind, const QString& text, const QString& caption)
{
    MessageRequest request;
    request.kind = kind;
    request.caption = caption.isEmpty() ? m_applicationTitle : caption;
    request.text = text;
    return m_options.messageBox ? m_options.messageBox(this, request) : showMessageBox(this, request);
}

void MainWindow::showMessage(const QString& caption, const QString& text)
{
    messageBox(MessageRequest::Kind::Notice, text, caption);
}

bool MainWindow::askYesNo(const QString& question)
{
    return messageBox(MessageRequest::Kind::Question, question) == QMessageBox::Yes;
}

void MainWindow::log(const QString& line)
{
    // The log starts as one empty line; every entry is a new line below the last one.
    QTextCursor cursor(memLog->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertText(line);
    memLog->moveCursor(QTextCursor::End);
    memLog->ensureCursorVisible();
}

// --- Start-up ----------------------------------------------------------------------------

void MainWindow::FormCreate()
{
    // 1. The application title.
    m_applicationTitle = QStringLiteral("rulmo v") + GetVersionText(true);

    // 2. Program and base folder; an installed program's user gets an empty database at the first start.
    SetProgramFolders(m_state, m_options.programFolder);
    const bool madeBase = PrepareUserData(m_state);

    // 3. Settings.
    LoadSettings(m_state, m_state.settingsFolder, QString::fromLatin1(kSettingsFileName));

    // 4, 5. Help pages and the browser that shows them.
    hlpMain.setBaseUrl(
        QUrl::fromLocalFile(QDir::fromNativeSeparators(m_state.resourceFolder) + QStringLiteral("/help/")));
    hlpBrowser.findDefaultBrowser();
    if (m_options.openUrl) {
        hlpBrowser.setOpener(m_options.openUrl);
    }

    // 6. The file data source and the connection.
    m_data->connODBC.close();
    PrepareFileDSN(m_state.resourceFolder, m_state.settingsFolder, m_state.baseFolder, QString::fromLatin1(kDsnFileName),
        m_state.copyDsnAtStart);
    m_data->connect(QString::fromLatin1(kDsnFileName));

    // 7. The key table lives in the base folder.
    m_data->dbfKeyTable.setFolder(m_state.baseFolder);

    // 8. The queries never write through themselves (the record rules send every change as a
    // statement), so there is no key or update mode to set here.

    // 9, 10. The remembered job and vehicle by name; the remembered ids themselves stay.
    showLinkedName(m_data->qryWork, m_state.selectedJob, edtWork);
    showLinkedName(m_data->qryTrans, m_state.selectedVehicle, edtTrans);

    // 11, 12. Notebook tabs hidden; the caption.
    ntbMain->tabBar()->hide();
    setWindowTitle(m_applicationTitle);

    // 13. The period, without running the fields' change handler.
    {
        const QSignalBlocker blockBegin(edtDateBegin);
        const QSignalBlocker blockEnd(edtDateEnd);
        edtDateBegin->setDate(m_state.periodStart.date());
        edtDateEnd->setDate(m_state.periodEnd.date());
    }

    // 14, 15. Pictures; buttons bound to an action show the picture alone.
    loadPictures();
    for (QToolButton* button : findChildren<QToolButton*>()) {
        const QAction* action = button->defaultAction();
        if (action != nullptr && action->property(kImageIndex).toInt() >= 0) {
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
    }

    // 16. Filters, the report, the report page.
    SetDateFilter();
    executeAction(actRefresh);
    executeAction(actReportMain);
    if (madeBase) {
        log(NewBaseLogLine(m_state.baseFolder));
    }
}

void MainWindow::showLinkedName(db::Query& list, int id, QLineEdit* field)
{
    list.open();
    store::LocateByValue(list, QStringLiteral("id"), id);
    field->setText(list.isEmpty() ? QString() : list.value(QStringLiteral("name")).toString());
}

void MainWindow::loadPictures()
{
    imgMain.clear();
    for (const char* file : kPictureFiles) {
        const QString path = rulmo::sys::joinPath(m_state.resourceFolder, QString::fromLatin1(file));
        if (!QFileInfo(path).isFile()) {
            throw rulmo::FileError(QStringLiteral("Не найден файл рисунка \"%1\"").arg(path));
        }
        QPixmap picture;
        if (!picture.load(path)) {
            throw rulmo::FileError(QStringLiteral("Не удается прочитать рисунок \"%1\"").arg(path));
        }
        imgMain.append(picture);
    }
    for (QAction* action : actions()) {
        const int index = action->property(kImageIndex).toInt();
        if (index >= 0 && index < imgMain.size()) {
            action->setIcon(QIcon(imgMain.at(index)));
        }
    }
}

void MainWindow::SetDateFilter()
{
    store::SetDateFilter(*m_data, m_state, edtDateBegin->date(), edtDateEnd->date());
}

void MainWindow::edtDateBeginChange()
{
    store::edtDateBeginChange(m_state, edtDateBegin->date(), edtDateEnd->date());
}

QString MainWindow::activePageCaption() const
{
    return ntbMain->tabText(ntbMain->currentIndex());
}

void MainWindow::actRefreshClick()
{
    SetDateFilter();
    m_data->qryTemp.close();
    memReport->clear();
    reports::ChartHandlers charts;
    charts.actDiagramMainExecute = [this] { actDiagramMainExecute(); };
    charts.actDiagramFuelExecute = [this] { actDiagramFuelExecute(); };
    charts.actDiagramRunExecute = [this] { actDiagramRunExecute(); };
    reports::ReportSink sink;
    sink.reportLine = [this](const QString& line) { memReport->appendPlainText(line); };
    sink.logLine = [this](const QString& line) { log(line); };
    // The report is read from its first line, also when the refresh stops half-way.
    struct ShowFromTop
    {
        QPlainTextEdit* text;
        ~ShowFromTop() { text->moveCursor(QTextCursor::Start); }
    } showFromTop {memReport};
    reports::RefreshReport(m_data->qryTemp, m_data->qryWork, reports::ReportInputFromState(m_state), sink,
        activePageCaption(), *barMain, charts);
}

void MainWindow::drawChart(reports::ChartKind kind)
{
    showPage(scrDiagram, pgDiagramMain, reports::ChartHeader(kind));
    reports::DrawChart(
        kind, *barMain, m_data->qryTemp, reports::ChartInputFromState(m_state), [this] { ntbMain->repaint(); });
}

void MainWindow::actDiagramMainExecute()
{
    drawChart(reports::ChartKind::Expense);
}

void MainWindow::actDiagramFuelExecute()
{
    drawChart(reports::ChartKind::Fuel);
}

void MainWindow::actDiagramRunExecute()
{
    drawChart(reports::ChartKind::Mileage);
}

void MainWindow::btnPrintClick()
{
    // The values are read when the engine asks for them, as the window shows them then.
    repMain->onGetValue = [this](const QString& name, QVariant& value) {
        const reports::ReportHeaderValues values {
            edtDateBegin->date(), edtDateEnd->date(), edtTrans->text(), memReport->toPlainText()};
        reports::repMainGetValue(values, name, value);
    };
    reports::btnPrintClick(*repMain, m_state.resourceFolder, this);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_firstShow) {
        m_firstShow = false;
        runHandler([this] { FormShow(); });
    }
}

void MainWindow::FormShow()
{
    ShowMenuGroup(scrReport);
    memLog->setFocus();
}

// --- Navigation --------------------------------------------------------------------------

void MainWindow::ShowMenuGroup(QWidget* group)
{
    scrButtonMenuResize(group);
}

void MainWindow::scrButtonMenuResize(QWidget* sender)
{
    scrButtonMenu->setUpdatesEnabled(false);
    auto* stack = static_cast<QVBoxLayout*>(scrButtonMenu->layout());
    const QList<QWidget*> order {btnData, scrData, btnReport, scrReport, btnDiagram, scrDiagram};
    for (QWidget* body :
        {static_cast<QWidget*>(scrData), static_cast<QWidget*>(scrReport), static_cast<QWidget*>(scrDiagram)}) {
        body->setVisible(true);
    }
    // The parts always stack in the same order; only the open body takes the free height.
    for (QWidget* part : order) {
        stack->removeWidget(part);
    }
    for (QWidget* part : order) {
        stack->addWidget(part, 0);
    }
    const QString name = sender != nullptr ? sender->objectName() : QString();
    QWidget* open = nullptr;
    if (name == QLatin1String("scrData")) {
        open = scrData;
    } else if (name == QLatin1String("scrReport")) {
        open = scrReport;
    } else if (name == QLatin1String("scrDiagram")) {
        open = scrDiagram;
    }
    if (open != nullptr) {
        for (QWidget* body :
            {static_cast<QWidget*>(scrData), static_cast<QWidget*>(scrReport), static_cast<QWidget*>(scrDiagram)}) {
            body->setVisible(body == open);
        }
        stack->setStretchFactor(open, 1);
    }
    stack->activate();
    scrButtonMenu->setUpdatesEnabled(true);
}

QWidget* MainWindow::openGroup() const
{
    for (QWidget* body :
        {static_cast<QWidget*>(scrData), static_cast<QWidget*>(scrReport), static_cast<QWidget*>(scrDiagram)}) {
        if (!body->isHidden()) {
            return body;
        }
    }
    return nullptr;
}

void MainWindow::showPage(QWidget* group, QWidget* page, const QString& title)
{
    ShowMenuGroup(group);
    ntbMain->setCurrentWidget(page);
    pnlHeader->setText(title);
}

void MainWindow::btnDataClick()
{
    ShowMenuGroup(scrData);
    update();
}

void MainWindow::btnReportClick()
{
    ShowMenuGroup(scrReport);
}

void MainWindow::btnDiagramClick()
{
    ShowMenuGroup(scrDiagram);
}

void MainWindow::actReportMainExecute()
{
    showPage(scrReport, pgReportMain, QStringLiteral("Отчеты - Основной"));
}

// --- Commands of the menus ---------------------------------------------------------------

void MainWindow::actFileExitExecute()
{
    close();
}

void MainWindow::actAboutExecute()
{
    AboutForm about(m_applicationTitle, m_state.baseFolder, this);
    about.exec();
}

void MainWindow::actHelpExecute()
{
    showHelp(QStringLiteral("HTML/index.html"));
}

void MainWindow::showHelp(const QString& keyword)
{
    const QUrl page = hlpMain.pageUrl(keyword);
    if (page.isEmpty()) {
        showMessage(QString(), QStringLiteral("Справка по разделу \"%1\" не найдена.").arg(keyword));
        return;
    }
    const QString path = QDir::toNativeSeparators(page.toLocalFile());
    if (page.isLocalFile() && !QFileInfo(page.toLocalFile()).isFile()) {
        showMessage(QString(), QStringLiteral("Страница справки \"%1\" не найдена.").arg(path));
        return;
    }
    if (!hlpBrowser.show(page)) {
        showMessage(QString(), QStringLiteral("Не удалось открыть страницу справки \"%1\" в браузере.").arg(path));
    }
}

void MainWindow::actPackTablesExecute()
{
    if (store::PackTables(*m_data, m_state, *this, [this] { saveOpenEdits(); })) {
        close();
    }
}

void MainWindow::actClearTablesExecute()
{
    if (store::ClearTables(*m_data, m_state, *this, [this] { saveOpenEdits(); })) {
        close();
    }
}

void MainWindow::saveOpenEdits()
{
    dataPage->settle();
    for (db::Query* query : {&m_data->qryFuel, &m_data->qryRun, &m_data->qryPay, &m_data->qryPlace,
             &m_data->qryPlaceType, &m_data->qryWork, &m_data->qryWorkType, &m_data->qryTrans, &m_data->qryMetric}) {
        screens::settlePendingEdit(*query);
    }
}

// --- Ending ------------------------------------------------------------------------------

bool MainWindow::ExitQuery(bool ask)
{
    if (ask && !askYesNo(QStringLiteral("Вы точно хотите выйти?"))) {
        return false;
    }
    saveOpenEdits();
    SaveSettings(m_state, m_state.settingsFolder, QString::fromLatin1(kSettingsFileName));
    m_data->connODBC.close();
    return true;
}

bool MainWindow::FormCloseQuery()
{
    return ExitQuery(m_state.askBeforeExit);
}

void MainWindow::FormClose()
{
    ExitQuery(false);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_terminated) {
        event->accept();
        return;
    }
    bool mayClose = false;
    runHandler([this, &mayClose] { mayClose = FormCloseQuery(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    runHandler([this] { FormClose(); });
    event->accept();
}

} // namespace app
