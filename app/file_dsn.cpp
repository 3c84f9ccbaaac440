#include "app/file_dsn.h"

#include "app/ini_file.h"
#include "system/durable_files.h"
#include "system/program_paths.h"
#include "system/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace app {

namespace {

// The copy replaces the target in one step, so a refused or broken copy leaves the old one usable.
// Returns what was written, nothing when the copy failed.
std::optional<QByteArray> copyReplacing(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray data = in.readAll();
    if (rulmo::sys::fileHolds(target, data))
        return data;
    QSaveFile out(target);
    if (out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && rulmo::sys::commitDurably(out))
        return data;
    return std::nullopt;
}

} // namespace

FileDsnOutcome PrepareFileDSN(const QString& shippedFolder, const QString& ownFolder, const QString& baseFolder,
    const QString& dsnFileName, bool copyAlways)
{
    IniFile dsn = IniFile::load(rulmo::sys::joinPath(shippedFolder, dsnFileName));
    dsn.setPath(rulmo::sys::joinPath(ownFolder, dsnFileName));
    dsn.setValue(QStringLiteral("ODBC"), QStringLiteral("DefaultDir"), QDir::toNativeSeparators(baseFolder));
    dsn.save();
    const QString source = dsn.path();

    FileDsnOutcome outcome;
    outcome.dsnFolder = rulmo::sys::ReadRegString(rulmo::sys::RootKey::LocalMachine,
        QString::fromLatin1(rulmo::sys::kDsnRegistryKey), QString::fromLatin1(rulmo::sys::kDsnRegistryValue));
    if (outcome.dsnFolder.isEmpty()) {
        // Without the registry value the copy would land at the root of the file system; the
        // folder that the set-up tool makes is where the connection looks in that case too.
        outcome.dsnFolder = rulmo::sys::defaultDsnFolder();
        outcome.defaultFolder = true;
        QDir().mkpath(outcome.dsnFolder);
    }

    const QString target = rulmo::sys::joinPath(outcome.dsnFolder, dsnFileName);
    if (copyAlways || !QFileInfo(target).isFile()) {
        outcome.copyAttempted = true;
        outcome.copiedText = copyReplacing(source, target);
        outcome.copied = outcome.copiedText.has_value();
    }
    return outcome;
}

} // namespace app
