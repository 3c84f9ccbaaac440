#pragma once
// Where the program and its data live.

#include <QString>

namespace rulmo::sys {

// Folder of the running program file, without a trailing separator.
QString programFolder();
// programFolder() + "/base".
QString baseFolder();

// How the program keeps its files. Portable: everything beside the program, as an unpacked
// program folder holds it. Installed: the read-only parts from the installation's share folder,
// the user's database, settings and data source file in the user's own data and configuration
// folders, so that a system-wide installation works for every user and an upgrade never touches
// their data.
enum class ProgramMode { Portable, Installed };

struct ProgramLayout
{
    ProgramMode mode = ProgramMode::Portable;
    QString programFolder; // the running program file's folder
    QString resourceFolder; // pictures, help pages, report template, the shipped "rulmo.dsn"
    QString settingsFolder; // "rulmo.ini" and the "rulmo.dsn" that the program writes
    QString baseFolder; // the database
};

// The layout of the program whose file lies in `folder` (programFolder() when empty). Portable
// when that folder holds "base" (or the base a restore set aside) and can be written, or when it
// can be written and is not part of an installation (no "../share/rulmo" beside it); installed
// otherwise. No folder is made here.
ProgramLayout programLayout(const QString& folder = {});

// The user's folders of an installed program: "rulmo" under the user's data and configuration
// folders (XDG_DATA_HOME, XDG_CONFIG_HOME); empty when the system names no such folder.
QString userDataFolder();
QString userSettingsFolder();
// Joins a folder and a name with the native separator (one separator between them, however many
// the folder ends with or the name starts with); an empty folder leaves the name alone.
QString joinPath(const QString& folder, const QString& name);

// The Windows folder ("C:\Windows"); empty where there is none or the system does not say.
QString windowsFolder();

// The ODBC folder and the file data source folder inside it, as the set-up tool creates them,
// without a trailing separator. Under Windows: "Program Files\Common Files\ODBC" on the drive of
// the Windows folder; elsewhere "ODBC" under the user's data folder (empty when there is none).
QString defaultOdbcFolder();
QString defaultDsnFolder();

// Registry key and value naming the file data source folder.
inline constexpr const char* kDsnRegistryKey = "Software\\ODBC\\ODBC.INI\\ODBC File DSN";
inline constexpr const char* kDsnRegistryValue = "DefaultDSNDir";

} // namespace rulmo::sys
