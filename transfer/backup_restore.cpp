#include "transfer/backup_restore.h"

#include "dbase/dbf_table.h"
#include "store/empty_base.h"
#include "system/error.h"
#include "system/folder_swap.h"
#include "transfer/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>
#include <memory>
#include <vector>

namespace transfer {

using namespace Qt::StringLiterals;

namespace {

QString displayPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The archive is not a backup that can be restored; the message is complete.
class Refusal : public rulmo::FileError
{
public:
    using FileError::FileError;
};

[[noreturn]] void refuse(const QString& archivePath, const QString& reason)
{
    QString said = reason;
    while (said.endsWith(u'.'))
        said.chop(1);
    throw Refusal(u"Архив %1 не восстановлен: %2. База данных не изменена."_s.arg(displayPath(archivePath), said));
}

// What an archive entry is, by its name alone.
struct Unpacked
{
    ZipEntry entry;
    QString fileName; // inside the base folder; empty for the settings file
};

struct ArchiveContent
{
    std::vector<Unpacked> baseFiles;
    std::vector<ZipEntry> settings; // none or one
};

// Sorts the entries: "base/" itself, "base/<table>.dbf" and "base/<table>.dbt" of the ten
// tables, "rulmo.ini"; anything else, a table twice or a table missing refuses the archive. No
// name leads outside the folders it is unpacked into: only these exact shapes are taken.
ArchiveContent sortEntries(const QString& archivePath, const std::vector<ZipEntry>& entries)
{
    const QString baseFolder = QString::fromLatin1(kBaseEntryFolder);
    const QStringList tables = tableNames();
    ArchiveContent content;
    QSet<QString> seen;
    for (const ZipEntry& entry : entries) {
        if (entry.name == baseFolder)
            continue;
        if (entry.name == QLatin1StringView(kSettingsEntry) && content.settings.empty()) {
            content.settings.push_back(entry);
            continue;
        }
        const QString fileName = entry.name.startsWith(baseFolder) ? entry.name.mid(baseFolder.size()) : QString();
        const QFileInfo file(fileName);
        const QString suffix = file.suffix().toLower();
        const bool known = !fileName.contains(u'/') && (suffix == "dbf"_L1 || suffix == "dbt"_L1)
            && tables.contains(file.completeBaseName(), Qt::CaseInsensitive);
        if (!known)
            refuse(archivePath, u"в нём есть посторонний файл %1, это не резервная копия rulmo"_s.arg(entry.name));
        if (seen.contains(fileName.toLower()))
            refuse(archivePath, u"файл %1 в нём дважды"_s.arg(fileName));
        seen.insert(fileName.toLower());
        content.baseFiles.push_back({entry, fileName});
    }
    for (const QString& table : tables) {
        if (!seen.contains(table + u".dbf"_s))
            refuse(archivePath, u"в нём нет таблицы %1.dbf"_s.arg(table));
    }
    return content;
}

constexpr std::uint64_t kMaxSettingsBytes = std::uint64_t(16) << 20;

std::uint64_t le(const QByteArray& bytes, qsizetype at, int width)
{
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The most bytes an entry's file can hold by what its own first bytes say, and how that is
// worked out for the message; nullopt when its head is too short to tell (a file that small is
// no danger; the table check refuses it later).
struct Bound
{
    std::uint64_t bytes;
    QString reason;
};

std::optional<Bound> boundOf(const ZipReader& archive, const Unpacked& file)
{
    if (file.fileName.isEmpty())
        return Bound {kMaxSettingsBytes, u"файл настроек не бывает больше %1 байт"_s.arg(kMaxSettingsBytes)};
    const QByteArray head = archive.head(file.entry, 32);
    if (head.size() < 32)
        return std::nullopt;
    if (file.fileName.endsWith(u".dbt"_s, Qt::CaseInsensitive)) {
        // The next free block, and the block size (dBase IV; dBase III blocks are 512 bytes).
        const std::uint64_t blocks = std::max<std::uint64_t>(le(head, 0, 4), 1);
        const std::uint64_t blockSize = std::max<std::uint64_t>(le(head, 20, 2), 512);
        return Bound {blocks * blockSize,
            u"файл примечаний из %1 блоков по %2 байт занимает не больше %3 байт"_s.arg(blocks).arg(blockSize).arg(
                blocks * blockSize)};
    }
    const std::uint64_t records = le(head, 4, 4);
    const std::uint64_t headerBytes = le(head, 8, 2);
    const std::uint64_t recordBytes = le(head, 10, 2);
    const std::uint64_t most = headerBytes + records * recordBytes + 1; // and the end-of-file mark
    return Bound {most, u"таблица из %1 записей по %2 байт с заголовком %3 байт занимает не больше %4 байт"_s
                            .arg(records)
                            .arg(recordBytes)
                            .arg(headerBytes)
                            .arg(most)};
}

// Before a byte is unpacked: every entry no larger than its file can be, and all of them with a
// margin within the free space beside the base folder.
void checkSizes(const QString& archivePath, const ZipReader& archive, const ArchiveContent& content,
    const QString& baseFolder, const FreeSpaceProbe& freeSpace)
{
    std::vector<Unpacked> files = content.baseFiles;
    for (const ZipEntry& settings : content.settings)
        files.push_back({settings, QString()});
    std::uint64_t total = 0;
    for (const Unpacked& file : files) {
        if (const std::optional<Bound> bound = boundOf(archive, file); bound && file.entry.size > bound->bytes)
            refuse(archivePath, u"запись %1 объявляет %2 байт, а %3"_s.arg(file.entry.name).arg(file.entry.size).arg(
                bound->reason));
        total += file.entry.size;
    }
    const QString folder = QFileInfo(baseFolder).absolutePath();
    const qint64 available = freeSpace(folder);
    const qint64 margin = unpackMargin(qint64(total));
    if (available >= 0 && std::uint64_t(available) < total + std::uint64_t(margin))
        refuse(archivePath, u"для распаковки нужно %1 байт и запас %2 байт, а на диске с папкой %3 свободно %4 байт"_s
                                .arg(total)
                                .arg(margin)
                                .arg(displayPath(folder))
                                .arg(available));
}

// Every table opens as a dBase table, with its memo file where it has memo fields, and holds the
// fields the program reads and writes.
void checkTables(const QString& archivePath, const QString& folder, const std::vector<Unpacked>& files)
{
    for (const rulmo::base::TableDefinition& definition : rulmo::base::emptyBaseTables()) {
        QString fileName;
        for (const Unpacked& file : files) {
            if (file.fileName.compare(definition.name + u".dbf"_s, Qt::CaseInsensitive) == 0)
                fileName = file.fileName;
        }
        try {
            const auto table = dbase::Table::open(QDir(folder).filePath(fileName), dbase::OpenMode::Shared);
            if (table->memoLayout() != dbase::MemoLayout::None && !QFileInfo(table->memoPath()).isFile())
                refuse(archivePath, u"у таблицы %1 нет её файла примечаний"_s.arg(fileName));
            for (const dbase::FieldDefinition& field : definition.fields) {
                if (table->fieldIndex(field.name) < 0)
                    refuse(archivePath, u"в таблице %1 нет поля %2"_s.arg(fileName, field.name));
            }
        } catch (const Refusal&) {
            throw;
        } catch (const rulmo::Error& error) {
            refuse(archivePath, u"таблица %1 не открывается: %2"_s.arg(fileName, error.message()));
        }
    }
}

} // namespace

qint64 freeSpaceOf(const QString& folder)
{
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

qint64 unpackMargin(qint64 declared)
{
    return declared / 20 + (qint64(16) << 20);
}

PreparedRestore::PreparedRestore(const QString& archivePath, const DatabaseFiles& target, const FreeSpaceProbe& freeSpace)
    : m_archivePath(archivePath)
    , m_target(target)
{
    m_target.baseFolder = QDir::cleanPath(QFileInfo(target.baseFolder).absoluteFilePath());
    try {
        const ZipReader archive(archivePath);
        const ArchiveContent content = sortEntries(archivePath, archive.entries());
        checkSizes(archivePath, archive, content, m_target.baseFolder, freeSpace);
        m_swap = std::make_unique<rulmo::sys::FolderSwap>(m_target.baseFolder, QStringList {m_target.settingsFile});
        m_unpacked = m_swap->newFolder();
        for (const Unpacked& file : content.baseFiles)
            archive.extract(file.entry, QDir(m_unpacked).filePath(file.fileName));
        if (!content.settings.empty()) {
            m_settings = m_swap->carriedPath(m_target.settingsFile);
            archive.extract(content.settings.front(), m_settings);
        }
        checkTables(archivePath, m_unpacked, content.baseFiles);
    } catch (const Refusal&) {
        discard();
        throw;
    } catch (const rulmo::Error& error) {
        discard();
        throw rulmo::FileError(
            u"Резервная копия не восстановлена: %1 База данных не изменена."_s.arg(error.message()));
    } catch (...) {
        discard();
        throw;
    }
}

PreparedRestore::~PreparedRestore()
{
    discard();
}

void PreparedRestore::discard() noexcept
{
    if (m_swapped)
        return;
    // The unpacked folder goes, and the settings file with it.
    m_swap.reset();
}

void PreparedRestore::swapIn()
{
    if (m_swapped || !m_swap)
        throw rulmo::FileError(u"Архив %1 уже восстановлен."_s.arg(displayPath(m_archivePath)));
    // No program may write to the tables that are about to go: the same locks as any table's
    // exclusive open, held until the new folder has taken the old one's place.
    std::vector<std::unique_ptr<dbase::ExclusiveFileLock>> locks;
    if (QFileInfo(m_target.baseFolder).isDir()) {
        const QFileInfoList tables = QDir(m_target.baseFolder).entryInfoList({u"*.dbf"_s}, QDir::Files);
        for (const QFileInfo& table : tables)
            locks.push_back(std::make_unique<dbase::ExclusiveFileLock>(table.filePath()));
    }
    try {
        m_swap->swapIn();
    } catch (const rulmo::FileError& error) {
        throw rulmo::FileError(error.message() + u" База данных не изменена."_s);
    }
    m_swapped = true;
}

} // namespace transfer
