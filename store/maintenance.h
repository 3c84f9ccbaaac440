#pragma once
// The two whole-database commands of the "Файл" menu: packing the table files and clearing the
// user's data. Both ask first, log their progress, and end with a closing message; when they
// finish, the window closes without the exit question.

#include <functional>

namespace store {

class DataModule;
class UserMessages;
struct ProgramState;

// The files packed, in order; the vehicle table's file is not among them.
inline constexpr const char* kPackedFiles[] = {
    "pay.dbf", "fuel.dbf", "run.dbf", "place.dbf", "work.dbf", "metric.dbf", "ptype.dbf", "wtype.dbf", "keytable.dbf"};

// The clearing statements, in order; reserved rows (id 0) and the units stay.
inline constexpr const char* kClearingStatements[] = {
    "delete * from pay",
    "delete * from fuel",
    "delete * from run",
    "delete * from work where id <> 0",
    "delete * from wtype where id <> 0",
    "delete * from place where id <> 0",
    "delete * from ptype where id <> 0",
    "delete * from trans where id <> 0",
    "update keytable set id = 1 ",
};

// Packs the nine files of state.baseFolder with the data source taken down. Returns true when
// it ran to its end (state.askBeforeExit is then false and the window should close), false
// when the user said no. A file error ends it at that file and propagates, after the key table
// is pointed back at its own file and the data source is connected again; when that connection
// fails too, the error says so as well.
// `saveOpenEdits` runs once the user has said yes, before anything else: an edit the record
// rules refuse propagates from it and nothing is packed.
bool PackTables(DataModule& data, ProgramState& state, UserMessages& messages,
    const std::function<void()>& saveOpenEdits = {});

// Runs the clearing statements through the scratch query and resets the selected vehicle and
// job. Returns true when it ran to its end (state.askBeforeExit is then false and the window
// should close), false when the user said no to either question. A failing statement ends it
// there and propagates; the statements before it have taken effect.
// `saveOpenEdits` runs as for packing: after both questions, before the first statement.
bool ClearTables(DataModule& data, ProgramState& state, UserMessages& messages,
    const std::function<void()>& saveOpenEdits = {});

} // namespace store
