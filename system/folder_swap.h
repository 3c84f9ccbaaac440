#pragma once
// A new folder put in the place of an old one (a restore's tables in the place of the base) so
// that a crash at any point leaves one of them whole under the folder's name: the new folder is
// written beside the old one as "<name>.restore-XXXXXX", the old one is set aside as
// "<name>.restore-XXXXXX.old", the new one takes the name, and only then does the old one go.
// Files that belong outside the folder (the settings file) travel inside the new folder and are
// put in place once it has the name. Every open of the folder first finishes or undoes a swap
// that a crash stopped; a swap holds a lock on the folder's parent that keeps those opens off it.

#include <QString>
#include <QStringList>

namespace rulmo::sys {

class FolderSwap final
{
public:
    // Finishes or undoes an interrupted swap of `folder` (as recoverFolderSwap does), then makes
    // the new, empty folder beside it. `carriedTargets` are the files outside the folder that
    // the new folder may carry. One swap of a folder runs at a time, in all programs: a second
    // waits a few seconds, then throws rulmo::FileError, as any failure here does.
    explicit FolderSwap(const QString& folder, const QStringList& carriedTargets = {});
    // Removes the new folder unless it took the old one's place.
    ~FolderSwap();
    FolderSwap(const FolderSwap&) = delete;
    FolderSwap& operator=(const FolderSwap&) = delete;

    const QString& newFolder() const { return m_newFolder; }
    // Where the new folder carries the file that belongs at `target` (one of the carried targets).
    QString carriedPath(const QString& target) const;

    // Syncs the new folder's files and the folder, sets the old folder aside (when there is one;
    // it must be free), gives the new one its name, puts each carried file at its target, and
    // removes the old folder. A failure before the end puts the old folder back and throws
    // rulmo::FileError; a folder that cannot be removed at the end stays for the next open. Once
    // only.
    void swapIn();

private:
    void undo(const QString& aside) noexcept;

    QString m_folder;
    QStringList m_carriedTargets;
    QString m_newFolder;
    int m_lock = -1;
    bool m_swapped = false;
};

// At an open of `folder`: an old folder that a swap set aside, with none in its place, is put
// back; a carried file of a swap that gave the new folder its name is put at its target; every
// other folder a swap left beside it goes. Nothing is done while a swap of the folder runs in
// this program or another. Throws rulmo::FileError when an old folder cannot be put back.
void recoverFolderSwap(const QString& folder, const QStringList& carriedTargets = {});

// True when an old folder that a swap set aside lies beside `folder` (which may be missing).
bool hasFolderSetAside(const QString& folder);

} // namespace rulmo::sys
