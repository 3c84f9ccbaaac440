#include "app/main_window.h"

#include "screens/data_page.h"
#include "store/data_module.h"
#include "store/screen_definitions.h"
#include "system/command_line.h"
#include "transfer/screen_export.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QTabWidget>

// CSV export: "Экспорт в CSV…" (actExportCsv) writes the shown data screen as its grid shows it,
// filtered and ordered; it is also the grid's context menu. "Экспорт базы в CSV…"
// (actExportBaseCsv) writes every screen, every row, into a chosen folder.

namespace app {

using namespace Qt::StringLiterals;

namespace {

QString csvFilter()
{
    return u"Файлы CSV (*.csv)"_s;
}

} // namespace

void MainWindow::createExportActions()
{
    actExportCsv = makeAction("actExportCsv", u"Экспорт в CSV…"_s, -1);
    actExportBaseCsv = makeAction("actExportBaseCsv", u"Экспорт базы в CSV…"_s, -1);
}

void MainWindow::connectExport()
{
    connectAction(actExportCsv, [this] { actExportCsvExecute(); });
    connectAction(actExportBaseCsv, [this] { actExportBaseCsvExecute(); });
    dataPage->gridMenu()->addAction(actExportCsv);
}

const store::ScreenDefinition* MainWindow::shownScreen() const
{
    const db::Query* query = dataPage->gridQuery();
    if (ntbMain->currentWidget() != pgDataFuel || query == nullptr)
        return nullptr;
    for (const store::ScreenDefinition& screen : store::screenCatalogue())
        if (store::queryByName(*m_data, screen.queryName) == query)
            return &screen;
    return nullptr;
}

QString MainWindow::exportFolder() const
{
    if (!m_exportFolder.isEmpty())
        return m_exportFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

void MainWindow::actExportCsvExecute()
{
    const store::ScreenDefinition* screen = shownScreen();
    if (screen == nullptr) {
        showMessage(QString(), u"Экспорт в CSV выгружает таблицу данных: откройте её в меню \"Данные\"."_s);
        return;
    }
    FileRequest request;
    request.caption = u"Экспорт в CSV"_s;
    request.path = QDir(exportFolder()).filePath(transfer::ScreenFileStem(screen->screen) + u".csv"_s);
    request.filter = csvFilter();
    request.defaultSuffix = u"csv"_s;
    const QString path = chooseFile(request);
    if (path.isEmpty())
        return;
    // As when another screen opens: what is typed is saved first (or refused, and nothing is
    // written), so the file holds what the grid shows.
    dataPage->settle();
    db::Query& query = *dataPage->gridQuery();
    transfer::ExportScreen(*screen, query, path);
    m_exportFolder = QFileInfo(path).absolutePath();
    log(u"Экспорт в CSV: %1 в файл %2"_s.arg(
        rulmo::sys::russianCount(query.recordCount(), u"строка"_s, u"строки"_s, u"строк"_s),
        QDir::toNativeSeparators(path)));
}

void MainWindow::actExportBaseCsvExecute()
{
    FileRequest request;
    request.kind = FileRequest::Kind::Folder;
    request.caption = u"Экспорт базы в CSV"_s;
    request.path = exportFolder();
    const QString folder = chooseFile(request);
    if (folder.isEmpty())
        return;
    QStringList present;
    for (const store::ScreenDefinition& screen : store::screenCatalogue()) {
        const QString name = transfer::ScreenFileStem(screen.screen) + u".csv"_s;
        if (QFileInfo::exists(QDir(folder).filePath(name)))
            present << name;
    }
    if (!present.isEmpty()
        && !askYesNo(
            u"В папке \"%1\" уже есть %2. Заменить?"_s.arg(QDir::toNativeSeparators(folder), present.join(u", "_s))))
        return;
    // Every screen is read afresh from the tables: edits still open anywhere are saved first.
    saveOpenEdits();
    const QStringList written = transfer::ExportDatabase(*m_data, folder);
    m_exportFolder = folder;
    log(u"Экспорт базы в CSV: %1 в папку %2"_s.arg(
        rulmo::sys::russianCount(written.size(), u"файл"_s, u"файла"_s, u"файлов"_s),
        QDir::toNativeSeparators(folder)));
}

} // namespace app
