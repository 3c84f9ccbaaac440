#pragma once
// The main window frmMain: header with the period, vehicle and page title, the navigation panel
// with its three groups, the notebook with the data, report and chart pages, the log, the
// actions and menus; start-up, the general error display and the way the program ends.
// The components are private and carry their names as object names, by which tests and tools
// find them. The work is split by job: the layout, start-up and ending, and one file per group
// of handlers (navigation, header, data pages, reports, charts, commands).

#include "app/file_dialogs.h"
#include "app/help_system.h"
#include "app/message_boxes.h"
#include "store/user_messages.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPixmap>

#include <functional>
#include <memory>

namespace rulmo {
class WarningListener;
}

class QAbstractButton;
class QAction;
class QDialog;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QStyle;
class QTabWidget;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace db {
class Query;
}

namespace store {
class DataModule;
struct ProgramState;
struct ScreenDefinition;
} // namespace store

namespace transfer {
struct DatabaseFiles;
}

namespace screens {
class DataPage;
class HeaderPicker;
class TableScreens;
} // namespace screens

namespace reports {
class BarChart;
class InsightPage;
class ReportEngine;
enum class ChartKind;
} // namespace reports

namespace app {

struct MainWindowOptions
{
    QString programFolder; // empty: the folder of the running program file
    MessageBoxHandler messageBox; // empty: real message boxes
    HelpBrowser::Opener openUrl; // empty: the system's default browser
    FileChooser chooseFile; // empty: real file dialogs
    std::function<int(QDialog& dialog)> runImportDialog; // empty: QDialog::exec
    QString windowStateFile; // the window's size and place between runs; empty: not kept
};

class MainWindow : public QMainWindow, public store::UserMessages
{
    Q_OBJECT

public:
    MainWindow(store::ProgramState& state, MainWindowOptions options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The creation steps, from the application title to the report page; an error leaves here
    // and ends the start-up (the caller shows it).
    void FormCreate();

    // The application title, "rulmo v" + the version text; captions of every message box.
    const QString& applicationTitle() const { return m_applicationTitle; }
    store::ProgramState& state() { return m_state; }
    store::DataModule& data() { return *m_data; }
    const QString& programFolder() const;

    // --- The general error display --------------------------------------------------------
    // Runs one handler; an error leaving it is shown with OK (carry on) or Cancel (end the
    // program at once, the settings unsaved). Returns true when the handler ran to its end.
    bool runHandler(const std::function<void()>& handler);
    // The message of the display for an error text: a full stop added when it has none.
    static QString errorDisplayText(const QString& message);
    // True once Cancel was chosen in the error display: nothing runs or is saved any more.
    bool isTerminated() const { return m_terminated; }

    // --- store::UserMessages ---------------------------------------------------------------
    void showMessage(const QString& caption, const QString& text) override;
    bool askYesNo(const QString& question) override;
    void log(const QString& line) override;

    // --- What the window shows ---------------------------------------------------------------
    // Widgets and actions are found by their object names (docs/window-names.md lists them).
    // The group whose body is shown in the navigation panel.
    QWidget* openGroup() const;
    // The caption of the notebook's current page: "Данные", "Отчеты" or "Графики".
    QString activePageCaption() const;
    // The page switch that every navigation action begins with: group, page, title.
    void showPage(QWidget* group, QWidget* page, const QString& title);
    // The actions of ActionList1 and whether a handler is connected to each.
    QList<QAction*> actions() const;
    bool hasHandler(QAction* action) const { return m_actionHandlers.contains(action); }
    // The sixteen pictures, in the order of their files; an action's picture is its index here.
    const QList<QPixmap>& imgMain() const { return m_imgMain; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // --- Layout (main_window_layout.cpp) ---------------------------------------------------
    void createActions();
    QAction* makeAction(const char* name, const QString& caption, int imageIndex);
    void createMenu();
    void createWorkArea();
    void createHeader(QWidget* parent);
    void createNavigationPanel(QWidget* parent);
    void createNotebook(QWidget* parent);
    void createDataPage();
    void createReportPage();
    void createChartPage();
    QToolButton* pictureButton(QWidget* parent, const char* name, QAction* action, int top);
    QToolButton* groupHeader(QWidget* parent, const char* name, const QString& caption);
    QScrollArea* groupBody(QWidget* parent, const char* name, int contentHeight);

    // --- Handler wiring (main_window.cpp) ----------------------------------------------------
    // Wires a handler to an action (or a button) through the error display and enables it.
    // Actions and buttons without a handler stay disabled.
    void connectAction(QAction* action, std::function<void()> handler);
    void connectButton(QAbstractButton* button, std::function<void()> handler);
    // Runs an action's handler directly, without the error display (start-up uses this, so that
    // an error there ends the start-up); nothing when the action has no handler.
    void executeAction(QAction* action);
    // The general error display for an error that left a handler.
    void showErrorDisplay(const QString& message);
    // Reports an error of a screen module through the general error display.
    void reportModuleError(const std::exception& error);
    QMessageBox::StandardButton messageBox(
        MessageRequest::Kind kind, const QString& text, const QString& caption = QString());
    // A file or folder chosen by the user (the test's chooser when one is given); empty: cancelled.
    QString chooseFile(const FileRequest& request);

    // --- Start-up and ending (main_window_lifecycle.cpp) ------------------------------------
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void loadPictures();
    void showLinkedName(db::Query& list, int id, QLineEdit* field);
    // The exit step of the close query and the close: asks when `ask`, saves an edit left open
    // in the grid, writes the settings, closes the connection. False when the user answered No;
    // an edit the record rules refuse propagates and the window stays open.
    bool ExitQuery(bool ask);
    // Saves what is typed in the grid's open cell and a pending edit of any screen query (one
    // that changed nothing is dropped), so that ending the program, packing or clearing loses
    // nothing typed. A refusal propagates and stops what was to follow.
    void saveOpenEdits();

    // --- Navigation panel (main_window_navigation.cpp) ---------------------------------------
    void connectNavigation();
    // The group switch: opens scrData, scrReport or scrDiagram; the others close.
    void ShowMenuGroup(QWidget* group);
    // Lays the navigation panel out with the sender's group open.
    void scrButtonMenuResize(QWidget* sender);
    void btnDataClick();
    void btnReportClick();
    void btnDiagramClick();

    // --- Header: period, vehicle (main_window_header.cpp) -----------------------------------
    void connectHeader();
    // Change handler of both period fields: the stored period follows them.
    void edtDateBeginChange();
    // The period and vehicle filters of the screen queries (at start-up and in every refresh).
    void SetDateFilter();

    // --- Data pages: the eight table screens (main_window_data.cpp) -------------------------
    void connectDataPages();

    // --- Reports (main_window_reports.cpp) ----------------------------------------------------
    void connectReports();
    void actReportMainExecute();
    // The refresh: filters, the summary report into memReport, the chart shown redrawn.
    void actRefreshClick();
    void btnPrintClick();

    // --- Charts (main_window_charts.cpp) ----------------------------------------------------
    void connectCharts();
    void drawChart(reports::ChartKind kind);
    void actDiagramMainExecute();
    void actDiagramFuelExecute();
    void actDiagramRunExecute();

    // --- Insight pages (main_window_insights.cpp) ----------------------------------------------
    // The analysis pages beside the summary report: their actions (after the report's in the menu
    // "Отчеты"), buttons in the report group, and pages; recomputed with every refresh.
    void createInsightActions();
    void createInsightButtons(QWidget* reportGroup, int firstTop);
    void createInsightPages();
    void connectInsights();
    void showInsightPage(reports::InsightPage* page);
    // Each page over the header's period and vehicle; "Просрочено работ: N" in the log when any
    // maintenance job is overdue.
    void refreshInsightPages();
    // The figures of the pages the refresh left to compute when shown, computed now.
    void computePendingInsightPages();
    bool insightPageShown() const;

    // --- Reminder at login (main_window_remind.cpp) ----------------------------------------------
    void createRemindAction();
    void connectRemind();
    void actRemindAtLoginExecute();

    // --- CSV export (main_window_export.cpp) -------------------------------------------------
    // "Экспорт в CSV…" of the shown data screen (also in the grid's context menu) and "Экспорт
    // базы в CSV…" of every screen into a folder, in the menu "Файл" after the exit.
    void createExportActions();
    void connectExport();
    void actExportCsvExecute();
    void actExportBaseCsvExecute();
    // The table screen the data page shows, or nullptr when another page is shown.
    const store::ScreenDefinition* shownScreen() const;
    // Where the choosers of the export start: the last folder written to in this session.
    QString exportFolder() const;

    // --- File, service and help commands (main_window_commands.cpp) -------------------------
    void connectCommands();
    void actFileExitExecute();
    void actAboutExecute();
    void actHelpExecute();
    void actPackTablesExecute();
    void actClearTablesExecute();
    // --- Import from CSV (main_window_import.cpp) ------------------------------------------------
    void connectImport();
    // The import dialog; what it wrote goes to the log, and every screen and page is read again.
    void actImportCsvExecute();
    void refreshAfterImport();
    // "Импорт из другой программы…": other trackers' exports, the log naming what was written.
    void actImportAppExecute();
    // Shows a help page by its keyword ("HTML/index.html"); a missing page shows a message.
    void showHelp(const QString& keyword);

    // --- Backup and restore (main_window_backup.cpp) ---------------------------------------
    void connectBackup();
    transfer::DatabaseFiles databaseFiles() const;
    // Saves what is typed and the settings, then writes the archive of the database to `path`.
    void writeBackupTo(const QString& path);
    // Before packing and clearing: an archive in the folder "backups" beside the base, named in
    // the log; when it cannot be written, the error stops the step before anything changed.
    void writeSafetyBackup();
    void actBackupExecute();
    void actRestoreExecute();
    // After the base folder was swapped (or a swap failed): the data source, the header's
    // vehicle, job and period, the screens that were open, the report.
    void reconnectAfterRestore(const QList<db::Query*>& openQueries, bool settingsRestored);

    // --- Components ------------------------------------------------------------------------
    // Header.
    QFrame* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QDateEdit* edtDateBegin = nullptr;
    QPushButton* btnDateBegin = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* edtDateEnd = nullptr;
    QPushButton* btnDateEnd = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edtTrans = nullptr;
    QPushButton* btnTrans = nullptr;
    QToolButton* BitBtn10 = nullptr;
    QLabel* pnlHeader = nullptr;
    QWidget* pnlSpace = nullptr;

    // Navigation panel.
    QFrame* pnlButtonMenu = nullptr;
    QWidget* scrButtonMenu = nullptr;
    QToolButton* btnData = nullptr;
    QScrollArea* scrData = nullptr;
    QToolButton* btnReport = nullptr;
    QScrollArea* scrReport = nullptr;
    QToolButton* btnDiagram = nullptr;
    QScrollArea* scrDiagram = nullptr;
    QToolButton* BitBtn6 = nullptr;
    QToolButton* BitBtn7 = nullptr;
    QToolButton* BitBtn4 = nullptr;
    QToolButton* BitBtn2 = nullptr;
    QToolButton* BitBtn3 = nullptr;
    QToolButton* btnReportMain = nullptr;
    QToolButton* BitBtn5 = nullptr;
    QToolButton* BitBtn1 = nullptr;
    QToolButton* BitBtn8 = nullptr;

    // Work area: the notebook and its pages.
    QTabWidget* ntbMain = nullptr;
    QWidget* pgDataFuel = nullptr;
    screens::DataPage* dataPage = nullptr; // navigator, grid, comment box and lookup picker
    QWidget* Panel1 = nullptr; // the strip that holds the data navigator
    QTableView* grdTable = nullptr;
    QPlainTextEdit* memComment = nullptr;
    QWidget* pgReportMain = nullptr;
    QFrame* Panel4 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* edtWork = nullptr;
    QPushButton* btnWork = nullptr;
    QPlainTextEdit* memReport = nullptr;
    QFrame* Panel5 = nullptr;
    QPushButton* btnPrint = nullptr;
    QWidget* pgDiagramMain = nullptr;
    QVBoxLayout* layDiagram = nullptr;
    reports::BarChart* barMain = nullptr;
    screens::HeaderPicker* transPicker = nullptr; // cbxTrans under edtTrans
    screens::HeaderPicker* workPicker = nullptr; // cbxWork under edtWork

    QSplitter* splMain = nullptr;
    QPlainTextEdit* memLog = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    // Actions (ActionList1) and the main menu.
    QAction* actFuel = nullptr;
    QAction* actRun = nullptr;
    QAction* actPay = nullptr;
    QAction* actFileExit = nullptr;
    QAction* actReportMain = nullptr;
    QAction* actDiagramMain = nullptr;
    QAction* actDiagramFuel = nullptr;
    QAction* actDiagramRun = nullptr;
    QAction* actAbout = nullptr;
    QAction* actPlace = nullptr;
    QAction* actPlaceType = nullptr;
    QAction* actWorkType = nullptr;
    QAction* actWork = nullptr;
    QAction* actPackTables = nullptr;
    QAction* actHelp = nullptr;
    QAction* actTrans = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actClearTables = nullptr;
    QAction* actExportCsv = nullptr;
    QAction* actExportBaseCsv = nullptr;
    QAction* actImportCsv = nullptr;
    QAction* actImportApp = nullptr;
    QAction* actBackup = nullptr;
    QAction* actRestore = nullptr;
    QAction* actRemindAtLogin = nullptr;
    QMenuBar* mmMain = nullptr;
    QMenuBar* mmHelpCorner = nullptr; // carries "?" at the right end of the menu bar

    // Insight pages, in the order of insights::kInsightKinds: action, button, page of each.
    QList<QAction*> m_insightActions;
    QList<QToolButton*> m_insightButtons;
    QList<reports::InsightPage*> m_insightPages;

    QList<QPixmap> m_imgMain;
    HelpDatabase hlpMain;
    HelpBrowser hlpBrowser;
    std::unique_ptr<reports::ReportEngine> repMain;

    store::ProgramState& m_state;
    MainWindowOptions m_options;
    std::unique_ptr<store::DataModule> m_data;
    QString m_applicationTitle;
    QStyle* m_narrowScrollBars = nullptr;
    std::unique_ptr<screens::TableScreens> m_screens;
    QHash<QAction*, std::function<void()>> m_actionHandlers;
    QHash<QAbstractButton*, std::function<void()>> m_buttonHandlers;
    QString m_exportFolder; // empty: none chosen yet
    bool m_firstShow = true;
    bool m_terminated = false;
    std::unique_ptr<rulmo::WarningListener> m_warnings; // into the log while the window lives
};

// Runs a member function of the window under the general error display; for signal connections:
// connect(button, &QPushButton::clicked, window, guarded(window, &MainWindow::btnDataClick)).
template <class Method> auto guarded(MainWindow* window, Method method)
{
    return [window, method]() { window->runHandler([window, method] { (window->*method)(); }); };
}

} // namespace app
