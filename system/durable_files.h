#pragma once
// What the program writes by rename survives a crash or a power cut: the bytes are on the disk
// before the rename gives them the name, and the folder after it, so that the name is too. Every
// rename of the program's own files goes through here (the table library keeps its own for the
// tables).

#include <QByteArray>
#include <QString>

class QSaveFile;

namespace rulmo::sys {

// Puts a file's bytes (or a folder's entries) on the disk. Throws rulmo::FileError.
void syncFile(const QString& path);
// Puts a folder's entries (names made, renamed or removed in it) on the disk. False when that
// failed; a file system that cannot sync a folder at all counts as synced.
bool syncFolder(const QString& folder);
// Syncs every file directly in the folder, then the folder itself: a folder written whole before
// a rename makes it the one in use. Throws rulmo::FileError.
void syncFolderContents(const QString& folder);
// Renames `from` to `to` (a file there is replaced): `from` synced first, the folders of both
// names after. Throws rulmo::FileError naming both when `from` cannot be synced or renamed; the
// rename done, a folder that cannot be synced only delays its durability.
void renameDurably(const QString& from, const QString& to);
// Commits a file written through QSaveFile with its bytes synced before the rename and its folder
// after. False, with the reason in `reason` when given, when the bytes could not be written or
// synced: the file's old content then stays.
bool commitDurably(QSaveFile& file, QString* reason = nullptr);
// Whether the file at `path` holds exactly `bytes`: a file the program would write again unchanged
// is left as it is, with no wait for the disk. False when it cannot be read.
bool fileHolds(const QString& path, const QByteArray& bytes);
// Removes a folder and everything in it, then syncs the folder it was in. False when something
// could not be removed.
bool removeFolderDurably(const QString& folder);

} // namespace rulmo::sys
