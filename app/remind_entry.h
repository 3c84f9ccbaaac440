#pragma once
// The reminder at login: the user's autostart entry (a desktop entry in the autostart folder of
// the user's configuration, org.rulmo.remind.desktop) that runs "rulmo-report FOLDER --remind"
// for the program folder. Qt Core only.

#include <QByteArray>
#include <QString>

namespace app {

// $XDG_CONFIG_HOME/autostart/org.rulmo.remind.desktop (~/.config when the variable is unset).
QString RemindEntryPath();

// One argument of an Exec line: in double quotes with `"`, `` ` ``, `$` and `\` escaped, then
// the backslashes, line breaks and tabs escaped as a desktop entry's string value, and `%` doubled,
// so that whatever the folder is called the line runs the same program with the same arguments.
QString DesktopExecArgument(const QString& argument);

QByteArray RemindEntryText(const QString& reportProgram, const QString& programFolder);

// rulmo-report beside this program, else the one on the search path; empty when there is none.
QString FindReportProgram();

bool HasRemindEntry();
// Writes the entry (making the folder); throws rulmo::FileError naming the file.
void WriteRemindEntry(const QString& reportProgram, const QString& programFolder);
// Removes the entry when there is one; throws rulmo::FileError when it stays.
void RemoveRemindEntry();

} // namespace app
