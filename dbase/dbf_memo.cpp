// The memo file (.dbt) beside a table: its texts read, appended and referred to from records.
#include "dbase/dbf_bytes.h"
#include "dbase/dbf_table_impl.h"
#include "system/error.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>

namespace dbase {

using namespace detail;

namespace detail {

// The memo file beside a table: its name with the extension .dbt (in the letter case of .dbf).
QString memoPathOf(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // A suffix without letters, such as 123, equals both its upper and lower form and counts as
    // lower case; so does a mixed one such as Dbf.
    const bool upper = !suffix.isEmpty() && suffix == suffix.toUpper() && suffix != suffix.toLower();
    QString base = path;
    // Removes the dot too. Any other extension stays, so a table a.dat has the memo file
    // a.dat.dbt.
    if (suffix.compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0)
        base.chop(4);
    const QString preferred = base + (upper ? QStringLiteral(".DBT") : QStringLiteral(".dbt"));
    const QString other = base + (upper ? QStringLiteral(".dbt") : QStringLiteral(".DBT"));
    if (!QFileInfo::exists(preferred) && QFileInfo::exists(other))
        return other;
    return preferred;
}

// Returns false, with `block` untouched, when the digits are not a usable number. A 4-byte field
// holds the number in binary, other widths in digits, padded with blanks or zeros: 0000000012
// gives 12. A digit field that is all blank gives 0, the number that stands for no text.
bool memoBlockOf(const Field& f, const char* raw, std::uint32_t& block)
{
    const char* p = raw + f.offset;
    if (f.length == 4) {
        block = le32(p);
        return true;
    }
    std::uint64_t value = 0;
    const char* end = p + f.length;
    while (p < end && (*p == ' ' || *p == '\0'))
        ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\0'))
        --end;
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned>(*p - '0');
        if (d >= 10)
            return false;
        value = value * 10 + d;
        // Tested after each digit, so the 64-bit value cannot overflow: 4294967295 passes,
        // 4294967296 does not.
        if (value > std::numeric_limits<std::uint32_t>::max())
            return false;
    }
    block = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace detail

namespace {

// dBase III: the text runs to the first 0x1A.
QByteArray readToEndMark(int fd, const QString& memoPath, std::uint64_t offset)
{
    QByteArray data;
    char chunk[4096];
    std::uint64_t at = offset;
    for (;;) {
        const std::uint64_t n = readAt(fd, memoPath, at, chunk, sizeof chunk);
        // Only the `n` bytes just read are searched, as the rest of the chunk may hold older data.
        // A text of 5000 bytes adds 4096 from the first chunk and 904 from the second.
        const char* end = static_cast<const char*>(std::memchr(chunk, kEndOfData, n));
        if (end) {
            data.append(chunk, end - chunk);
            return data;
        }
        data.append(chunk, static_cast<qsizetype>(n));
        if (n < sizeof chunk)
            return data; // a text that runs to the end of the file without its end mark
        at += n;
    }
}

// dBase IV: a block header FF FF 08 00 and the length of block header and text.
QByteArray readBlockText(
    int fd, const QString& memoPath, std::uint64_t offset, std::uint64_t size, std::uint32_t block, const Field& f)
{
    char head[8];
    if (readAt(fd, memoPath, offset, head, 8) != 8 || static_cast<unsigned char>(head[0]) != 0xFF
        || static_cast<unsigned char>(head[1]) != 0xFF)
        throwDamaged(
            memoPath, QStringLiteral("блок %1 (поле %2) не начинается с заголовка блока").arg(block).arg(f.name));
    const std::uint32_t length = le32(head + 4);
    // The length counts the 8 header bytes, so 13 means 5 bytes of text and 8 an empty one. Less
    // than 8 would wrap in the subtraction below, and the test against the file size keeps a
    // damaged length from causing a huge allocation.
    if (length < 8 || offset + length > size)
        throwDamaged(memoPath,
            QStringLiteral("длина текста в блоке %1 (поле %2) выходит за конец файла").arg(block).arg(f.name));
    QByteArray data(length - 8, Qt::Uninitialized);
    readExactly(fd, memoPath, offset + 8, data.data(), data.size());
    return data;
}

} // namespace

void Table::Impl::openMemo()
{
    // Everything from an earlier call is cleared first, so a table without memo fields ends with
    // MemoLayout::None and no open memo file.
    memoFd.reset();
    memoPath.clear();
    memoLayout = MemoLayout::None;
    memoBlockSize = kMemoBlockSize;
    if (std::none_of(layout.fields.begin(), layout.fields.end(), isMemoField))
        return;
    memoPath = memoPathOf(path);
    const QByteArray native = nativePath(memoPath);
    memoFd.reset(::open(native.constData(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC));
    if (!memoFd.isOpen()) {
        if (errno == ENOENT)
            throwDamaged(path, QStringLiteral("нет мемо-файла %1").arg(displayPath(memoPath)));
        throwIo(memoPath, "открыть", errno);
    }
    const std::uint8_t version = layout.header.version;
    // Versions other than these two are read as dBase IV, with block headers and a block size
    // taken from the file.
    memoLayout = (version == 0x83 || version == 0x03) ? MemoLayout::DBase3 : MemoLayout::DBase4;
    memoSize = fileSize(memoFd.get(), memoPath);
    if (memoSize < 24)
        throwDamaged(memoPath, QStringLiteral("файл короче своего заголовка (%1 байт)").arg(memoSize));
    if (memoLayout == MemoLayout::DBase4) {
        char head[24];
        readExactly(memoFd.get(), memoPath, 0, head, sizeof head);
        const std::uint16_t blockSize = le16(head + 20);
        // Zero keeps the default set above.
        if (blockSize != 0) {
            if (blockSize < 32)
                throwDamaged(memoPath, QStringLiteral("размер блока %1 байт").arg(blockSize));
            memoBlockSize = blockSize;
        }
    }
}

QByteArray Table::Impl::readMemo(std::uint32_t block, const Field& f) const
{
    const std::uint64_t offset = std::uint64_t(block) * memoBlockSize;
    std::uint64_t size = memoSize;
    if (offset >= size)
        size = fileSize(memoFd.get(), memoPath); // another opener may have added blocks
    if (offset >= size)
        throwDamaged(path,
            QStringLiteral("поле %1 ссылается на блок %2, а мемо-файл %3 кончается раньше (%4 байт)")
                .arg(f.name)
                .arg(block)
                .arg(displayPath(memoPath))
                .arg(size));
    if (memoLayout == MemoLayout::DBase4)
        return readBlockText(memoFd.get(), memoPath, offset, size, block, f);
    return readToEndMark(memoFd.get(), memoPath, offset);
}

// An absent reference and an empty text both come out as an invalid QVariant, so the two look the
// same to the caller. Binary fields return raw bytes, the others go through the code page.
QVariant Table::Impl::decodeMemo(const Field& f, const char* raw) const
{
    std::uint32_t block = 0;
    if (!memoBlockOf(f, raw, block))
        coding().badValue(f, raw + f.offset, QStringLiteral("не номер блока мемо-файла"));
    if (block == 0)
        return {};
    const QByteArray bytes = readMemo(block, f);
    if (bytes.isEmpty())
        return {};
    if (f.type == 'B')
        return bytes;
    return codePage->decode(bytes.constData(), bytes.size());
}

// Turns a value into the bytes to store and refuses what the field cannot hold, before the memo
// file is touched. A null value gives no bytes.
QByteArray Table::Impl::memoBytes(const Field& f, const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    const Coding c = coding();
    QByteArray bytes;
    if (f.type == 'B') {
        if (value.typeId() != QMetaType::QByteArray)
            c.refuse(f, value, QStringLiteral("это не двоичные данные"));
        bytes = value.toByteArray();
    } else {
        if (!isTextType(value) && !isIntegerType(value) && !isFloatType(value))
            c.refuse(f, value, QStringLiteral("это не текст"));
        const QString text = textOfVariant(value);
        const qsizetype bad = codePage->encode(text, bytes);
        if (bad >= 0)
            c.refuse(f, value,
                QStringLiteral("знак «%1» нельзя записать в кодовой странице %2")
                    .arg(text[bad])
                    .arg(codePage->number()));
    }
    // Only the dBase III form ends at the mark, and readToEndMark would cut the text there. The
    // dBase IV form stores a length and can hold this byte.
    if (memoLayout == MemoLayout::DBase3 && bytes.contains(kEndOfData))
        c.refuse(f, value, QStringLiteral("знак 0x1A в мемо-файле dBase III означает конец текста"));
    return bytes;
}

void Table::Impl::writeMemoReference(const Field& f, std::uint32_t block, char* raw) const
{
    char* p = raw + f.offset;
    if (f.length == 4) {
        putLe32(p, block);
        return;
    }
    if (block == 0) {
        std::memset(p, ' ', static_cast<std::size_t>(f.length));
        return;
    }
    // Right-aligned with blanks in front: block 12 in a 10-byte field becomes eight blanks and 12.
    // A 32-bit number has at most 10 digits, so it fits that width.
    const QByteArray digits = QByteArray::number(block);
    std::memset(p, ' ', static_cast<std::size_t>(f.length - digits.size()));
    std::memcpy(p + f.length - digits.size(), digits.constData(), static_cast<std::size_t>(digits.size()));
}

QByteArray Table::Impl::storedMemo(const QByteArray& text) const
{
    QByteArray block;
    if (memoLayout == MemoLayout::DBase4) {
        block.resize(8);
        block[0] = char(0xFF);
        block[1] = char(0xFF);
        block[2] = 0x08;
        block[3] = 0x00;
        // Text plus the 8 header bytes, as readBlockText expects; the closing 0x1F is not counted.
        putLe32(block.data() + 4, static_cast<std::uint32_t>(text.size() + 8));
        block.append(text);
        block.append(char(0x1F)); // what readers that scan for the text's end look for
    } else {
        block = text;
        block.append(kEndOfData);
        block.append(kEndOfData);
    }
    // Rounded up to whole blocks and padded with zeros, so the next text can start on a block
    // boundary. With 512-byte blocks a dBase III text of 510 bytes takes one block with its two
    // marks, 511 takes two.
    const std::uint64_t blocks = (std::uint64_t(block.size()) + memoBlockSize - 1) / memoBlockSize;
    block.append(QByteArray(static_cast<qsizetype>(blocks * memoBlockSize) - block.size(), '\0'));
    return block;
}

std::uint32_t Table::Impl::appendMemo(const QByteArray& bytes)
{
    // The blocks go to the end first; the memo header then points past them; the record that
    // refers to them is written last, so a crash leaves at worst unused blocks.
    char head[4];
    readExactly(memoFd.get(), memoPath, 0, head, 4);
    const std::uint64_t size = fileSize(memoFd.get(), memoPath);
    // Block 0 holds the memo header and also stands for no text, so a text starts at 1 or later.
    std::uint64_t next = std::max<std::uint64_t>(le32(head), 1);
    // The header's number is not enough if blocks were written and the header was not: with
    // 512-byte blocks, a size of 1300 gives 3 even when the header says 2.
    next = std::max<std::uint64_t>(next, (size + memoBlockSize - 1) / memoBlockSize);
    const QByteArray block = storedMemo(bytes);
    const std::uint64_t blocks = std::uint64_t(block.size()) / memoBlockSize;
    if (next + blocks > std::numeric_limits<std::uint32_t>::max() || next + blocks > 9999999999ull)
        throw rulmo::FileError(QStringLiteral("Мемо-файл %1 переполнен.").arg(displayPath(memoPath)));
    write(true, next * memoBlockSize, block.constData(), static_cast<std::uint64_t>(block.size()));
    putLe32(head, static_cast<std::uint32_t>(next + blocks));
    write(true, 0, head, 4);
    // Lets readMemo find the new text without asking for the file size again.
    memoSize = std::max(memoSize, (next + blocks) * memoBlockSize);
    return static_cast<std::uint32_t>(next);
}

// `record` is changed in memory only, and must be written after this returns. If an append throws,
// its reference is not yet set, and texts appended before it stay as unused blocks.
void Table::Impl::storeMemos(const std::vector<PendingMemo>& memos, QByteArray& record)
{
    for (const PendingMemo& memo : memos) {
        const Field& f = layout.fields[static_cast<std::size_t>(memo.field)];
        writeMemoReference(f, appendMemo(memo.bytes), record.data());
    }
}

} // namespace dbase
