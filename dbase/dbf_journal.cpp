// The rollback journal: writing the original bytes before a transaction changes them, and
// putting them back after a crash or a failure.
#include "dbase/dbf_journal.h"

#include "dbase/dbf_base.h"
#include "dbase/dbf_bytes.h"
#include "system/error.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbase::detail {

namespace {

// The journal starts with these exact eight bytes; parse compares all of them, with no terminating
// zero involved.
constexpr char kMagic[8] = {'R', 'U', 'L', 'M', 'O', 'J', 'N', 'L'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint64_t kHeaderSize = 32;
// With the checksum that follows the payload, a record takes 16 + length + 8 bytes, so a file
// record with a 9-byte name fills 33 bytes.
constexpr std::uint64_t kRecordHead = 16; // kind, pad, file, length, value
constexpr std::uint32_t kMaxRegion = 1u << 24; // a longer region goes as several records

// FNV-1a over the bytes, with the salt mixed into the starting value. Records are hashed with
// their own journal's salt, so bytes left from another journal do not pass as records of this one.
// The header uses salt 0, because its salt is not known until it has been read.
std::uint64_t checksum(std::uint64_t salt, const char* data, std::uint64_t size)
{
    std::uint64_t h = 0xcbf29ce484222325ull ^ salt;
    for (std::uint64_t i = 0; i < size; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= 0x100000001b3ull;
    }
    return h;
}

QString journalPathOf(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kJournalFileName));
}

// Bytes 12 to 15 stay zero but are still covered by the checksum, which therefore has to be
// computed after the other fields are in place.
QByteArray header(std::uint64_t salt)
{
    QByteArray bytes(qsizetype(kHeaderSize), '\0');
    char* p = bytes.data();
    std::memcpy(p, kMagic, sizeof kMagic);
    putLe32(p + 8, kVersion);
    putLe64(p + 16, salt);
    putLe64(p + 24, checksum(0, p, 24));
    return bytes;
}

// The bytes point into the buffer given to parse and are not copied, so that buffer must outlive
// the region.
struct ParsedRegion
{
    std::uint16_t file;
    std::uint64_t offset;
    const char* bytes;
    std::uint32_t size;
};

struct ParsedJournal
{
    std::map<std::uint16_t, std::pair<QString, std::uint64_t>> files; // name, original length
    std::vector<ParsedRegion> regions;
};

// The records up to the first one cut short or not matching its checksum.
ParsedJournal parse(const QByteArray& bytes)
{
    ParsedJournal parsed;
    const char* p = bytes.constData();
    const std::uint64_t size = std::uint64_t(bytes.size());
    if (size < kHeaderSize || std::memcmp(p, kMagic, sizeof kMagic) != 0 || le32(p + 8) != kVersion
        || le64(p + 24) != checksum(0, p, 24))
        return parsed;
    const std::uint64_t salt = le64(p + 16);
    std::uint64_t at = kHeaderSize;
    // The test leaves room for a record with an empty payload, so the length can be read before it
    // is known to be sound.
    while (at + kRecordHead + 8 <= size) {
        const char* r = p + at;
        const std::uint32_t length = le32(r + 4);
        // The length comes from the file, so it is checked against the size before the checksum is
        // read at the place it points to. The sums are 64-bit and a 32-bit length cannot wrap
        // them.
        if (at + kRecordHead + length + 8 > size
            || le64(r + kRecordHead + length) != checksum(salt, r, kRecordHead + length))
            break;
        const std::uint16_t file = le16(r + 2);
        const std::uint64_t value = le64(r + 8);
        if (r[0] == 'F')
            parsed.files.emplace(file, std::make_pair(QString::fromUtf8(r + kRecordHead, length), value));
        else if (r[0] == 'R' && parsed.files.count(file))
            parsed.regions.push_back({file, value, r + kRecordHead, length});
        else
            break;
        at += kRecordHead + length + 8;
    }
    return parsed;
}

QByteArray readWhole(int fd, const QString& path)
{
    const std::uint64_t size = fileSize(fd, path);
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    // Shrunk to the count readAt returned, so uninitialized bytes are never parsed.
    bytes.resize(qsizetype(readAt(fd, path, 0, bytes.data(), size)));
    return bytes;
}

// The commit point of a transaction, and the end of a play-back.
void removeJournal(const QString& path)
{
    // A missing file is no error: a transaction that noted files but never flushed has no journal
    // on disk.
    if (::unlink(nativePath(path).constData()) != 0 && errno != ENOENT)
        throwIo(path, "удалить", errno);
    syncFolderOf(path);
}

} // namespace

// m_path is built from m_folder, not from the moved-out parameter; this relies on m_folder being
// declared before m_path.
Journal::Journal(QString folder)
    : m_folder(std::move(folder))
    , m_path(journalPathOf(m_folder))
    , m_salt(QRandomGenerator::global()->generate64())
{
}

Journal::~Journal() = default;

std::uint16_t Journal::fileOf(const QString& path)
{
    // A spelling seen before is answered from memory, without asking the file system.
    for (std::size_t i = 0; i < m_files.size(); ++i)
        if (m_files[i]->names.contains(path))
            return std::uint16_t(i);
    // The same file under another spelling of its path is the same file: its original bytes
    // were noted under the first one.
    struct stat named;
    if (::stat(nativePath(path).constData(), &named) != 0)
        throwIo(path, "открыть", errno);
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i]->device == named.st_dev && m_files[i]->inode == named.st_ino) {
            m_files[i]->names.push_back(path);
            return std::uint16_t(i);
        }
    }
    // Numbers are 16-bit in the records, so the narrowing casts here stay exact.
    if (m_files.size() >= std::numeric_limits<std::uint16_t>::max())
        throw rulmo::FileError(QStringLiteral("Журнал базы %1 переполнен.").arg(displayPath(m_folder)));
    auto file = std::make_unique<File>();
    file->path = path;
    file->names.push_back(path);
    file->fd.reset(::open(nativePath(path).constData(), O_RDWR | O_CLOEXEC));
    struct stat opened;
    if (!file->fd.isOpen() || ::fstat(file->fd.get(), &opened) != 0)
        throwIo(path, "открыть", errno);
    // Identity is taken from the opened descriptor, not from the earlier stat, so it describes the
    // very file whose bytes will be read.
    file->device = opened.st_dev;
    file->inode = opened.st_ino;
    file->originalLength = fileSize(file->fd.get(), path);
    const QByteArray name = QFileInfo(path).fileName().toUtf8();
    // The number is the index the file is about to get, so the record goes in before the push. It
    // also precedes every region of that file, as parse requires.
    appendRecord('F', std::uint16_t(m_files.size()), file->originalLength, name.constData(), std::uint32_t(name.size()));
    m_files.push_back(std::move(file));
    return std::uint16_t(m_files.size() - 1);
}

void Journal::appendRecord(char kind, std::uint16_t file, std::uint64_t value, const char* payload, std::uint32_t size)
{
    const qsizetype start = m_pending.size();
    m_pending.resize(start + qsizetype(kRecordHead + size + 8));
    // The pointer is taken after the resize, which may move the buffer.
    char* r = m_pending.data() + start;
    r[0] = kind;
    r[1] = 0;
    putLe16(r + 2, file);
    putLe32(r + 4, size);
    putLe64(r + 8, value);
    if (size)
        std::memcpy(r + kRecordHead, payload, size);
    putLe64(r + kRecordHead + size, checksum(m_salt, r, kRecordHead + size));
}

void Journal::cover(const QString& path, std::uint64_t offset, std::uint64_t size)
{
    const std::uint16_t number = fileOf(path);
    File& f = *m_files[number];
    // Bytes past the original length need no copy, since play-back cuts them off. For a file of
    // 100 bytes, cover(90, 30) notes only 90 to 100, and cover(100, 30) notes nothing.
    const std::uint64_t end = std::min(offset + size, f.originalLength);
    std::uint64_t at = offset;
    // Each pass either skips a noted interval or fills one gap. With 10-20 and 30-40 noted,
    // covering 15 to 35 jumps to 20, records 20 to 30, merges everything into 10-40, then jumps to
    // 40 and stops. Noting a byte twice would risk saving one the transaction has already changed.
    while (at < end) {
        // The first noted interval that ends after `at`: what lies before it is new.
        auto next = f.covered.upper_bound(at);
        if (next != f.covered.begin()) {
            auto before = std::prev(next);
            if (before->second > at) {
                at = before->second;
                continue;
            }
        }
        const std::uint64_t gapEnd = std::min(end, next == f.covered.end() ? end : next->first);
        // A gap of 40 MiB becomes records of 16, 16 and 8 MiB.
        for (std::uint64_t from = at; from < gapEnd;) {
            const auto length = std::uint32_t(std::min<std::uint64_t>(gapEnd - from, kMaxRegion));
            QByteArray original(qsizetype(length), Qt::Uninitialized);
            readExactly(f.fd.get(), path, from, original.data(), length);
            appendRecord('R', number, from, original.constData(), length);
            from += length;
        }
        // Merged with its neighbours, so the map stays as short as the runs of touched bytes.
        std::uint64_t newStart = at;
        std::uint64_t newEnd = gapEnd;
        auto it = f.covered.upper_bound(at);
        // The intervals are disjoint, so only the one just before can end exactly at the gap's
        // start.
        if (it != f.covered.begin() && std::prev(it)->second == at) {
            --it;
            newStart = it->first;
            it = f.covered.erase(it);
        }
        if (it != f.covered.end() && it->first == gapEnd) {
            newEnd = it->second;
            f.covered.erase(it);
        }
        f.covered[newStart] = newEnd;
        at = gapEnd;
    }
}

void Journal::openJournal()
{
    // A journal left by an earlier transaction was played back and removed before this one
    // began; an empty one (a crash just after creating it) is taken over.
    m_fd.reset(::open(nativePath(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!m_fd.isOpen())
        throwIo(m_path, "создать", errno);
    // The file is opened without truncation, so a journal that still holds data is refused here
    // and keeps its contents.
    if (fileSize(m_fd.get(), m_path) != 0)
        throwDamaged(m_path, QStringLiteral("журнал не пуст в начале изменения"));
    const QByteArray head = header(m_salt);
    writeAt(m_fd.get(), m_path, 0, head.constData(), kHeaderSize);
    m_written = kHeaderSize;
}

void Journal::flush()
{
    if (m_pending.isEmpty())
        return;
    // Remembered before openJournal opens the descriptor, as the folder sync below depends on it.
    const bool created = !m_fd.isOpen();
    if (created)
        openJournal();
    writeAt(m_fd.get(), m_path, m_written, m_pending.constData(), std::uint64_t(m_pending.size()));
    m_written += std::uint64_t(m_pending.size());
    m_pending.clear();
    syncFile(m_fd.get(), m_path);
    if (created)
        syncFolderOf(m_path); // the journal's name is durable before a table changes
}

void Journal::commit()
{
    if (m_files.empty())
        return;
    // The tables must be durable before the journal goes; in the other order a crash could leave
    // half-written tables and nothing to restore them from.
    for (const auto& f : m_files)
        syncFile(f->fd.get(), f->path);
    m_fd.reset();
    removeJournal(m_path);
}

// Tests only that the file exists, so an empty journal also gives true.
bool journalHasContent(const QString& folder)
{
    struct stat st;
    return ::stat(nativePath(journalPathOf(folder)).constData(), &st) == 0;
}

std::vector<QString> playBackJournal(const QString& folder)
{
    const QString path = journalPathOf(folder);
    FileHandle journal(::open(nativePath(path).constData(), O_RDWR | O_CLOEXEC));
    if (!journal.isOpen()) {
        if (errno == ENOENT)
            return {};
        throwIo(path, "открыть", errno);
    }
    const QByteArray bytes = readWhole(journal.get(), path);
    const ParsedJournal parsed = parse(bytes);
    std::map<std::uint16_t, FileHandle> files;
    std::vector<QString> names;
    // All the files are opened before the first write, so one that cannot be opened stops the
    // play-back with the tables untouched and the journal still in place.
    for (const auto& [number, file] : parsed.files) {
        const QString target = QDir(folder).filePath(file.first);
        FileHandle fd(::open(nativePath(target).constData(), O_RDWR | O_CLOEXEC));
        if (!fd.isOpen())
            throwIo(target, "восстановить", errno);
        files.emplace(number, std::move(fd));
        names.push_back(file.first);
    }
    // These writes put fixed bytes at fixed offsets, so a play-back cut short by a crash can
    // simply be run again from the start.
    for (const ParsedRegion& region : parsed.regions)
        writeAt(files.at(region.file).get(), QDir(folder).filePath(parsed.files.at(region.file).first), region.offset,
            region.bytes, region.size);
    for (const auto& [number, fd] : files) {
        const QString target = QDir(folder).filePath(parsed.files.at(number).first);
        // Only a file that has grown is cut; one already at or below its original length is left
        // at its size.
        if (fileSize(fd.get(), target) > parsed.files.at(number).second
            && ::ftruncate(fd.get(), off_t(parsed.files.at(number).second)) != 0)
            throwIo(target, "восстановить", errno);
        syncFile(fd.get(), target);
    }
    journal.reset();
    // Reached also when parse found nothing, in which case the loops above did no work and the
    // journal is just removed.
    removeJournal(path);
    return names;
}

} // namespace dbase::detail
