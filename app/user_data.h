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

// Finishes or undoes what a crash interrupted in the database (RecoverBase); then, for an
// installed program: makes the user's settings folder and, when the user has no database yet, an
// empty one in its place (synced to the disk before it takes the name). Returns true when it made
// the database. Beside the program nothing is made: a missing base there is reported by the
// connection, as it always was. Throws rulmo::FileError when a folder or table cannot be made.
bool PrepareUserData(const store::ProgramState& state);

// A restore that a crash stopped is finished or undone: the base folder, whole, is the old or
// the new one, its settings file goes with it, and nothing of the restore is left beside it.
void RecoverBase(const store::ProgramState& state);

// The line for the log after PrepareUserData made a database.
QString NewBaseLogLine(const QString& baseFolder);

} // namespace app
