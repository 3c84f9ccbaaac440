#pragma once
// Zip archives through libzip: one written whole from files on disk, or one read entry by entry
// with every entry's checksum verified. Every failure throws rulmo::FileError naming the archive.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct zip;

namespace transfer {

struct ZipCloser
{
    void operator()(zip* archive) const;
};
using ZipHandle = std::unique_ptr<zip, ZipCloser>;

// A new archive; nothing is on the disk until finish() succeeds, and a writer destroyed before
// that leaves nothing behind.
class ZipWriter
{
public:
    // Refuses a path where a file already exists.
    explicit ZipWriter(const QString& path);
    // The file is read when the archive is finished, not here.
    void addFile(const QString& entryName, const QString& filePath);
    void finish();

private:
    QString m_path;
    ZipHandle m_archive;
};

struct ZipEntry
{
    std::int64_t index = 0;
    QString name; // as stored: folders end with "/"
    std::uint64_t size = 0;
    bool isFolder() const { return name.endsWith(QLatin1Char('/')); }
};

class ZipReader
{
public:
    // Opens the archive with libzip's consistency checks: a file that is no zip, or whose central
    // directory does not agree with its entries (a cut-off archive), is refused here.
    explicit ZipReader(const QString& path);

    const std::vector<ZipEntry>& entries() const { return m_entries; }
    // Up to `bytes` first bytes of an entry, unpacked.
    QByteArray head(const ZipEntry& entry, qsizetype bytes) const;
    // Writes an entry into a new file (an existing one is refused); a checksum that does not
    // agree, a short read, or more bytes than the entry's declared size (a forged size) removes
    // the file again and throws.
    void extract(const ZipEntry& entry, const QString& targetPath) const;

private:
    QString m_path;
    ZipHandle m_archive;
    std::vector<ZipEntry> m_entries;
};

} // namespace transfer
