// Opening a table under the lock of its mode: shared openers together, an exclusive one alone.
#include "dbase/dbf_table_impl.h"
#include "system/error.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbase::detail {

namespace {

[[noreturn]] void throwInUse(const QString& path)
{
    throw rulmo::FileError(
        QStringLiteral("Файл %1 занят: его держит открытым другая программа.").arg(displayPath(path)));
}

// Read and write where allowed, else read only (permissions, a read-only file system).
FileHandle openForUse(const QString& path, const QByteArray& native, bool& readOnly)
{
    readOnly = false;
    FileHandle fd(::open(native.constData(), O_RDWR | O_CLOEXEC));
    if (!fd.isOpen() && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd.reset(::open(native.constData(), O_RDONLY | O_CLOEXEC));
        readOnly = true;
    }
    if (!fd.isOpen()) {
        if (errno == ENOENT)
            throw rulmo::FileError(QStringLiteral("Файл %1 не найден.").arg(displayPath(path)));
        throwIo(path, "открыть", errno);
    }
    return fd;
}

} // namespace

bool sameFile(int fd, const QByteArray& native)
{
    struct stat opened;
    struct stat named;
    if (::fstat(fd, &opened) != 0 || ::stat(native.constData(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The lock is checked to be on the file the name names now (packing renames a new file over the
// old one).
FileHandle openLocked(const QString& path, OpenMode mode, bool& readOnly)
{
    const QByteArray native = nativePath(path);
    for (int attempt = 0; attempt < 8; ++attempt) {
        FileHandle fd = openForUse(path, native, readOnly);
        const int operation = (mode == OpenMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        while (::flock(fd.get(), operation) != 0) {
            if (errno == EINTR)
                continue;
            if (errno == EWOULDBLOCK)
                throwInUse(path);
            throwIo(path, "заблокировать", errno);
        }
        if (sameFile(fd.get(), native))
            return fd;
    }
    throwInUse(path);
}

} // namespace dbase::detail

namespace dbase {

ExclusiveFileLock::ExclusiveFileLock(const QString& path)
{
    bool readOnly = false;
    m_fd = detail::openLocked(path, OpenMode::Exclusive, readOnly).release();
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    detail::FileHandle(m_fd).reset();
}

} // namespace dbase
