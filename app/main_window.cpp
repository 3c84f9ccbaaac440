#include "app/main_window.h"

#include "app/access_keys.h"
#include "dbase/dbf_base.h"
#include "reports/report_engine.h"
#include "screens/data_page.h"
#include "screens/screen_catalogue.h"
#include "store/data_module.h"
#include "store/program_state.h"
#include "system/error.h"
#include "system/error_guard.h"
#include "system/warning_log.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTextCursor>

// The window's frame: construction, the wiring of handlers through the general error display,
// and the messages to the user. The layout, start-up and ending, and each group of handlers
// live in main_window_*.cpp beside this file.

namespace app {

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
    createWorkArea();
    // What the data layer finds amiss in a file but reads all the same is said in the log.
    m_warnings = std::make_unique<rulmo::WarningListener>([this](const QString& text) { log(text); });

    if (m_options.openUrl) {
        hlpBrowser.setOpener(m_options.openUrl);
    }
    m_data->attachRecordRules(*this);
    // A base put back after a crash says so in the log (the tools say it on stderr).
    dbase::setRecoveryNotice([this](const QString& text) { log(text); });
    // One step per group of handlers; a new group of pages adds its own here.
    connectNavigation();
    connectCommands();
    connectBackup();
    connectDataPages();
    connectHeader();
    connectReports();
    connectCharts();
    connectInsights();
    connectRemind();
    connectExport();
    connectImport();
    scrButtonMenuResize(scrReport);
    // Last, so that every menu item added above, by any step, gets its access key.
    assignAccessKeys(QList<QMenuBar*> {mmMain, mmHelpCorner});
    installMenuBarKey(this, mmMain);
}

MainWindow::~MainWindow()
{
    m_warnings.reset(); // the log goes with the work area
    m_data->connODBC.setBeforeChange({}); // the insight pages go with the work area
    dbase::setRecoveryNotice({});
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

// --- Handler wiring ------------------------------------------------------------------------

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
    // db::Abort: abandoned on purpose; nothing to say.
    const rulmo::GuardOutcome outcome = rulmo::runGuarded<db::Abort>(handler);
    if (outcome.failed()) {
        showErrorDisplay(outcome.message);
    }
    return outcome.completed();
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

void MainWindow::reportModuleError(const std::exception& error)
{
    showErrorDisplay(QString::fromUtf8(error.what()));
}

// --- Messages to the user ------------------------------------------------------------------

QMessageBox::StandardButton MainWindow::messageBox(
    MessageRequest::Kind kind, const QString& text, const QString& caption)
{
    MessageRequest request;
    request.kind = kind;
    request.caption = caption.isEmpty() ? m_applicationTitle : caption;
    request.text = text;
    return m_options.messageBox ? m_options.messageBox(this, request) : showMessageBox(this, request);
}

QString MainWindow::chooseFile(const FileRequest& request)
{
    return m_options.chooseFile ? m_options.chooseFile(this, request) : showFileChooser(this, request);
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

} // namespace app
