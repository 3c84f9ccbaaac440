#include "system/folder_swap.h"

#include "system/durable_files.h"
#include "system/error.h"
#include "system/warning_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace rulmo::sys {

using namespace Qt::StringLiterals;

namespace {

// "<name>.restore-XXXXXX" is a new folder, "<name>.restore-XXXXXX.old" the old one set aside;
// "<name>.old" is where earlier versions of the program set the old folder aside.
constexpr QLatin1StringView kNewInfix(".restore-");
constexpr QLatin1StringView kAsideSuffix(".old");
constexpr QLatin1StringView kCarriedSuffix(".restore");

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString absoluteFolder(const QString& folder)
{
    return folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QString parentOf(const QString& folder)
{
    return QFileInfo(folder).absolutePath();
}

// The folders a swap of `folder` leaves beside it, new ones and old ones set aside.
QStringList leftoversOf(const QString& folder)
{
    const QFileInfo info(folder);
    const QString prefix = info.fileName() + kNewInfix;
    QStringList found;
    const QFileInfoList entries
        = QDir(info.absolutePath()).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(prefix) && !entry.isSymLink())
            found.append(entry.absoluteFilePath());
    }
    return found;
}

QString setAsideOf(const QString& folder)
{
    for (const QString& leftover : leftoversOf(folder)) {
        if (leftover.endsWith(kAsideSuffix))
            return leftover;
    }
    const QString earlier = folder + kAsideSuffix;
    return QFileInfo(earlier).isDir() && !QFileInfo(earlier).isSymLink() ? earlier : QString();
}

QString carriedPathIn(const QString& folder, const QString& target)
{
    return folder + u'/' + QFileInfo(target).fileName() + kCarriedSuffix;
}

// Beside the target: the carried file's copy on its way to the target's name.
QString passingPathOf(const QString& target)
{
    return target + kCarriedSuffix;
}

// Puts a carried file at its target: copied beside it (the target may lie on another disk),
// synced, renamed over it, then removed from the folder. Throws rulmo::FileError; the carried
// file then stays.
void putCarriedFile(const QString& carried, const QString& target)
{
    QFile in(carried);
    if (!in.open(QIODevice::ReadOnly))
        throw FileError(u"Не удалось прочитать файл %1: %2."_s.arg(shown(carried), in.errorString()));
    const QByteArray bytes = in.readAll();
    in.close();
    const QString passing = passingPathOf(target);
    QFile out(passing);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush()) {
        const QString reason = out.errorString();
        out.remove();
        throw FileError(u"Не удалось записать файл %1: %2."_s.arg(shown(passing), reason));
    }
    out.close();
    try {
        renameDurably(passing, target);
    } catch (...) {
        QFile::remove(passing);
        throw;
    }
    QFile::remove(carried);
    syncFolder(parentOf(carried));
}

// The lock that keeps swaps and recoveries of the folders in one parent folder apart: an
// exclusive lock on the parent folder itself. The descriptor, or -1: with `busy` set when another
// holder has it; otherwise the folder cannot be locked here (a file system without such locks),
// and the swap goes unguarded, as it did before there was a lock.
int tryLock(const QString& parent, bool& busy)
{
    busy = false;
    const int fd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
}

void unlock(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// What recoverFolderSwap does, with the lock held.
void recoverLocked(const QString& folder, const QStringList& carriedTargets)
{
    if (!QFileInfo(folder).isDir()) {
        const QString aside = setAsideOf(folder);
        if (!aside.isEmpty())
            renameDurably(aside, folder);
    }
    for (const QString& target : carriedTargets) {
        if (QFile::remove(passingPathOf(target))) // a copy that a crash stopped on its way
            syncFolder(parentOf(target));
    }
    if (QFileInfo(folder).isDir()) {
        for (const QString& target : carriedTargets) {
            const QString carried = carriedPathIn(folder, target);
            if (!QFileInfo::exists(carried))
                continue;
            try {
                putCarriedFile(carried, target);
            } catch (const Error& error) {
                // Tried again at the next open; the folder itself is whole.
                warn(error.message());
            }
        }
    }
    // Each one now is either a new folder that never took the name or an old one the new has
    // replaced. One that cannot be removed is tried again at the next open.
    for (const QString& leftover : leftoversOf(folder))
        removeFolderDurably(leftover);
}

} // namespace

FolderSwap::FolderSwap(const QString& folder, const QStringList& carriedTargets)
    : m_folder(absoluteFolder(folder))
    , m_carriedTargets(carriedTargets)
{
    if (QFileInfo(m_folder).fileName().isEmpty())
        throw FileError(u"Не названа папка, которую надо заменить."_s);
    bool busy = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_lock = tryLock(parentOf(m_folder), busy);
        if (!busy)
            break;
        QThread::msleep(50);
    }
    if (busy)
        throw FileError(u"Папку %1 сейчас заменяет другая программа."_s.arg(shown(m_folder)));
    try {
        recoverLocked(m_folder, m_carriedTargets);
        QTemporaryDir made(m_folder + kNewInfix + u"XXXXXX"_s);
        if (!made.isValid())
            throw FileError(u"Не удалось создать папку рядом с %1: %2."_s.arg(shown(m_folder), made.errorString()));
        made.setAutoRemove(false);
        m_newFolder = made.path();
    } catch (...) {
        unlock(m_lock);
        throw;
    }
}

FolderSwap::~FolderSwap()
{
    if (!m_swapped && !m_newFolder.isEmpty())
        removeFolderDurably(m_newFolder);
    unlock(m_lock);
}

QString FolderSwap::carriedPath(const QString& target) const
{
    return carriedPathIn(m_newFolder, target);
}

void FolderSwap::swapIn()
{
    if (m_swapped)
        throw FileError(u"Папка %1 уже заменена."_s.arg(shown(m_folder)));
    const bool hadFolder = QFileInfo(m_folder).isDir();
    syncFolderContents(m_newFolder);
    QString aside;
    if (hadFolder) {
        QFile::setPermissions(m_newFolder, QFileInfo(m_folder).permissions());
        aside = m_newFolder + kAsideSuffix;
        renameDurably(m_folder, aside);
    }
    try {
        renameDurably(m_newFolder, m_folder);
    } catch (...) {
        undo(aside);
        throw;
    }
    // The new folder has the name: from here a crash keeps it (the next open finishes the rest).
    try {
        for (const QString& target : m_carriedTargets) {
            const QString carried = carriedPathIn(m_folder, target);
            if (QFileInfo::exists(carried))
                putCarriedFile(carried, target);
        }
    } catch (...) {
        if (std::rename(QFile::encodeName(m_folder).constData(), QFile::encodeName(m_newFolder).constData()) == 0)
            undo(aside);
        throw;
    }
    m_swapped = true;
    if (hadFolder)
        removeFolderDurably(aside);
    unlock(m_lock);
}

// Gives the old folder its name back, with the new one not in its place.
void FolderSwap::undo(const QString& aside) noexcept
{
    if (!aside.isEmpty()
        && std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(m_folder).constData()) == 0)
        syncFolder(parentOf(m_folder));
}

void recoverFolderSwap(const QString& folder, const QStringList& carriedTargets)
{
    const QString absolute = absoluteFolder(folder);
    if (QFileInfo(absolute).fileName().isEmpty())
        return; // no folder named
    bool busy = false;
    int lock = tryLock(parentOf(absolute), busy);
    if (busy)
        return; // a swap is running: nothing of it is touched
    try {
        recoverLocked(absolute, carriedTargets);
    } catch (...) {
        unlock(lock);
        throw;
    }
    unlock(lock);
}

bool hasFolderSetAside(const QString& folder)
{
    const QString absolute = absoluteFolder(folder);
    return !QFileInfo(absolute).fileName().isEmpty() && !setAsideOf(absolute).isEmpty();
}

} // namespace rulmo::sys
