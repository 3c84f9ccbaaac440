// An open table: opening, its header's facts, reading records and the three writes.
#include "dbase/dbf_table.h"

#include "dbase/dbf_base.h"
#include "dbase/dbf_bytes.h"
#include "dbase/dbf_table_impl.h"
#include "system/error.h"
#include "system/warning_log.h"

#include <QFileInfo>

#include <limits>

namespace dbase {

using namespace detail;

// Serves an open table from a cached layout (header facts, field list) and goes to the disk for
// the record bytes. Opening first repairs what a crash left, then locks the file and loads the
// layout; refreshing loads it again. Reads check the record number, raising the cached count when
// the file has grown, then fetch raw bytes and decode them. Writes run inside an Operation, which
// puts the files back unless finish() is reached, so the header date changes together with the
// record or not at all.
const Field& Table::Impl::field(int index) const
{
    if (index < 0 || index >= static_cast<int>(layout.fields.size()))
        throw rulmo::ConversionError(QStringLiteral("В файле %1 нет поля №%2.").arg(displayPath(path)).arg(index + 1));
    return layout.fields[static_cast<std::size_t>(index)];
}

// Replaces the whole layout, so unlike checkRecord it can also lower the cached count, as after a
// packing by another program.
void Table::Impl::load()
{
    layout = readLayout(fd.get(), path, fileSize(fd.get(), path));
    if (layout.countDiffers)
        rulmo::warn(countWarning(path, layout.countInHeader, layout.header.recordCount));
    codePage = &CodePage::get(codePageOfLanguageDriver(layout.header.languageDriver));
    openMemo();
}

// The flag comes from openLocked, not from the mode: both modes ask for writing, so a table can
// open normally and still be refused here.
void Table::Impl::checkWritable() const
{
    if (readOnly)
        throw rulmo::FileError(
            QStringLiteral("Файл %1 открыт только для чтения: запись в него запрещена.").arg(displayPath(path)));
}

// Rereads only the count, at bytes 4 to 7, and weighs it against the file's present size using the
// cached record and header lengths. The cached count is left alone; callers decide whether to take
// the new one.
std::uint32_t Table::Impl::countOnDisk() const
{
    char count[4];
    readExactly(fd.get(), path, 4, count, 4);
    const RecordCount records = recordsInFile(
        fd.get(), path, fileSize(fd.get(), path), layout.header.headerLength, layout.header.recordLength, le32(count));
    if (records.differs)
        rulmo::warn(countWarning(path, le32(count), records.records));
    return records.records;
}

// A number below the cached count costs no disk access. Past it the count is reread, and kept only
// if it covers the record, so the cached count can only grow here.
void Table::Impl::checkRecord(std::uint32_t record)
{
    if (record < layout.header.recordCount)
        return;
    // Another opener may have appended since the header was read.
    const std::uint32_t count = countOnDisk();
    if (record >= count)
        throw rulmo::FileError(QStringLiteral("В файле %1 нет записи №%2 (записей: %3).")
                                   .arg(displayPath(path))
                                   .arg(std::uint64_t(record) + 1)
                                   .arg(count));
    layout.header.recordCount = count;
}

// Must run inside an Operation, so that a failure here also undoes the record write before it.
// Later writes on the same day skip the header.
void Table::Impl::touch()
{
    const QDate today = QDate::currentDate();
    if (layout.header.lastUpdate == today)
        return;
    char date[3];
    putDate(date, today);
    write(false, 1, date, 3);
    layout.header.lastUpdate = today;
}

Table::Table()
    : d(std::make_unique<Impl>())
{
}

Table::~Table() = default;

std::unique_ptr<Table> Table::open(const QString& path, OpenMode mode)
{
    const QString folder = baseFolderOf(path);
    recoverBase(folder); // a crashed transaction of the base is played back before anything is read
    if (QFileInfo::exists(path + kPackingSuffix) || QFileInfo::exists(memoPathOf(path) + kPackingSuffix))
        recoverInterruptedPack(path);
    std::unique_ptr<Table> table(new Table());
    Impl& d = *table->d;
    d.path = path;
    d.folder = folder;
    d.mode = mode;
    d.fd = openLocked(path, mode, d.readOnly);
    d.load();
    if (!d.readOnly && appendWasInterrupted(d.fd.get(), path, d.layout.header)) {
        // Recovery opens the file by itself and asks for an exclusive lock without waiting, so
        // this handle must let go first. The reload is needed because the layout was read before
        // the repair. If another opener holds the table, recovery returns without changing
        // anything.
        d.fd.reset();
        recoverInterruptedAppend(path);
        d.fd = openLocked(path, mode, d.readOnly);
        d.load();
    }
    return table;
}

const QString& Table::path() const
{
    return d->path;
}

const QString& Table::memoPath() const
{
    return d->memoPath;
}

MemoLayout Table::memoLayout() const
{
    return d->memoLayout;
}

bool Table::isReadOnly() const
{
    return d->readOnly;
}

const Header& Table::header() const
{
    return d->layout.header;
}

int Table::codePage() const
{
    return d->codePage->number();
}

const std::vector<Field>& Table::fields() const
{
    return d->layout.fields;
}

// With duplicate names the first field wins.
int Table::fieldIndex(QStringView name) const
{
    const auto& fields = d->layout.fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (QStringView(fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

std::uint32_t Table::recordCount() const
{
    return d->layout.header.recordCount;
}

bool Table::isDeleted(std::uint32_t record) const
{
    d->checkRecord(record);
    char flag = ' ';
    readExactly(d->fd.get(), d->path,
        d->layout.header.headerLength + std::uint64_t(record) * d->layout.header.recordLength, &flag, 1);
    return flag == '*';
}

QVariant Table::value(std::uint32_t record, int field) const
{
    const Field& f = d->field(field);
    // Has to precede readRaw, which compares with the cached count only and would refuse a record
    // appended elsewhere since.
    d->checkRecord(record);
    QByteArray raw(d->layout.header.recordLength, Qt::Uninitialized);
    readRaw(record, 1, raw.data());
    return d->decodeField(f, raw.constData());
}

std::vector<QVariant> Table::record(std::uint32_t record) const
{
    d->checkRecord(record);
    QByteArray raw(d->layout.header.recordLength, Qt::Uninitialized);
    readRaw(record, 1, raw.data());
    std::vector<QVariant> values;
    values.reserve(d->layout.fields.size());
    for (const Field& f : d->layout.fields)
        values.push_back(d->decodeField(f, raw.constData()));
    return values;
}

void Table::readRaw(std::uint32_t first, std::uint32_t count, char* out) const
{
    if (count == 0)
        return;
    const Header& h = d->layout.header;
    // Added in 64 bits: in 32 bits, first 4294967295 with count 2 would wrap to 1 and pass.
    if (std::uint64_t(first) + count > h.recordCount)
        throw rulmo::FileError(QStringLiteral("В файле %1 нет записей №%2–%3 (записей: %4).")
                                   .arg(displayPath(d->path))
                                   .arg(std::uint64_t(first) + 1)
                                   .arg(std::uint64_t(first) + count)
                                   .arg(h.recordCount));
    readExactly(d->fd.get(), d->path, h.headerLength + std::uint64_t(first) * h.recordLength, out,
        std::uint64_t(count) * h.recordLength);
}

void Table::writeRecord(std::uint32_t record, const std::vector<QVariant>& values)
{
    d->checkWritable();
    d->checkRecord(record);
    const Header& h = d->layout.header;
    QByteArray old(h.recordLength, Qt::Uninitialized);
    readRaw(record, 1, old.data());
    std::vector<Impl::PendingMemo> memos;
    // Values are turned into bytes before the Operation starts, so a refused value touches neither
    // file.
    QByteArray raw = d->buildRecord(values, old.constData(), memos);
    Impl::Operation operation(*d);
    // Memo texts go in before the record that refers to them.
    d->storeMemos(memos, raw);
    d->write(false, h.headerLength + std::uint64_t(record) * h.recordLength, raw.constData(),
        static_cast<std::uint64_t>(raw.size()));
    d->touch();
    operation.finish();
}

std::uint32_t Table::appendRecord(const std::vector<QVariant>& values)
{
    d->checkWritable();
    std::vector<Impl::PendingMemo> memos;
    QByteArray raw = d->buildRecord(values, nullptr, memos);
    const std::uint32_t count = d->countOnDisk(); // another opener may have appended
    // One more would wrap the 32-bit count to 0.
    if (count == std::numeric_limits<std::uint32_t>::max())
        throw rulmo::FileError(QStringLiteral("Файл %1 переполнен.").arg(displayPath(d->path)));
    Impl::Operation operation(*d);
    d->storeMemos(memos, raw);
    // Readers that go by the count and readers that stop at the end mark must agree at every
    // step: the end mark stays where the new record begins while the rest of the record (and the
    // end mark after it) is written and the count raised; the record's first byte, written last,
    // makes it a record for both.
    const Header& h = d->layout.header;
    // With a header of 65 bytes, records of 20 and a count of 3, the new record begins at 125. The
    // mark stays there while bytes 126 to 145 take the other 19 bytes and the new end mark. A
    // crash before the last write leaves 146 bytes, and recovery cuts them back to 126.
    const std::uint64_t at = h.headerLength + std::uint64_t(count) * h.recordLength;
    char mark = 0;
    if (readAt(d->fd.get(), d->path, at, &mark, 1) != 1 || mark != kEndOfData)
        d->write(false, at, &kEndOfData, 1);
    QByteArray rest = raw.mid(1);
    rest.append(kEndOfData);
    d->write(false, at + 1, rest.constData(), static_cast<std::uint64_t>(rest.size()));
    const QDate today = QDate::currentDate();
    // Three date bytes and the four-byte count lie side by side from offset 1, so one write covers
    // both and touch() isn't needed.
    char update[7];
    putDate(update, today);
    putLe32(update + 3, count + 1);
    d->write(false, 1, update, sizeof update);
    d->write(false, at, raw.constData(), 1);
    // Cached only after every write succeeded.
    d->layout.header.recordCount = count + 1;
    d->layout.header.lastUpdate = today;
    operation.finish();
    return count;
}

void Table::setDeleted(std::uint32_t record, bool deleted)
{
    d->checkWritable();
    d->checkRecord(record);
    const Header& h = d->layout.header;
    // Only the flag byte changes; the record's data stays, so passing false brings it back.
    const char flag = deleted ? '*' : ' ';
    Impl::Operation operation(*d);
    d->write(false, h.headerLength + std::uint64_t(record) * h.recordLength, &flag, 1);
    d->touch();
    operation.finish();
}

void Table::refresh()
{
    if (!sameFile(d->fd.get(), nativePath(d->path))) {
        // Another program replaced the file (packed it, say): open the one the name names now.
        bool readOnly = false;
        // Opened into locals first: if this throws, the table keeps its old handle and flag.
        FileHandle fd = openLocked(d->path, d->mode, readOnly);
        d->fd = std::move(fd);
        d->readOnly = readOnly;
    }
    d->load();
}

} // namespace dbase
