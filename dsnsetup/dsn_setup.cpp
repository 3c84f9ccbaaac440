// The set-up of the machine's file data source folder.

#include "dsnsetup/dsn_setup.h"

#include "system/program_paths.h"
#include "system/registry.h"

#include <QDir>

namespace dsnsetup {
namespace {

// Windows has the parent folder ("Common Files") already and the folder is made one level at a
// time; the user's data folder elsewhere may not exist yet on a fresh account, so it is made too.
void makeFolder(const QString& path)
{
    if (path.isEmpty())
        return;
    try {
#ifdef _WIN32
        QDir().mkdir(path);
#else
        QDir().mkpath(path);
#endif
    } catch (...) {
        // Nothing is reported; rulmo says so when it cannot open its data source.
    }
}

} // namespace

bool IsQuietRun(const QStringList& arguments)
{
    return arguments.size() > 1 && arguments.at(1) == QLatin1String("/q");
}

QString CreateDsnFolders()
{
    const QString dsnFolder = rulmo::sys::defaultDsnFolder();
    if (dsnFolder.isEmpty())
        return {};
    makeFolder(rulmo::sys::defaultOdbcFolder());
    makeFolder(dsnFolder);
    return QDir::toNativeSeparators(dsnFolder) + QDir::separator();
}

bool RegisterDsnFolder(const QString& dsnFolder)
{
    using rulmo::sys::RootKey;
    if (dsnFolder.isEmpty())
        return false;
    try {
        const QString keys[] = {
            QStringLiteral("SOFTWARE\\ODBC\\"),
            QStringLiteral("SOFTWARE\\ODBC\\ODBC.INI\\"),
            QStringLiteral("SOFTWARE\\ODBC\\ODBC.INI\\ODBC File DSN\\"),
        };
        for (const QString& key : keys) {
            if (!rulmo::sys::CreateRegKey(RootKey::LocalMachine, key))
                return false;
        }
        return rulmo::sys::WriteRegString(
            RootKey::LocalMachine, keys[2], QString::fromLatin1(rulmo::sys::kDsnRegistryValue), dsnFolder);
    } catch (...) {
        // Typically no right to write the machine's settings; nothing is reported.
        return false;
    }
}

SetupOutcome RunSetup()
{
    SetupOutcome outcome;
    outcome.dsnFolder = CreateDsnFolders();
    outcome.registered = RegisterDsnFolder(outcome.dsnFolder);
    return outcome;
}

} // namespace dsnsetup
