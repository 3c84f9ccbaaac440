/*
 * Keeps the files of a run inside one temporary directory and cuts an input into a table and its
 * memo. initialize() comes first, so that the folder variables are set before Qt's application
 * object exists. For each input, freshFolder() then clears a place and writeFile() fills it.
 */
#include "tests/fuzz/fuzz_support.h"

#include "system/warning_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace fuzzing {

namespace {

// Made on first use; initialize() calls it before constructing the application, so the directory
// is destroyed after it.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

void initialize()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QByteArray root = scratch().path().toUtf8();
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QByteArray folder = root + '/' + variable;
        QDir().mkpath(QString::fromUtf8(folder));
        setenv(variable, folder.constData(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QCoreApplication keeps a reference to argc, so these must live as long as it does.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    // Every input is a damaged file on purpose: what the tables would warn of is not shown.
    static const rulmo::WarningListener quiet([](const QString&) {});
}

QString scratchFolder()
{
    return scratch().path();
}

// Removing the old folder keeps one input's memo file from turning up beside the next input's
// table.
QString freshFolder(const QString& name)
{
    const QString path = scratch().filePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// A short write also counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

TableFiles splitTableFiles(const std::uint8_t* data, std::size_t size)
{
    TableFiles files;
    if (size < 4) {
        files.table = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
        return files;
    }
    const std::size_t length = std::size_t(data[0]) | std::size_t(data[1]) << 8 | std::size_t(data[2]) << 16
        | std::size_t(data[3]) << 24;
    const std::size_t rest = size - 4;
    // With 10 bytes in all, rest is 6: a length of 4 gives a 4-byte table and a 2-byte memo.
    const std::size_t tableLength = length < rest ? length : rest;
    files.table = QByteArray(reinterpret_cast<const char*>(data + 4), qsizetype(tableLength));
    files.memo = QByteArray(reinterpret_cast<const char*>(data + 4 + tableLength), qsizetype(rest - tableLength));
    return files;
}

QByteArray joinTableFiles(const TableFiles& files)
{
    const auto length = std::uint32_t(files.table.size());
    QByteArray out;
    // Low byte first, as splitTableFiles() reads it: 300 becomes 44, 1, 0, 0.
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((length >> shift) & 0xFF));
    return out + files.table + files.memo;
}

} // namespace fuzzing
