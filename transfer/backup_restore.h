#pragma once
// Restoring a database from its backup archive in two steps: the archive checked and unpacked
// beside the base folder (nothing of the database touched), then, with the data source taken
// down by the caller, the unpacked folder swapped in for the base folder and the settings file
// put back. A damaged or foreign archive changes nothing.

#include "transfer/backup_archive.h"

#include <QString>

#include <functional>
#include <memory>

namespace rulmo::sys {
class FolderSwap;
}

namespace transfer {

// The bytes free for this program on the file system of a folder; negative when unknown.
using FreeSpaceProbe = std::function<qint64(const QString& folder)>;
qint64 freeSpaceOf(const QString& folder); // the file system's own answer

// What unpacking needs beyond the archive's declared sizes: a twentieth of them and 16 MiB.
qint64 unpackMargin(qint64 declared);

class PreparedRestore
{
public:
    // Checks the archive: it opens as a zip; it holds the ten tables and nothing but them, their
    // memo files, the settings file and the folder "base/"; every entry reads back whole; every
    // table opens as a dBase table and has the fields the program uses. Before anything is
    // unpacked, each entry's declared size is checked against what its file can be (a table: its
    // header's record count times record length plus the header; a memo file: its blocks; the
    // settings file: 16 MiB) and their sum against the free space beside the base folder; while
    // unpacking, no entry may give more bytes than it declares. The base folder's content is
    // unpacked into a new folder beside it, the settings file into that folder too (it takes its
    // place with the tables). A restore that a crash interrupted is finished or undone first, and
    // no other restore of the base runs until this one is done or dropped. Throws
    // rulmo::FileError saying what is wrong (naming the entry and the sizes); nothing is then
    // left behind.
    PreparedRestore(const QString& archivePath, const DatabaseFiles& target, const FreeSpaceProbe& freeSpace = freeSpaceOf);
    // Removes what was unpacked, unless it became the database.
    ~PreparedRestore();
    PreparedRestore(const PreparedRestore&) = delete;
    PreparedRestore& operator=(const PreparedRestore&) = delete;

    // True when the archive holds a settings file.
    bool hasSettings() const { return !m_settings.isEmpty(); }

    // Makes the unpacked tables the database: every table of the current base folder must be free
    // (no program holds it open, this one neither); the unpacked files are synced to the disk,
    // the base folder is renamed aside, the unpacked folder takes its name, the settings file is
    // replaced, and only then is the old folder removed. A failure before the end puts
    // everything back as it was and throws rulmo::FileError; a crash at any point leaves the old
    // database or the new one, which the next open of the program folder tidies. Once only.
    void swapIn();

private:
    void discard() noexcept;

    QString m_archivePath;
    DatabaseFiles m_target;
    std::unique_ptr<rulmo::sys::FolderSwap> m_swap; // the new base folder, beside the old one
    QString m_unpacked; // its path
    QString m_settings; // the settings file, unpacked into the new folder; empty without one
    bool m_swapped = false;
};

} // namespace transfer
