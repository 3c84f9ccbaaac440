#include "transfer/backup_archive.h"

#include "dbase/dbf_base.h"
#include "store/empty_base.h"
#include "system/durable_files.h"
#include "system/error.h"
#include "transfer/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace transfer {

using namespace Qt::StringLiterals;

namespace {

QString displayPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

struct ArchivedFile
{
    QString entryName;
    QString path;
};

// The ten tables' files and their memo files in the base folder, found without regard to letter
// case, each under its own name.
std::vector<ArchivedFile> baseFilesOf(const QString& baseFolder)
{
    const QDir dir(baseFolder);
    if (!QFileInfo(baseFolder).isDir())
        throw rulmo::FileError(u"Папка базы данных %1 не найдена."_s.arg(displayPath(baseFolder)));
    const QFileInfoList present = dir.entryInfoList(QDir::Files, QDir::Name);
    std::vector<ArchivedFile> result;
    for (const QString& table : tableNames()) {
        bool tableFound = false;
        for (const QFileInfo& file : present) {
            if (file.completeBaseName().compare(table, Qt::CaseInsensitive) != 0)
                continue;
            const QString suffix = file.suffix().toLower();
            if (suffix != "dbf"_L1 && suffix != "dbt"_L1)
                continue;
            tableFound = tableFound || suffix == "dbf"_L1;
            result.push_back({QLatin1StringView(kBaseEntryFolder) + file.fileName(), file.filePath()});
        }
        if (!tableFound)
            throw rulmo::FileError(u"В папке базы данных %1 нет таблицы %2.dbf: резервная копия не записана."_s.arg(
                displayPath(baseFolder), table));
    }
    return result;
}

// Automatic backups by the time in their names, oldest first: "rulmo-<time>.zip" before
// "rulmo-<time>-2.zip" before the next minute's. Files of any other name are not theirs.
QFileInfoList automaticBackupsOldestFirst(const QString& folder)
{
    static const QRegularExpression pattern(u"^rulmo-(\\d{4}-\\d{2}-\\d{2}-\\d{4})(?:-(\\d+))?\\.zip$"_s);
    struct Backup
    {
        QString stamp;
        int number;
        QFileInfo file;
    };
    std::vector<Backup> backups;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
        const QRegularExpressionMatch match = pattern.match(file.fileName());
        if (match.hasMatch())
            backups.push_back({match.captured(1), match.hasCaptured(2) ? match.captured(2).toInt() : 1, file});
    }
    std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.number < b.number;
    });
    QFileInfoList result;
    for (const Backup& backup : backups)
        result.append(backup.file);
    return result;
}

} // namespace

QStringList tableNames()
{
    QStringList names;
    for (const rulmo::base::TableDefinition& table : rulmo::base::emptyBaseTables())
        names.append(table.name);
    return names;
}

QString backupFileName(const QDateTime& when)
{
    return u"rulmo-"_s + when.toString(u"yyyy-MM-dd-HHmm"_s) + u".zip"_s;
}

void writeBackup(const DatabaseFiles& files, const QString& archivePath)
{
    // One moment of the base: no program writes while its tables are copied (a crashed
    // transaction is played back first; a base that stays busy is refused).
    const dbase::BaseLock lock(files.baseFolder, dbase::BaseLock::Kind::Shared);
    const std::vector<ArchivedFile> archived = baseFilesOf(files.baseFolder);
    const QString temporary = archivePath + u".part"_s;
    // A temporary archive left by a run that was stopped half-way is no one's backup.
    QFile::remove(temporary);
    ZipWriter writer(temporary);
    for (const ArchivedFile& file : archived)
        writer.addFile(file.entryName, file.path);
    if (QFileInfo(files.settingsFile).isFile())
        writer.addFile(QString::fromLatin1(kSettingsEntry), files.settingsFile);
    writer.finish();
    // The archive is on the disk before its name says it is whole.
    try {
        rulmo::sys::renameDurably(temporary, archivePath);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
}

QString automaticBackupFolder(const QString& baseFolder)
{
    return QDir::cleanPath(QDir::cleanPath(baseFolder) + u"/../backups"_s);
}

QString writeAutomaticBackup(const DatabaseFiles& files, const QString& folder, const QDateTime& now, int keep)
{
    const bool made = !QFileInfo(folder).isDir();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw rulmo::FileError(u"Не удалось создать папку резервных копий %1."_s.arg(displayPath(folder)));
    if (made) // the archive's rename syncs the folder; the folder's own name is in its parent
        rulmo::sys::syncFolder(QFileInfo(folder).absolutePath());
    const QDir dir(folder);
    const QString stem = backupFileName(now).chopped(4);
    QString path = dir.filePath(stem + u".zip"_s);
    for (int number = 2; QFileInfo::exists(path); ++number)
        path = dir.filePath(u"%1-%2.zip"_s.arg(stem).arg(number));
    writeBackup(files, path);

    // The new backup is whole: only now do the oldest go. One that cannot be removed stays, and
    // is tried again the next time.
    const QFileInfoList backups = automaticBackupsOldestFirst(folder);
    for (qsizetype i = 0; i + keep < backups.size(); ++i)
        QFile::remove(backups[i].filePath());
    return path;
}

} // namespace transfer
