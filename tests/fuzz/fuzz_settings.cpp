// The small text files the program reads at start: the registry hive that stands for the
// registry, the settings file "rulmo.ini", and the file data source (rewritten beside the
// program, then read by the connection). Each gets the same bytes. A refusal with the program's
// own error is fine; anything else is a finding.

#include "app/file_dsn.h"
#include "app/ini_file.h"
#include "app/settings.h"
#include "db/connection/connection.h"
#include "store/program_state.h"
#include "system/error.h"
#include "system/program_paths.h"
#include "system/registry.h"
#include "tests/fuzz/fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using rulmo::sys::RootKey;

void registryHive(const QByteArray& bytes)
{
    const QString hive = rulmo::sys::registryHivePath(RootKey::LocalMachine);
    QDir().mkpath(QFileInfo(hive).path());
    fuzzing::writeFile(hive, bytes);
    const QString dsnKey = QString::fromLatin1(rulmo::sys::kDsnRegistryKey);
    (void)rulmo::sys::ReadRegString(RootKey::LocalMachine, dsnKey, QString::fromLatin1(rulmo::sys::kDsnRegistryValue));
    (void)rulmo::sys::RegKeyExists(RootKey::LocalMachine, dsnKey);
    (void)rulmo::sys::WriteRegString(RootKey::LocalMachine, QStringLiteral("Software\\rulmo\\Fuzz"),
        QStringLiteral("Value"), QStringLiteral("значение"));
    (void)rulmo::sys::ReadRegString(RootKey::LocalMachine, QStringLiteral("Software\\rulmo\\Fuzz"), QStringLiteral("Value"));
    // The data source below looks in the default folder.
    QFile::remove(hive);
}

void settingsFile(const QString& program, const QByteArray& bytes)
{
    fuzzing::writeFile(program + QStringLiteral("/rulmo.ini"), bytes);
    try {
        app::IniFile ini = app::IniFile::load(program + QStringLiteral("/rulmo.ini"));
        (void)ini.value(QStringLiteral("Filter"), QStringLiteral("WorkID"));
        (void)ini.text();
        store::ProgramState state;
        app::LoadSettings(state, program, QStringLiteral("rulmo.ini"), QDateTime(QDate(2024, 6, 30), QTime(12, 0)));
        app::SaveSettings(state, program, QStringLiteral("rulmo.ini"));
        app::LoadSettings(state, program, QStringLiteral("rulmo.ini"), QDateTime(QDate(2024, 6, 30), QTime(12, 0)));
    } catch (const rulmo::Error&) {
    }
}

void dataSourceFile(const QString& program, const QByteArray& bytes)
{
    const QString base = program + QStringLiteral("/base");
    QDir().mkpath(base);
    fuzzing::writeFile(program + QStringLiteral("/rulmo.dsn"), bytes);
    // Read only after the rewrite names the empty base: a folder named by the bytes themselves
    // could hold other programs' tables.
    try {
        app::PrepareFileDSN(program, base, QStringLiteral("rulmo.dsn"), true);
        db::Connection connection;
        connection.open(QStringLiteral("rulmo.dsn"));
    } catch (const rulmo::Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString program = fuzzing::freshFolder(QStringLiteral("program"));
    registryHive(bytes);
    settingsFile(program, bytes);
    dataSourceFile(program, bytes);
    return 0;
}
