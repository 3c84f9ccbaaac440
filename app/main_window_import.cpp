#include "app/main_window.h"

#include "app/app_import_dialog.h"
#include "app/import_dialog.h"
#include "app/settings.h"
#include "store/data_module.h"
#include "store/dataset_helpers.h"
#include "store/program_state.h"
#include "system/program_paths.h"

#include <QAction>

// "Файл" → "Импорт из CSV…" (actImportCsv) and "Импорт из другой программы…" (actImportApp): the
// import dialogs over the window's connection and key table; afterwards the log says what was
// written and every screen and page is read again.

namespace app {

void MainWindow::connectImport()
{
    connectAction(actImportCsv, [this] { actImportCsvExecute(); });
    connectAction(actImportApp, [this] { actImportAppExecute(); });
}

void MainWindow::actImportCsvExecute()
{
    // An edit left open in the grid is saved first, as before packing: the import reads the base.
    saveOpenEdits();
    ImportDialogHooks hooks;
    hooks.chooseFile = m_options.chooseFile;
    hooks.showError = [this](const QString& text) { messageBox(MessageRequest::Kind::Notice, text); };
    ImportDialog dialog(m_data->connODBC, m_data->dbfKeyTable,
        rulmo::sys::joinPath(m_state.settingsFolder, QString::fromLatin1(kSettingsFileName)), std::move(hooks), this);
    const int answer = m_options.runImportDialog ? m_options.runImportDialog(dialog) : dialog.exec();
    if (answer != QDialog::Accepted || !dialog.importResult())
        return;
    log(transfer::describeResult(*dialog.importResult()));
    if (!dialog.memoryProblem().isEmpty())
        log(dialog.memoryProblem());
    refreshAfterImport();
}

void MainWindow::actImportAppExecute()
{
    saveOpenEdits();
    ImportDialogHooks hooks;
    hooks.chooseFile = m_options.chooseFile;
    hooks.showError = [this](const QString& text) { messageBox(MessageRequest::Kind::Notice, text); };
    AppImportDialog dialog(m_data->connODBC, m_data->dbfKeyTable, std::move(hooks), this);
    const int answer = m_options.runImportDialog ? m_options.runImportDialog(dialog) : dialog.exec();
    if (answer != QDialog::Accepted || !dialog.importResult())
        return;
    log(transfer::describeAppResult(*dialog.importResult()));
    refreshAfterImport();
}

void MainWindow::refreshAfterImport()
{
    for (db::Query* query : m_data->screenQueries()) {
        if (!query->isActive())
            continue;
        if (query->isEmpty()) {
            // Keeping the position needs a row; a screen that had none is simply read again.
            query->close();
            query->open();
        } else {
            store::ReopenKeepPosition(*query, QStringLiteral("id"));
        }
    }
    actRefreshClick();
}

} // namespace app
