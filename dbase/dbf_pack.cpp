// Packing: the table rewritten without its deleted records, then the memo file compacted in place.
#include "dbase/dbf_bytes.h"
#include "dbase/dbf_table_impl.h"
#include "system/error.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace dbase {

using namespace detail;

namespace {

// Removes the new file unless it has been renamed over the old one.
struct RemoveUnlessKept
{
    QString path;
    ~RemoveUnlessKept()
    {
        if (!path.isEmpty())
            ::unlink(nativePath(path).constData());
    }
};

// Hands each record's bytes and number to `visit` in file order, read a megabyte at a time.
template <typename TableImpl, typename Visit> void forEachRecord(const TableImpl& impl, Visit&& visit)
{
    const Header& h = impl.layout.header;
    const std::uint32_t chunk = std::max<std::uint32_t>(1, (1u << 20) / h.recordLength);
    QByteArray in(static_cast<qsizetype>(chunk) * h.recordLength, Qt::Uninitialized);
    for (std::uint32_t first = 0; first < h.recordCount; first += chunk) {
        const std::uint32_t n = std::min(chunk, h.recordCount - first);
        readExactly(impl.fd.get(), impl.path, h.headerLength + std::uint64_t(first) * h.recordLength, in.data(),
            std::uint64_t(n) * h.recordLength);
        for (std::uint32_t i = 0; i < n; ++i)
            visit(in.constData() + std::uint64_t(i) * h.recordLength, first + i);
    }
}

} // namespace

void Table::pack()
{
    if (d->mode != OpenMode::Exclusive)
        throw rulmo::FileError(
            QStringLiteral("Файл %1 нельзя сжать: он открыт не монопольно.").arg(displayPath(d->path)));
    d->checkWritable();
    refresh();
    const QString packedPath = d->path + kPackingSuffix;
    RemoveUnlessKept cleanup;
    FileHandle out(::open(nativePath(packedPath).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out.isOpen())
        throwIo(packedPath, "создать", errno);
    cleanup.path = packedPath;
    d->writePackedCopy(out.get(), packedPath);
    // The new table is locked before its name is taken over, so no opener slips in between.
    if (::flock(out.get(), LOCK_EX | LOCK_NB) != 0)
        throwIo(packedPath, "заблокировать", errno);
    if (::rename(nativePath(packedPath).constData(), nativePath(d->path).constData()) != 0)
        throwIo(d->path, "заменить", errno);
    cleanup.path.clear();
    syncFolderOf(d->path);
    d->fd = std::move(out);
    d->load();
    if (d->memoLayout != MemoLayout::None) {
        d->compactMemo();
        d->load();
    }
}

// The live records, memo references unchanged (the memo file serves old and new table alike),
// gathered in a buffer and written in large pieces; the count last.
void Table::Impl::writePackedCopy(int out, const QString& packedPath) const
{
    const Header& h = layout.header;
    QByteArray buffer = layout.headerBytes;
    std::uint64_t written = 0;
    auto flush = [&](bool all) {
        if (all || buffer.size() >= (1 << 20)) {
            writeAt(out, packedPath, written, buffer.constData(), static_cast<std::uint64_t>(buffer.size()));
            written += static_cast<std::uint64_t>(buffer.size());
            buffer.clear();
        }
    };
    std::uint32_t live = 0;
    forEachRecord(*this, [&](const char* raw, std::uint32_t) {
        if (raw[0] == '*')
            return;
        buffer.append(raw, h.recordLength);
        ++live;
        flush(false);
    });
    buffer.append(kEndOfData);
    flush(true);
    char update[7];
    putDate(update, QDate::currentDate());
    putLe32(update + 3, live);
    writeAt(out, packedPath, 1, update, sizeof update);
    syncFile(out, packedPath);
}

// Every text the records refer to, with its size in blocks and the fields that refer to it.
std::map<std::uint32_t, Table::Impl::MemoText> Table::Impl::memoTexts() const
{
    std::map<std::uint32_t, MemoText> texts;
    forEachRecord(*this, [&](const char* raw, std::uint32_t record) {
        for (std::size_t f = 0; f < layout.fields.size(); ++f) {
            const Field& field = layout.fields[f];
            if (!isMemoField(field))
                continue;
            std::uint32_t block = 0;
            if (!memoBlockOf(field, raw, block))
                coding().badValue(field, raw + field.offset, QStringLiteral("не номер блока мемо-файла"));
            if (block == 0)
                continue;
            MemoText& text = texts[block];
            if (text.references.empty())
                text.blocks = std::uint64_t(storedMemo(readMemo(block, field)).size()) / memoBlockSize;
            text.references.push_back({record, int(f)});
        }
    });
    return texts;
}

// Copies a text to block `to` and points every reference to it there.
void Table::Impl::moveMemoText(std::uint32_t from, const MemoText& text, std::uint64_t to)
{
    const Header& h = layout.header;
    const Field& first = layout.fields[std::size_t(text.references.front().field)];
    const QByteArray stored = storedMemo(readMemo(from, first));
    writeAt(memoFd.get(), memoPath, to * memoBlockSize, stored.constData(), std::uint64_t(stored.size()));
    QByteArray record(h.recordLength, ' ');
    for (const MemoReference& r : text.references) {
        const Field& f = layout.fields[std::size_t(r.field)];
        const std::uint64_t at = h.headerLength + std::uint64_t(r.record) * h.recordLength + std::uint64_t(f.offset);
        char* p = record.data() + f.offset;
        readExactly(fd.get(), path, at, p, std::uint64_t(f.length));
        // Keep the reference's style (blank- or zero-padded).
        const bool zeros = f.length != 4 && p[0] == '0';
        writeMemoReference(f, static_cast<std::uint32_t>(to), record.data());
        if (zeros)
            std::replace(p, p + f.length, ' ', '0');
        writeAt(fd.get(), path, at, p, std::uint64_t(f.length));
    }
}

// Moves every text referred to down to the lowest free blocks, in the order the texts lie in the
// file, and cuts the file after the last one. A text is written to free blocks first and only
// then referred to, so the table always refers to whole texts: a crash at any point leaves a
// valid pair, at worst with free blocks not yet reclaimed.
void Table::Impl::compactMemo()
{
    const std::map<std::uint32_t, MemoText> texts = memoTexts();
    // The memo header takes 512 bytes whatever the block size.
    const std::uint64_t firstBlock = (kMemoBlockSize + memoBlockSize - 1) / memoBlockSize;
    std::uint64_t previousEnd = firstBlock;
    for (const auto& [block, text] : texts) {
        if (block < previousEnd)
            return; // texts that overlap or lie in the header: a damaged file, left as it is
        previousEnd = block + text.blocks;
    }

    char head[4];
    readExactly(memoFd.get(), memoPath, 0, head, 4);
    const std::uint64_t scratch
        = std::max<std::uint64_t>(le32(head), (fileSize(memoFd.get(), memoPath) + memoBlockSize - 1) / memoBlockSize);
    std::uint64_t reserved = scratch;
    auto setNext = [&](std::uint64_t value) {
        putLe32(head, static_cast<std::uint32_t>(value));
        writeAt(memoFd.get(), memoPath, 0, head, 4);
    };
    std::uint64_t cursor = firstBlock;
    for (const auto& [block, text] : texts) {
        if (block != cursor) {
            if (cursor + text.blocks > block) {
                // The text's new place overlaps its old one: through free blocks past the end,
                // which the header counts as used while a reference points there.
                if (scratch + text.blocks > std::numeric_limits<std::uint32_t>::max())
                    return; // the texts from here on stay where they are
                if (scratch + text.blocks > reserved) {
                    reserved = scratch + text.blocks;
                    setNext(reserved);
                }
                moveMemoText(block, text, scratch);
                moveMemoText(static_cast<std::uint32_t>(scratch), text, cursor);
            } else {
                moveMemoText(block, text, cursor);
            }
        }
        cursor += text.blocks;
    }
    syncFile(fd.get(), path);
    setNext(cursor);
    if (::ftruncate(memoFd.get(), off_t(cursor * memoBlockSize)) != 0)
        throwIo(memoPath, "записать", errno);
    syncFile(memoFd.get(), memoPath);
}

} // namespace dbase
