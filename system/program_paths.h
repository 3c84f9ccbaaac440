#pragma once
// Where the program and its data live.

#include <QString>

namespace rulmo::sys {

// Folder of the running program file, without a trailing separator.
QString programFolder();
// programFolder() + "/base".
QString baseFolder();
// Joins a folder and a name with the native separator.
QString joinPath(const QString& folder, const QString& name);

// The folders that the set-up tool creates where Windows has its own (DESIGN: substitutes):
// the ODBC folder and the file data source folder inside it, under the user's data folder.
QString defaultOdbcFolder();
QString defaultDsnFolder();

// Registry key and value naming the file data source folder.
inline constexpr const char* kDsnRegistryKey = "Software\\ODBC\\ODBC.INI\\ODBC File DSN";
inline constexpr const char* kDsnRegistryValue = "DefaultDSNDir";

} // namespace rulmo::sys
