/*
 * Moves bytes between memory and table files at explicit offsets, and turns failed system calls
 * into rulmo exceptions with Russian messages. The reads and writes work on the descriptor alone;
 * the path passed beside it serves only the error text. A short transfer is continued in a loop,
 * so callers deal with whole ranges. Syncing is separate: writeAt does not make data durable until
 * syncFile follows, and a changed folder entry needs syncFolderOf.
 */
#include "dbase/dbf_io.h"

#include "system/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbase::detail {

// Closes the held descriptor before storing the new one, so `fd` must not be the descriptor
// already held.
void FileHandle::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

QString displayPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

void throwDamaged(const QString& path, const QString& fault)
{
    throw rulmo::FileError(QStringLiteral("Файл %1 повреждён: %2.").arg(displayPath(path), fault));
}

// `error` is an errno value taken at the call, before the string building here can change errno.
void throwIo(const QString& path, const char* action, int error)
{
    throw rulmo::FileError(
        QStringLiteral("Не удалось %1 файл %2: %3.")
            .arg(QString::fromUtf8(action), displayPath(path), QString::fromLocal8Bit(std::strerror(error))));
}

void throwConversion(const QString& path, const QString& field, const QString& value, const QString& reason)
{
    throw rulmo::ConversionError(QStringLiteral("Значение «%1» не подходит для поля %2 файла %3: %4.")
                                     .arg(rulmo::valueExcerpt(value), field, displayPath(path), reason));
}

std::uint64_t readAt(int fd, const QString& path, std::uint64_t offset, char* out, std::uint64_t size)
{
    std::uint64_t done = 0;
    while (done < size) {
        // After 300 of 1000 bytes at offset 32, the next call asks for 700 at 332.
        const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwIo(path, "прочитать", errno);
        }
        if (n == 0)
            break;
        done += static_cast<std::uint64_t>(n);
    }
    return done;
}

void readExactly(int fd, const QString& path, std::uint64_t offset, char* out, std::uint64_t size)
{
    // The message's range is inclusive: offset 32 and size 100 give 32–131. Size 0 never throws
    // here, so the subtraction cannot wrap.
    if (readAt(fd, path, offset, out, size) != size)
        throwDamaged(path,
            QStringLiteral("файл обрывается раньше, чем указано в заголовке (нужны байты %1–%2)")
                .arg(offset)
                .arg(offset + size - 1));
}

// When this throws, the bytes already written stay in the file.
void writeAt(int fd, const QString& path, std::uint64_t offset, const char* data, std::uint64_t size)
{
    std::uint64_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwIo(path, "записать", errno);
        }
        done += static_cast<std::uint64_t>(n);
    }
}

std::uint64_t fileSize(int fd, const QString& path)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throwIo(path, "прочитать", errno);
    return static_cast<std::uint64_t>(st.st_size);
}

void syncFile(int fd, const QString& path)
{
    if (::fsync(fd) != 0)
        throwIo(path, "записать", errno);
}

// `path` names an entry inside the folder; its parent is what gets synced.
void syncFolderOf(const QString& path)
{
    const QByteArray folder = nativePath(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // the renames are done; a folder that cannot be synced only delays their durability
    ::fsync(fd);
    ::close(fd);
}

} // namespace dbase::detail
