#pragma once
// The data of a program folder, opened the way the program opens it at start: the portable folder
// or the user's folders, rulmo.ini read, the file data source prepared, the connection made.

#include <QString>

namespace store {
class DataModule;
struct ProgramState;
} // namespace store

namespace data_cli {

// The folders of the program in `programFolder`, found as the program finds them at start: beside
// it when portable, in the user's folders when installed (made there when the user has none yet).
// Opens nothing. Throws rulmo::FileError when the folder is missing.
store::ProgramState ProgramFolders(const QString& programFolder);

// Connects `data` to the base of the program in `programFolder`. Throws rulmo::Error (a missing
// folder, a data source that does not open).
void OpenProgramData(const QString& programFolder, store::DataModule& data);

// Opens as OpenProgramData does, with the key table pointed at the tables' folder, for a
// command that adds rows.
void OpenProgramDataToWrite(const QString& programFolder, store::DataModule& data);

} // namespace data_cli
