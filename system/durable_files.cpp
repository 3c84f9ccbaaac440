/*
 * Puts file changes on the disk in a fixed order: contents first, then the new name, then the
 * folder that holds the name. Failures to sync or rename a file throw FileError, while the folder
 * sync, the commit and the removal report theirs through the return value.
 */
#include "system/durable_files.h"

#include "system/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace rulmo::sys {

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The absolute path gives a bare file name a real folder, the current one, to sync.
QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// A file system that keeps no folder to sync (or a read-only one) has nothing to put on the disk.
bool cannotSync(int error)
{
    return error == EINVAL || error == EROFS || error == ENOTSUP;
}

// 0 when the path's file or folder is synced, otherwise the error.
int syncPath(const QString& path, int flags)
{
    // A read-only descriptor is enough for fsync, and a folder cannot be opened for writing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return errno;
    int error = 0;
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            // The error is copied before close, which may overwrite errno.
            error = cannotSync(errno) ? 0 : errno;
            break;
        }
    }
    ::close(fd);
    return error;
}

} // namespace

void syncFile(const QString& path)
{
    if (const int error = syncPath(path, 0))
        throw FileError(QStringLiteral("Не удалось записать на диск %1: %2.").arg(shown(path), qt_error_string(error)));
}

bool syncFolder(const QString& folder)
{
    return syncPath(folder, O_DIRECTORY) == 0;
}

// Subfolders are not entered. The folder goes last and through syncFile, so its failure throws
// too.
void syncFolderContents(const QString& folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files)
        syncFile(file.filePath());
    syncFile(folder);
}

// Syncing the source first keeps the new name from pointing at contents not yet written. An
// existing target file is replaced.
void renameDurably(const QString& from, const QString& to)
{
    syncFile(from);
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw FileError(QStringLiteral("Не удалось переименовать %1 в %2: %3.")
                            .arg(shown(from), shown(to), qt_error_string(errno)));
    // The result is ignored because the rename has already happened.
    syncFolder(folderOf(to));
    // A move between folders changes two directories, so both are synced.
    if (folderOf(from) != folderOf(to))
        syncFolder(folderOf(from));
}

// The size test spares reading a file that cannot match.
bool fileHolds(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    return file.readAll() == bytes;
}

bool commitDurably(QSaveFile& file, QString* reason)
{
    // Flushed first: the commit would put the file in place even when writing out its buffer
    // failed.
    if (!file.flush()) {
        if (reason)
            *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    int error = 0;
    while (file.handle() >= 0 && ::fsync(file.handle()) != 0) {
        if (errno != EINTR) {
            error = cannotSync(errno) ? 0 : errno;
            break;
        }
    }
    // Cancelled before commit, so contents that failed to sync are not put in place.
    if (error != 0) {
        if (reason)
            *reason = qt_error_string(error);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    syncFolder(folderOf(file.fileName()));
    return true;
}

// The parent is synced even after a partial removal, and the result describes the removal alone.
bool removeFolderDurably(const QString& folder)
{
    const bool removed = QDir(folder).removeRecursively();
    syncFolder(folderOf(folder));
    return removed;
}

} // namespace rulmo::sys
