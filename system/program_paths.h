#pragma once
// Where the program and its data live.

#include <QString>

namespace rulmo::sys {

// Folder of the running program file, without a trailing separator.
QString programFolder();
// programFolder() + "/base".
QString baseFolder();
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
