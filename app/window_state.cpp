/*
 * Keeps the main window's geometry in a two-line text file, a header and a base64 line. Reading is
 * forgiving: a missing, foreign or damaged file gives an empty array, and restoreWindowState then
 * returns false. Writing is strict: writeWindowState throws on a failure up to and including the
 * rename, and removes its temporary file when writing or renaming fails.
 */
#include "app/window_state.h"

#include "system/error.h"
#include "system/program_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace app {

using namespace Qt::StringLiterals;

namespace {

// The first line names the file's kind; the second holds the geometry, base64.
constexpr char kHeader[] = "rulmo window state 1";

[[noreturn]] void fail(const QString& path, const QString& what)
{
    throw rulmo::FileError(u"Не удалось записать положение окна в %1: %2"_s.arg(QDir::toNativeSeparators(path), what));
}

QString lastError()
{
    // Later system calls may overwrite errno, so callers fetch this text before they close or
    // unlink anything.
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString defaultWindowStateFile()
{
    return rulmo::sys::joinPath(rulmo::sys::programLayout().settingsFolder, u"window.state"_s);
}

QByteArray readWindowState(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    // The read is capped at 64 KiB, so that a wrong, huge file at this path is not loaded whole.
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    if (lines.size() < 2 || lines.at(0).trimmed() != kHeader)
        return {};
    // Decoding stops at the first bad character and yields nothing, rather than a geometry with
    // bytes missing.
    const auto decoded = QByteArray::fromBase64Encoding(lines.at(1).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

void writeWindowState(const QString& path, const QByteArray& geometry)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        fail(path, u"папка не создаётся"_s);
    const QByteArray text = QByteArray(kHeader) + '\n' + geometry.toBase64() + '\n';
    const QByteArray finalName = QFile::encodeName(target.absoluteFilePath());
    // The temporary file lies in the same folder, hence on the same file system, which a replacing
    // rename needs.
    const QByteArray temporary = finalName + ".tmp";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(path, lastError());
    qsizetype written = 0;
    // One write may take only part of the bytes: if 100 of 150 are accepted, the next round offers
    // the last 50.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, std::size_t(text.size() - written));
        // A signal interrupted the call before a byte was written; the same part is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const QString why = lastError();
            ::close(fd);
            ::unlink(temporary.constData());
            fail(path, why);
        }
        written += n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const QString why = lastError();
        ::unlink(temporary.constData());
        fail(path, why);
    }
    // By now the data is synced and the file closed, so the final name never points to contents
    // still on their way to the disk.
    if (::rename(temporary.constData(), finalName.constData()) != 0) {
        const QString why = lastError();
        ::unlink(temporary.constData());
        fail(path, why);
    }
    // The rename itself lasts only once the folder that holds the name is synced.
    const int folder = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is no error, since the new file already stands under its
    // name.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

bool restoreWindowState(QWidget& window, const QString& path)
{
    const QByteArray geometry = readWindowState(path);
    // Data that Qt does not recognise as a geometry also gives false.
    return !geometry.isEmpty() && window.restoreGeometry(geometry);
}

} // namespace app
