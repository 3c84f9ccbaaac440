#pragma once
// The data of a program folder, opened the way the program opens it at start: the portable folder
// or the user's folders, rulmo.ini read, the file data source prepared, the connection made.

#include <QString>

namespace store {
class DataModule;
}

namespace data_cli {

// Connects `data` to the base of the program in `programFolder`. Throws rulmo::Error (a missing
// folder, a data source that does not open).
void OpenProgramData(const QString& programFolder, store::DataModule& data);

} // namespace data_cli
