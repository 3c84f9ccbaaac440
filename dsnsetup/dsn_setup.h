#pragma once
// The set-up of the machine's file data source folder, without any window: the ODBC folder and
// the data-source folder inside it are created, and the latter is recorded as the default file
// data source folder in the registry value that rulmo reads at start-up. Failures are ignored,
// as the tool reports nothing.

#include <QString>
#include <QStringList>

namespace dsnsetup {

// Whether the command line asks for the set-up without a window: the first argument after the
// program is exactly "/q".
bool IsQuietRun(const QStringList& arguments);

// Creates the ODBC folder, then the data-source folder inside it; a folder that exists or cannot
// be made is passed over. Returns the data-source folder with its trailing separator (empty when
// the system names no place for it).
QString CreateDsnFolders();

// Creates the keys down to "SOFTWARE\ODBC\ODBC.INI\ODBC File DSN\" under HKEY_LOCAL_MACHINE and
// writes the folder as "DefaultDSNDir"; stops at the first step that fails. True when written.
bool RegisterDsnFolder(const QString& dsnFolder);

struct SetupOutcome
{
    QString dsnFolder; // with its trailing separator
    bool registered = false;
};

// Both steps, one after the other.
SetupOutcome RunSetup();

} // namespace dsnsetup
