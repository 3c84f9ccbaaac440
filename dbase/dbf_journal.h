#pragma once
// The rollback journal of a base: the original bytes of every region a transaction overwrites
// and each file's original length, in checksummed records after a header; and its play-back.
//
// Layout (little-endian): a 32-byte header ("RULMOJNL", version, a random salt, the checksum of
// the header's first 24 bytes), then records: kind ('F' a file, 'R' a region), file number,
// payload length, value (a file's original length, a region's offset), payload (the file's name
// in the base folder, the region's bytes), and the checksum of the record, salted. A record cut
// short or not matching its checksum ends the journal: the writes it was to cover never began.

#include "dbase/dbf_io.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace dbase::detail {

class Journal
{
public:
    explicit Journal(QString folder);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Notes the original bytes of [offset, offset + size) of the file (those within its length
    // when the transaction first touched it) that are not noted yet; kept in memory until flush.
    void cover(const QString& path, std::uint64_t offset, std::uint64_t size);
    // Writes what cover noted and syncs the journal (and the folder when the journal is new).
    void flush();
    bool touchedAnything() const { return !m_files.empty(); }
    // Syncs every file the transaction touched, then removes the journal (the commit point) and
    // syncs the folder.
    void commit();

private:
    struct File
    {
        QString path;
        QStringList names; // the spellings of its path seen so far
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        FileHandle fd;
        std::uint64_t originalLength = 0;
        std::map<std::uint64_t, std::uint64_t> covered; // start -> end, disjoint, merged
    };
    std::uint16_t fileOf(const QString& path); // its number, noted in the journal on first use
    void appendRecord(char kind, std::uint16_t file, std::uint64_t value, const char* payload, std::uint32_t size);
    void openJournal();

    QString m_folder;
    QString m_path;
    FileHandle m_fd;
    std::uint64_t m_salt = 0;
    std::uint64_t m_written = 0; // bytes of the journal file written so far
    QByteArray m_pending;
    std::vector<std::unique_ptr<File>> m_files;
};

// Plays back the journal of the folder: every region written back, every file cut back to its
// length, each synced, then the journal removed and the folder synced. Returns the names of the files
// it put back; empty when the journal held nothing to play back. The caller holds the base
// exclusively.
std::vector<QString> playBackJournal(const QString& folder);
// Whether the folder has a journal (a transaction runs, or one crashed).
bool journalHasContent(const QString& folder);

// The journal of the transaction this process runs over the folder now; null when none.
Journal* runningJournal(const QString& folder);

} // namespace dbase::detail
