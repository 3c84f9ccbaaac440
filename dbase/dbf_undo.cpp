// The undo log of a table's writes: each write's old bytes kept, so an operation or a group of
// them can be put back byte for byte.
#include "dbase/dbf_journal.h"
#include "dbase/dbf_table_impl.h"
#include "system/error.h"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace dbase {

using namespace detail;

namespace {

[[noreturn]] void throwUnchanged(const QString& path, const rulmo::Error& e)
{
    throw rulmo::FileError(QStringLiteral("Файл %1 не изменён: %2").arg(displayPath(path), e.message()));
}

bool covers(const ByteRanges& ranges, std::uint64_t start, std::uint64_t end)
{
    auto next = ranges.upper_bound(start);
    return next != ranges.begin() && std::prev(next)->second >= end;
}

void addRange(ByteRanges& ranges, std::uint64_t start, std::uint64_t end)
{
    // Merged with every range it overlaps or touches, so the map stays as short as the runs.
    auto it = ranges.upper_bound(start);
    if (it != ranges.begin() && std::prev(it)->second >= start)
        --it;
    while (it != ranges.end() && it->first <= end) {
        start = std::min(start, it->first);
        end = std::max(end, it->second);
        it = ranges.erase(it);
    }
    ranges.emplace_hint(it, start, end);
}

} // namespace

Table::Impl::Mark Table::Impl::startLogging()
{
    logging = true;
    clipTable = fileSize(fd.get(), path);
    clipMemo = memoFd.isOpen() ? fileSize(memoFd.get(), memoPath) : 0;
    return Mark {images.size(), clipTable, clipMemo, layout.header, memoSize};
}

void Table::Impl::write(bool memo, std::uint64_t offset, const char* data, std::uint64_t size)
{
    const int target = memo ? memoFd.get() : fd.get();
    const QString& targetPath = memo ? memoPath : path;
    const std::uint64_t clip = memo ? clipMemo : clipTable;
    if (logging && offset < clip) {
        Image image {memo, offset, QByteArray(qsizetype(std::min(size, clip - offset)), Qt::Uninitialized)};
        readExactly(target, targetPath, offset, image.bytes.data(), std::uint64_t(image.bytes.size()));
        images.push_back(std::move(image));
    }
    // Within a transaction of the base, the bytes about to change are in its journal, synced,
    // before the first of them changes.
    if (Journal* journal = runningJournal(folder)) {
        try {
            journal->cover(targetPath, offset, size);
            journal->flush();
        } catch (const rulmo::Error& e) {
            throwUnchanged(targetPath, e);
        }
    }
    writeAt(target, targetPath, offset, data, size);
}

void Table::Impl::rollbackTo(const Mark& mark) noexcept
{
    // Writing back bytes that were there before needs no new room on the disk; what fails here
    // leaves the reported error of the operation as the one the user sees.
    while (images.size() > mark.images) {
        const Image& image = images.back();
        const int target = image.memo ? memoFd.get() : fd.get();
        try {
            writeAt(target, image.memo ? memoPath : path, image.offset, image.bytes.constData(),
                std::uint64_t(image.bytes.size()));
        } catch (const rulmo::Error&) {
        }
        images.pop_back();
    }
    struct stat st;
    if (::fstat(fd.get(), &st) == 0 && std::uint64_t(st.st_size) > mark.tableSize)
        (void)::ftruncate(fd.get(), off_t(mark.tableSize));
    if (memoFd.isOpen() && ::fstat(memoFd.get(), &st) == 0 && std::uint64_t(st.st_size) > mark.memoFileSize)
        (void)::ftruncate(memoFd.get(), off_t(mark.memoFileSize));
    layout.header = mark.header;
    memoSize = mark.memoSize;
}

void Table::Impl::keepImagesSince(const Mark& mark) noexcept
{
    if (!kept)
        return;
    std::size_t out = mark.images;
    for (std::size_t i = mark.images; i < images.size(); ++i) {
        Image& image = images[i];
        const std::uint64_t clip = image.memo ? kept->memoFileSize : kept->tableSize;
        const std::uint64_t end = std::min(image.offset + std::uint64_t(image.bytes.size()), clip);
        Ranges& ranges = image.memo ? keptMemo : keptTable;
        if (!keptRangesLost) {
            if (image.offset >= end || covers(ranges, image.offset, end))
                continue;
            try {
                addRange(ranges, image.offset, end);
            } catch (...) {
                keptRangesLost = true; // from here on every image stays
            }
        }
        if (out != i)
            images[out] = std::move(image);
        ++out;
    }
    images.erase(images.begin() + std::ptrdiff_t(out), images.end());
}

void Table::Impl::stopLoggingUnlessKept()
{
    if (kept)
        return;
    images.clear();
    keptTable.clear();
    keptMemo.clear();
    keptRangesLost = false;
    logging = false;
}

void Table::journalChanges(std::vector<std::uint32_t> records)
{
    Journal* journal = runningJournal(d->folder);
    if (!journal || d->readOnly)
        return;
    try {
        d->journalRegions(*journal, records);
    } catch (const rulmo::Error& e) {
        throwUnchanged(d->path, e);
    }
}

void Table::Impl::journalRegions(Journal& journal, std::vector<std::uint32_t>& records)
{
    const Header& h = layout.header;
    const std::uint64_t size = fileSize(fd.get(), path);
    const std::uint64_t dataEnd = h.headerLength + std::uint64_t(h.recordCount) * h.recordLength;
    journal.cover(path, 0, 8); // version, date of the last change, record count
    if (size > dataEnd)
        journal.cover(path, dataEnd, size - dataEnd); // the end mark, where appends begin
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    // Runs of neighbouring records go as one region.
    for (std::size_t i = 0; i < records.size();) {
        std::size_t j = i + 1;
        while (j < records.size() && records[j] == records[j - 1] + 1)
            ++j;
        journal.cover(path, h.headerLength + std::uint64_t(records[i]) * h.recordLength,
            std::uint64_t(j - i) * h.recordLength);
        i = j;
    }
    if (memoFd.isOpen())
        journal.cover(memoPath, 0, 4); // the next free block; texts go after the file's end
    journal.flush();
}

void Table::beginChanges()
{
    if (d->kept)
        return;
    d->kept = d->startLogging();
}

void Table::commitChanges()
{
    d->kept.reset();
    d->stopLoggingUnlessKept();
}

void Table::rollbackChanges()
{
    if (!d->kept)
        return;
    d->rollbackTo(*d->kept);
    d->kept.reset();
    d->stopLoggingUnlessKept();
}

} // namespace dbase
