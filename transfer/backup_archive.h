#pragma once
// The backup archive of a database: one zip with the ten tables of the base folder, their memo
// files and the settings file, named after the time it was made; and the automatic backups kept
// in the folder "backups" beside the base folder.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace transfer {

// Where the database lives: its base folder and its settings file ("rulmo.ini").
struct DatabaseFiles
{
    QString baseFolder;
    QString settingsFile;
};

// Entry names inside an archive: "base/<file>" for the tables and memo files, "rulmo.ini".
inline constexpr const char* kBaseEntryFolder = "base/";
inline constexpr const char* kSettingsEntry = "rulmo.ini";

// The names of the program's ten tables, without ".dbf".
QStringList tableNames();

// "rulmo-2026-12-16-1530.zip" for 16.12.2026 15:30.
QString backupFileName(const QDateTime& when);

// Writes the archive of `files` to `archivePath` (an existing file there is replaced only when
// the new archive is whole): first under a temporary name beside it, renamed when complete.
// The ten tables must be in the base folder; a settings file that does not exist is left out.
// Throws rulmo::FileError saying what failed; no archive, whole or partial, is then left.
void writeBackup(const DatabaseFiles& files, const QString& archivePath);

// The folder of the automatic backups: "backups" beside the base folder.
QString automaticBackupFolder(const QString& baseFolder);

// Writes an archive named after `now` into `folder` (made when missing; a name already taken gets
// "-2", "-3", ...), then removes the oldest automatic backups there beyond `keep`. Returns the
// new archive's path. Throws rulmo::FileError as writeBackup does; nothing is removed then.
QString writeAutomaticBackup(
    const DatabaseFiles& files, const QString& folder, const QDateTime& now = QDateTime::currentDateTime(), int keep = 10);

} // namespace transfer
