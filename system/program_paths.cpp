// Where the program and its data live.

#include "system/program_paths.h"

#include "system/folder_swap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef _WIN32
#include <windows.h>

#include <vector>
#endif

namespace rulmo::sys {
namespace {

// Under Windows both "/" and "\" count; elsewhere QDir::separator() is "/" too, so a backslash
// stays an ordinary character of a name.
bool isSeparator(QChar c)
{
    return c == u'/' || c == QDir::separator();
}

QString executableFolder()
{
#ifdef _WIN32
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A path that fits returns its length without the NUL, so less than the buffer's size; a
        // cut one returns the full size. A path of 300 characters gives 260 in the first buffer of
        // 260, then 300 in the doubled one of 520.
        if (length < buffer.size())
            return QFileInfo(QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(length))).absolutePath();
        buffer.resize(buffer.size() * 2);
    }
#else
    // The link is read from /proc; where it cannot be, the target is empty and so is the folder.
    const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
#endif
}

} // namespace

QString programFolder()
{
    // applicationDirPath() needs an application object, so before one exists the system is asked
    // directly.
    const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : executableFolder();
    return QDir::toNativeSeparators(folder);
}

QString baseFolder()
{
    return joinPath(programFolder(), QStringLiteral("base"));
}

ProgramLayout programLayout(const QString& folder)
{
    ProgramLayout layout;
    layout.programFolder = folder.isEmpty() ? programFolder() : QDir::toNativeSeparators(folder);
    const QFileInfo programInfo(layout.programFolder);
    const QString portableBase = joinPath(layout.programFolder, QStringLiteral("base"));
    // The ".." is resolved in the text alone: "/usr/bin" gives "/usr/share/rulmo".
    const QString shared = QDir::cleanPath(
        QDir::fromNativeSeparators(layout.programFolder) + QStringLiteral("/../share/rulmo"));
    const bool writable = programInfo.isWritable();
    const bool partOfInstallation = QFileInfo(shared).isDir();
    // A base that a crash during a restore left set aside is still this folder's base.
    const bool holdsBase = QFileInfo(portableBase).isDir() || hasFolderSetAside(portableBase);
    // A base already beside the program wins over the share folder, but only while the folder is
    // writable: a read-only folder with a base in it still gives the installed layout.
    if (writable && (holdsBase || !partOfInstallation)) {
        layout.mode = ProgramMode::Portable;
        layout.resourceFolder = layout.programFolder;
        layout.settingsFolder = layout.programFolder;
        layout.baseFolder = portableBase;
        return layout;
    }
    layout.mode = ProgramMode::Installed;
    // Reached without a share folder when the program's folder is read-only; the resources are
    // then looked for beside the program.
    layout.resourceFolder = partOfInstallation ? QDir::toNativeSeparators(shared) : layout.programFolder;
    layout.settingsFolder = userSettingsFolder();
    const QString data = userDataFolder();
    // Joining an empty folder would give the relative path "base", which depends on the current
    // directory, so empty is passed on instead.
    layout.baseFolder = data.isEmpty() ? QString() : joinPath(data, QStringLiteral("base"));
    return layout;
}

namespace {

QString programSubfolder(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location);
    return folder.isEmpty() ? QString() : joinPath(folder, QStringLiteral("rulmo"));
}

} // namespace

QString userDataFolder()
{
    return programSubfolder(QStandardPaths::GenericDataLocation);
}

QString userSettingsFolder()
{
    return programSubfolder(QStandardPaths::GenericConfigLocation);
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return QDir::toNativeSeparators(name);
    qsizetype end = folder.size();
    // Stops at one character so that the root "/" is not lost: "/" and "base" give "/base",
    // "/opt//" and "/base" give "/opt/base".
    while (end > 1 && isSeparator(folder.at(end - 1)))
        --end;
    qsizetype begin = 0;
    while (begin < name.size() && isSeparator(name.at(begin)))
        ++begin;
    QString path = folder.left(end);
    // After the trimming only a folder that is a bare separator still ends with one. `folder` is
    // not empty here, so back() has a character to read.
    if (!isSeparator(path.back()))
        path += u'/';
    path += name.mid(begin);
    return QDir::toNativeSeparators(path);
}

QString windowsFolder()
{
#ifdef _WIN32
    wchar_t buffer[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
    // Zero means failure; when the buffer is too small the call returns the size it needs, and the
    // buffer then holds no usable path.
    if (length == 0 || length >= MAX_PATH)
        return {};
    return QString::fromWCharArray(buffer, static_cast<qsizetype>(length));
#else
    return {};
#endif
}

QString defaultOdbcFolder()
{
#ifdef _WIN32
    // The drive root of the Windows folder ("C:\"), as the ODBC components place it.
    return windowsFolder().left(3) + QStringLiteral("Program Files\\Common Files\\ODBC");
#else
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : joinPath(data, QStringLiteral("ODBC"));
#endif
}

QString defaultDsnFolder()
{
    const QString odbc = defaultOdbcFolder();
    return odbc.isEmpty() ? QString() : joinPath(odbc, QStringLiteral("Data Sources"));
}

} // namespace rulmo::sys
