#include "app/main_window.h"

#include "app/window_state.h"

#include "app/file_dsn.h"
#include "app/settings.h"
#include "app/user_data.h"
#include "app/version_info.h"
#include "app/window_properties.h"
#include "app/window_state.h"
#include "db/query/query.h"
#include "screens/data_navigator.h"
#include "screens/data_page.h"
#include "store/data_module.h"
#include "store/dataset_helpers.h"
#include "store/program_state.h"
#include "system/error.h"
#include "system/program_paths.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

// Start-up (the creation steps and the first show) and the ways the program ends: the close
// query, the close, and the edits saved before the program ends, packs or clears.

namespace app {

using window::kImageIndex;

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

} // namespace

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
    hlpBrowser.setFailureHandler([this](const QUrl& page) { showMessage(QString(), NoBrowserText(page)); });

    // 6. The file data source and the connection.
    m_data->connODBC.close();
    const FileDsnOutcome dsn = PrepareFileDSN(m_state.resourceFolder, m_state.settingsFolder, m_state.baseFolder,
        QString::fromLatin1(kDsnFileName), m_state.copyDsnAtStart);
    m_data->connect(QString::fromLatin1(kDsnFileName), dsn.copiedText);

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
    // Last: where the window stood when the program ended the time before.
    restoreWindowState(*this, m_options.windowStateFile);
}

void MainWindow::showLinkedName(db::Query& list, int id, QLineEdit* field)
{
    list.open();
    store::LocateByValue(list, QStringLiteral("id"), id);
    field->setText(list.isEmpty() ? QString() : list.value(QStringLiteral("name")).toString());
}

void MainWindow::loadPictures()
{
    m_imgMain.clear();
    for (const char* file : kPictureFiles) {
        const QString path = rulmo::sys::joinPath(m_state.resourceFolder, QString::fromLatin1(file));
        if (!QFileInfo(path).isFile()) {
            throw rulmo::FileError(QStringLiteral("Не найден файл рисунка \"%1\"").arg(path));
        }
        QPixmap picture;
        if (!picture.load(path)) {
            throw rulmo::FileError(QStringLiteral("Не удается прочитать рисунок \"%1\"").arg(path));
        }
        m_imgMain.append(picture);
    }
    for (QAction* action : actions()) {
        const int index = action->property(kImageIndex).toInt();
        if (index >= 0 && index < m_imgMain.size()) {
            action->setIcon(QIcon(m_imgMain.at(index)));
        }
    }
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

// --- Ending ------------------------------------------------------------------------------

void MainWindow::saveOpenEdits()
{
    dataPage->settle();
    for (db::Query* query : {&m_data->qryFuel, &m_data->qryRun, &m_data->qryPay, &m_data->qryPlace,
             &m_data->qryPlaceType, &m_data->qryWork, &m_data->qryWorkType, &m_data->qryTrans, &m_data->qryMetric}) {
        screens::settlePendingEdit(*query);
    }
}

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
    if (!m_options.windowStateFile.isEmpty()) {
        try {
            writeWindowState(m_options.windowStateFile, saveGeometry());
        } catch (const rulmo::Error&) {
            // The window's place is a convenience: the program ends as asked, at the default place next time.
        }
    }
    event->accept();
}

} // namespace app
