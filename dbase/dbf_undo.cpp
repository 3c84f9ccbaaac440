// The undo log of a table's writes: each write's old bytes kept, so an operation or a group of
// them can be put back byte for byte.
#include "dbase/dbf_table_impl.h"
#include "system/error.h"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace dbase {

using namespace detail;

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

void Table::Impl::stopLoggingUnlessKept()
{
    if (kept)
        return;
    images.clear();
    logging = false;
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
