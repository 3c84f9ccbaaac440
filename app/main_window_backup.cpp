#include "app/main_window.h"

#include "app/settings.h"
#include "db/query/query.h"
#include "store/data_module.h"
#include "store/program_state.h"
#include "system/error.h"
#include "system/program_paths.h"
#include "transfer/backup_archive.h"
#include "transfer/backup_restore.h"

#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardPaths>

// The backup of the database into one archive, its restore, and the automatic backup before
// packing and clearing ("Файл" → "Резервная копия…", "Восстановить из копии…").

namespace app {

using namespace Qt::StringLiterals;

namespace {

const QString kArchiveFilter = u"Архив zip (*.zip)"_s;

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

void MainWindow::connectBackup()
{
    connectAction(actBackup, [this] { actBackupExecute(); });
    connectAction(actRestore, [this] { actRestoreExecute(); });
}

transfer::DatabaseFiles MainWindow::databaseFiles() const
{
    return {m_state.baseFolder, rulmo::sys::joinPath(m_state.settingsFolder, QString::fromLatin1(kSettingsFileName))};
}

void MainWindow::writeBackupTo(const QString& path)
{
    // The archive holds what the user sees now: typed edits saved, the settings as they stand.
    saveOpenEdits();
    SaveSettings(m_state, m_state.settingsFolder, QString::fromLatin1(kSettingsFileName));
    transfer::writeBackup(databaseFiles(), path);
}

void MainWindow::writeSafetyBackup()
{
    SaveSettings(m_state, m_state.settingsFolder, QString::fromLatin1(kSettingsFileName));
    QString path;
    try {
        path = transfer::writeAutomaticBackup(databaseFiles(), transfer::automaticBackupFolder(m_state.baseFolder));
    } catch (const rulmo::Error& error) {
        throw rulmo::FileError(u"Резервная копия не записана, база данных не изменена. "_s + error.message());
    }
    log(u"Резервная копия: "_s + QDir::toNativeSeparators(path));
}

void MainWindow::actBackupExecute()
{
    const QString suggested = QDir(documentsFolder()).filePath(transfer::backupFileName(QDateTime::currentDateTime()));
    const QString path
        = chooseFile({FileRequest::Kind::SaveFile, u"Резервная копия"_s, suggested, kArchiveFilter, u"zip"_s});
    if (path.isEmpty())
        return;
    writeBackupTo(path);
    log(u"Резервная копия: "_s + QDir::toNativeSeparators(path));
}

void MainWindow::actRestoreExecute()
{
    // The chooser starts where the program keeps its own archives, listing them, on the newest.
    const QString backups = transfer::automaticBackupFolder(m_state.baseFolder);
    const QFileInfoList archives
        = QDir(backups).entryInfoList({u"*.zip"_s}, QDir::Files | QDir::Readable, QDir::Time);
    const QString start = !archives.isEmpty() ? archives.front().absoluteFilePath()
        : QFileInfo(backups).isDir()          ? backups
                                              : documentsFolder();
    const QString path
        = chooseFile({FileRequest::Kind::OpenFile, u"Восстановить из копии"_s, start, kArchiveFilter, {}});
    if (path.isEmpty())
        return;
    // Checked and unpacked beside the base before anything is asked or changed.
    transfer::PreparedRestore restore(path, databaseFiles());
    if (!askYesNo(u"Заменить базу данных содержимым копии %1? Данные, внесённые после неё, будут потеряны."_s.arg(
            QDir::toNativeSeparators(path))))
        return;
    saveOpenEdits();
    // The tables are replaced without a statement: the insight pages left to compute when shown
    // read them as they were at the refresh first.
    computePendingInsightPages();

    // As for packing: the data source comes down so that no table file is held open.
    QList<db::Query*> openQueries;
    for (db::Query* query : m_data->screenQueries()) {
        if (query->isActive())
            openQueries.append(query);
    }
    m_data->disconnect();
    m_data->dbfKeyTable.close();
    try {
        restore.swapIn();
    } catch (const rulmo::Error& swapError) {
        // The old tables are back in place: the window works on them again, and both faults are said.
        try {
            reconnectAfterRestore(openQueries, false);
        } catch (const rulmo::Error& reconnectError) {
            throw rulmo::FileError(swapError.message() + u"\nИсточник данных не удалось подключить снова: "_s
                + reconnectError.message());
        }
        throw;
    }
    reconnectAfterRestore(openQueries, restore.hasSettings());
    log(u"Восстановлено из копии: "_s + QDir::toNativeSeparators(path));
}

void MainWindow::reconnectAfterRestore(const QList<db::Query*>& openQueries, bool settingsRestored)
{
    // The restored settings become the running ones, so that the window shows them and the
    // settings written at the end are those, not the ones from before the restore.
    if (settingsRestored)
        LoadSettings(m_state, m_state.settingsFolder, QString::fromLatin1(kSettingsFileName));
    m_data->reconnect();
    showLinkedName(m_data->qryWork, m_state.selectedJob, edtWork);
    showLinkedName(m_data->qryTrans, m_state.selectedVehicle, edtTrans);
    {
        const QSignalBlocker blockBegin(edtDateBegin);
        const QSignalBlocker blockEnd(edtDateEnd);
        edtDateBegin->setDate(m_state.periodStart.date());
        edtDateEnd->setDate(m_state.periodEnd.date());
    }
    SetDateFilter();
    for (db::Query* query : openQueries) {
        if (!query->isActive())
            query->open();
    }
    actRefreshClick();
}

} // namespace app
