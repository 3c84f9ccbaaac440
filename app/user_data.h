#pragma once
// Where a run keeps its files: beside the program, or, for an installed program, the user's own
// database, settings and data source file, made on the user's first start.

#include <QString>

namespace store {
struct ProgramState;
}

namespace app {

// Sets the folders of `state` from the layout of the program whose file lies in `programFolder`
// (the running program's folder when empty).
void SetProgramFolders(store::ProgramState& state, const QString& programFolder = {});

// For an installed program: makes the user's settings folder and, when the user has no database
// yet, an empty one in its place. Returns true when it made the database. Beside the program
// nothing is made: a missing base there is reported by the connection, as it always was.
// Throws rulmo::FileError when a folder or table cannot be made.
bool PrepareUserData(const store::ProgramState& state);

// The line for the log after PrepareUserData made a database.
QString NewBaseLogLine(const QString& baseFolder);

} // namespace app
