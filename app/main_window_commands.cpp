/*
 * Wires the menu actions to handlers that exit, maintain the tables, open help and show the about
 * box. Packing and clearing hand the store a callback that saves edits and writes a backup, and
 * close the window when the store returns true. The help action and the shortcut both end in
 * showHelp.
 */
#include "app/main_window.h"

#include "app/about_form.h"
#include "app/window_properties.h"
#include "store/maintenance.h"
#include "store/program_state.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QShortcut>
#include <QTabWidget>

// The commands of the "Файл" and "?" menus: packing, clearing, exit, help (also F1 on the work
// area) and the about box.

namespace app {

using window::kHelpKeyword;

void MainWindow::connectCommands()
{
    connectAction(actFileExit, [this] { actFileExitExecute(); });
    connectAction(actAbout, [this] { actAboutExecute(); });
    connectAction(actHelp, [this] { actHelpExecute(); });
    connectAction(actPackTables, [this] { actPackTablesExecute(); });
    connectAction(actClearTables, [this] { actClearTablesExecute(); });

    // F1 on the work area opens the page of its help keyword.
    auto* help = new QShortcut(QKeySequence::HelpContents, ntbMain);
    // Fires only while ntbMain or a widget inside it has the focus.
    help->setContext(Qt::WidgetWithChildrenShortcut);
    // The property is read at each press, so a keyword changed later is followed.
    connect(help, &QShortcut::activated, this,
        [this] { runHandler([this] { showHelp(ntbMain->property(kHelpKeyword).toString()); }); });
}

void MainWindow::actFileExitExecute()
{
    close();
}

void MainWindow::actPackTablesExecute()
{
    if (store::PackTables(*m_data, m_state, *this, [this] {
            // Edits are saved first so that the archive holds them; a failed archive leaves this
            // callback as an exception.
            saveOpenEdits();
            writeSafetyBackup();
        })) {
        close();
    }
}

void MainWindow::actClearTablesExecute()
{
    if (store::ClearTables(*m_data, m_state, *this, [this] {
            saveOpenEdits();
            writeSafetyBackup();
        })) {
        close();
    }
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
    // Only a local page can be looked up on disk; any other URL goes straight to the browser.
    if (page.isLocalFile() && !QFileInfo(page.toLocalFile()).isFile()) {
        showMessage(QString(), QStringLiteral("Страница справки \"%1\" не найдена.").arg(path));
        return;
    }
    if (!hlpBrowser.show(page)) {
        showMessage(QString(), NoBrowserText(page));
    }
}

void MainWindow::actAboutExecute()
{
    AboutForm about(m_applicationTitle, m_state.baseFolder, this);
    // exec() returns once the box is closed, so the form can live on the stack.
    about.exec();
}

} // namespace app
