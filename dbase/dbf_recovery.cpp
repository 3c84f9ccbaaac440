// Finishing or undoing, at the next open, a packing or an append that a crash interrupted.
#include "dbase/dbf_bytes.h"
#include "dbase/dbf_table_impl.h"
#include "system/error.h"

#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace dbase::detail {

namespace {

// A packed copy is whole when its count was written (the last step) and its size matches it.
bool packedCopyIsComplete(const QString& packed)
{
    FileHandle candidate(::open(nativePath(packed).constData(), O_RDONLY | O_CLOEXEC));
    if (!candidate.isOpen())
        return false;
    try {
        const std::uint64_t size = fileSize(candidate.get(), packed);
        const Header h = readLayout(candidate.get(), packed, size).header;
        char count[4];
        char last = 0;
        readExactly(candidate.get(), packed, 4, count, 4);
        return le32(count) == h.recordCount
            && size == h.headerLength + std::uint64_t(h.recordCount) * h.recordLength + 1
            && readAt(candidate.get(), packed, size - 1, &last, 1) == 1 && last == kEndOfData;
    } catch (const rulmo::Error&) {
        return false;
    }
}

} // namespace

// Packing writes "<table>.packing" in full, its count last, and renames it over the table; the
// memo file is only compacted after that, in place. A whole new file is as good as the old one
// (the memo references are the same), so it takes the old one's place; a partial one goes. A memo
// file's ".packing" is what an earlier way of packing left before renaming anything: the old
// files are still whole then.
void recoverInterruptedPack(const QString& path)
{
    const QString packed = path + kPackingSuffix;
    const QString memoPacked = memoPathOf(path) + kPackingSuffix;
    const QByteArray native = nativePath(path);
    FileHandle guard(::open(native.constData(), O_RDWR | O_CLOEXEC));
    if (!guard.isOpen() || ::flock(guard.get(), LOCK_EX | LOCK_NB) != 0)
        return; // a packing may be running right now, or the table is gone
    const bool complete = QFileInfo::exists(packed) && !QFileInfo::exists(memoPacked) && packedCopyIsComplete(packed);
    if (complete) {
        // On the disk before it takes the name: the packing may have stopped before its sync.
        FileHandle copy(::open(nativePath(packed).constData(), O_RDONLY | O_CLOEXEC));
        if (copy.isOpen())
            syncFile(copy.get(), packed);
        if (::rename(nativePath(packed).constData(), native.constData()) != 0)
            throwIo(path, "восстановить после прерванного сжатия", errno);
    } else {
        ::unlink(nativePath(packed).constData());
    }
    ::unlink(nativePath(memoPacked).constData());
    syncFolderOf(path);
}

// Takes back an append that a crash stopped before its last write: the bytes after the end mark
// (and a count raised over a record not yet finished) are what the append had begun.
void recoverInterruptedAppend(const QString& path)
{
    FileHandle guard(::open(nativePath(path).constData(), O_RDWR | O_CLOEXEC));
    if (!guard.isOpen() || ::flock(guard.get(), LOCK_EX | LOCK_NB) != 0)
        return; // someone else holds the table: their append may be running now
    const Header h = readLayout(guard.get(), path, fileSize(guard.get(), path)).header;
    if (!appendWasInterrupted(guard.get(), path, h))
        return;
    char count[4];
    readExactly(guard.get(), path, 4, count, 4);
    if (le32(count) != h.recordCount) {
        putLe32(count, h.recordCount);
        writeAt(guard.get(), path, 4, count, 4);
    }
    const std::uint64_t end = h.headerLength + std::uint64_t(h.recordCount) * h.recordLength;
    if (::ftruncate(guard.get(), off_t(end + 1)) != 0)
        throwIo(path, "записать", errno);
}

// What an interrupted append leaves: an end mark where the next record begins and bytes after it.
bool appendWasInterrupted(int fd, const QString& path, const Header& h)
{
    const std::uint64_t end = h.headerLength + std::uint64_t(h.recordCount) * h.recordLength;
    const std::uint64_t size = fileSize(fd, path);
    char mark = 0;
    return size > end + 1 && size <= end + h.recordLength + 1 && readAt(fd, path, end, &mark, 1) == 1
        && mark == kEndOfData;
}

} // namespace dbase::detail
