#include "dbase/dbf_table.h"

#include "dbase/code_pages.h"
#include "dbase/dbf_io.h"
#include "dbase/dbf_values.h"
#include "system/error.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbase {

using namespace detail;

namespace {

constexpr char kEndOfData = 0x1A;
constexpr char kHeaderEnd = 0x0D;
constexpr std::uint32_t kMemoBlockSize = 512;
// Suffix of the files that packing writes beside a table before renaming them over it.
const QString kPackingSuffix = QStringLiteral(".packing");

std::uint16_t le16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t le32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

std::uint32_t be32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
}

std::uint64_t le64(const char* p)
{
    return std::uint64_t(le32(p)) | (std::uint64_t(le32(p + 4)) << 32);
}

std::uint64_t be64(const char* p)
{
    return (std::uint64_t(be32(p)) << 32) | std::uint64_t(be32(p + 4));
}

void putLe16(char* p, std::uint16_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}

void putLe32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putBe32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

void putLe64(char* p, std::uint64_t v)
{
    putLe32(p, static_cast<std::uint32_t>(v));
    putLe32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

void putBe64(char* p, std::uint64_t v)
{
    putBe32(p, static_cast<std::uint32_t>(v >> 32));
    putBe32(p + 4, static_cast<std::uint32_t>(v));
}

bool isDBase7(std::uint8_t version)
{
    return (version & 0x07) == 0x04;
}

bool isMemoField(const Field& f)
{
    return f.type == 'M' || (f.type == 'B' && f.length == 10);
}

bool isKnownType(char type)
{
    return std::strchr("CNFDLMIBO+T", type) != nullptr && type != '\0';
}

// Width that a field of a fixed-width type must have (0: any width).
bool widthFits(char type, int length)
{
    switch (type) {
    case 'D':
        return length == 8;
    case 'L':
        return length == 1;
    case 'I':
    case '+':
        return length == 4;
    case 'O':
    case 'T':
        return length == 8;
    case 'B':
        return length == 8 || length == 10;
    case 'M':
        return length == 10 || length == 4;
    default:
        return true;
    }
}

void putDate(char* p, const QDate& date)
{
    p[0] = static_cast<char>(std::clamp(date.year() - 1900, 0, 255));
    p[1] = static_cast<char>(date.month());
    p[2] = static_cast<char>(date.day());
}

QString typeText(char type)
{
    const auto byte = static_cast<unsigned char>(type);
    if (byte >= 0x21 && byte < 0x7F)
        return QString(QLatin1Char(type));
    return QStringLiteral("0x%1").arg(byte, 2, 16, QLatin1Char('0'));
}

// An append writes the first byte of its record last: until then that byte still holds the end
// mark, so readers that stop at the end mark never see the record. A counted last record that
// starts with the end mark was never finished and is not one of the table's records.
std::uint32_t finishedRecords(
    int fd, const QString& path, std::uint16_t headerLength, std::uint16_t recordLength, std::uint32_t count)
{
    if (count == 0)
        return 0;
    char flag = 0;
    readExactly(fd, path, headerLength + std::uint64_t(count - 1) * recordLength, &flag, 1);
    return flag == kEndOfData ? count - 1 : count;
}

struct Layout
{
    Header header;
    std::vector<Field> fields;
    QByteArray headerBytes;
    bool dBase7 = false;
};

// Reads and checks the header and the field descriptors; every fault is a damage error.
Layout readLayout(int fd, const QString& path, std::uint64_t size)
{
    Layout layout;
    if (size < 32)
        throwDamaged(path, QStringLiteral("заголовок короче 32 байт (в файле %1 байт)").arg(size));
    char fixed[32];
    readExactly(fd, path, 0, fixed, 32);
    Header& h = layout.header;
    h.version = static_cast<std::uint8_t>(fixed[0]);
    h.lastUpdate = QDate(1900 + static_cast<unsigned char>(fixed[1]), static_cast<unsigned char>(fixed[2]),
        static_cast<unsigned char>(fixed[3]));
    h.recordCount = le32(fixed + 4);
    h.headerLength = le16(fixed + 8);
    h.recordLength = le16(fixed + 10);
    h.languageDriver = static_cast<std::uint8_t>(fixed[29]);
    layout.dBase7 = isDBase7(h.version);
    const int first = layout.dBase7 ? 68 : 32;
    const int descriptorSize = layout.dBase7 ? 48 : 32;
    if (h.headerLength < first + 1)
        throwDamaged(path,
            QStringLiteral("длина заголовка %1 байт меньше наименьшей возможной (%2)")
                .arg(h.headerLength)
                .arg(first + 1));
    if (h.headerLength > size)
        throwDamaged(path,
            QStringLiteral("заголовок длиной %1 байт не помещается в файле длиной %2 байт")
                .arg(h.headerLength)
                .arg(size));
    if (h.recordLength == 0)
        throwDamaged(path, QStringLiteral("длина записи равна 0"));
    layout.headerBytes.resize(h.headerLength);
    readExactly(fd, path, 0, layout.headerBytes.data(), h.headerLength);
    const char* bytes = layout.headerBytes.constData();

    int offset = 1;
    int pos = first;
    while (pos < h.headerLength && bytes[pos] != kHeaderEnd) {
        const int number = static_cast<int>(layout.fields.size()) + 1;
        if (pos + descriptorSize > h.headerLength)
            throwDamaged(path, QStringLiteral("описание поля №%1 обрезано концом заголовка").arg(number));
        const char* d = bytes + pos;
        const int nameSize = layout.dBase7 ? 32 : 11;
        int nameLength = 0;
        while (nameLength < nameSize && d[nameLength] != '\0')
            ++nameLength;
        Field field;
        field.name = QString::fromLatin1(d, nameLength).trimmed();
        field.type = d[nameSize];
        field.length = static_cast<unsigned char>(d[layout.dBase7 ? 33 : 16]);
        field.decimals = static_cast<unsigned char>(d[layout.dBase7 ? 34 : 17]);
        field.offset = offset;
        bool printable = !field.name.isEmpty();
        for (QChar c : field.name)
            printable = printable && c.unicode() > 0x20 && c.unicode() < 0x7F;
        if (!printable)
            throwDamaged(path, QStringLiteral("описание поля №%1 повреждено: неверное имя поля").arg(number));
        if (!isKnownType(field.type)) {
            const auto byte = static_cast<unsigned char>(field.type);
            if (byte > 0x20 && byte < 0x7F)
                throw rulmo::FileError(
                    QStringLiteral("Файл %1 не читается: поле %2 имеет тип %3, которого программа не знает.")
                        .arg(displayPath(path), field.name, typeText(field.type)));
            throwDamaged(path,
                QStringLiteral("описание поля %1 повреждено: неверный тип %2").arg(field.name, typeText(field.type)));
        }
        if (field.length == 0 || !widthFits(field.type, field.length))
            throwDamaged(path,
                QStringLiteral("описание поля %1 повреждено: ширина %2 для поля типа %3")
                    .arg(field.name)
                    .arg(field.length)
                    .arg(typeText(field.type)));
        if ((field.type == 'N' || field.type == 'F') && field.decimals > 0 && field.decimals >= field.length)
            throwDamaged(path,
                QStringLiteral("описание поля %1 повреждено: %2 знаков после запятой при ширине %3")
                    .arg(field.name)
                    .arg(field.decimals)
                    .arg(field.length));
        if (offset + field.length > h.recordLength)
            throwDamaged(path,
                QStringLiteral("поле %1 выходит за пределы записи длиной %2 байт").arg(field.name).arg(h.recordLength));
        offset += field.length;
        layout.fields.push_back(field);
        pos += descriptorSize;
    }
    if (layout.fields.empty())
        throwDamaged(path, QStringLiteral("в заголовке нет ни одного описания поля"));
    if (offset != h.recordLength)
        throwDamaged(path,
            QStringLiteral("длина записи %1 байт не равна сумме ширин полей плюс 1 (%2)")
                .arg(h.recordLength)
                .arg(offset));
    const std::uint64_t room = (size - h.headerLength) / h.recordLength;
    if (h.recordCount > room)
        throwDamaged(path,
            QStringLiteral("в заголовке указано записей: %1, а в файле длиной %2 байт их помещается %3")
                .arg(h.recordCount)
                .arg(size)
                .arg(room));
    h.recordCount = finishedRecords(fd, path, h.headerLength, h.recordLength, h.recordCount);
    return layout;
}

// The memo file beside a table: its name with the extension .dbt (in the letter case of .dbf).
QString memoPathOf(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const bool upper = !suffix.isEmpty() && suffix == suffix.toUpper() && suffix != suffix.toLower();
    QString base = path;
    if (suffix.compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0)
        base.chop(4);
    const QString preferred = base + (upper ? QStringLiteral(".DBT") : QStringLiteral(".dbt"));
    const QString other = base + (upper ? QStringLiteral(".dbt") : QStringLiteral(".DBT"));
    if (!QFileInfo::exists(preferred) && QFileInfo::exists(other))
        return other;
    return preferred;
}

bool sameFile(int fd, const QByteArray& native)
{
    struct stat opened;
    struct stat named;
    if (::fstat(fd, &opened) != 0 || ::stat(native.constData(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

[[noreturn]] void throwInUse(const QString& path)
{
    throw rulmo::FileError(
        QStringLiteral("Файл %1 занят: его держит открытым другая программа.").arg(displayPath(path)));
}

// Opens the file and takes the lock of the mode; the lock is checked to be on the file the name
// names now (packing renames a new file over the old one).
FileHandle openLocked(const QString& path, OpenMode mode, bool& readOnly)
{
    const QByteArray native = nativePath(path);
    for (int attempt = 0; attempt < 8; ++attempt) {
        readOnly = false;
        FileHandle fd(::open(native.constData(), O_RDWR | O_CLOEXEC));
        if (!fd.isOpen() && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            fd.reset(::open(native.constData(), O_RDONLY | O_CLOEXEC));
            readOnly = true;
        }
        if (!fd.isOpen()) {
            if (errno == ENOENT)
                throw rulmo::FileError(QStringLiteral("Файл %1 не найден.").arg(displayPath(path)));
            throwIo(path, "открыть", errno);
        }
        const int operation = (mode == OpenMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        while (::flock(fd.get(), operation) != 0) {
            if (errno == EINTR)
                continue;
            if (errno == EWOULDBLOCK)
                throwInUse(path);
            throwIo(path, "заблокировать", errno);
        }
        if (sameFile(fd.get(), native))
            return fd;
    }
    throwInUse(path);
}

QString valueText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(Qt::ISODate);
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(Qt::ISODate);
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return value.toString();
}

bool isIntegerType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatType(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

bool isTextType(const QVariant& v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

QString textOfVariant(const QVariant& v)
{
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}

// A memo reference: ten digits (dBase III and IV) or a 4-byte number.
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
        if (value > std::numeric_limits<std::uint32_t>::max())
            return false;
    }
    block = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace

struct Table::Impl
{
    QString path;
    QString memoPath;
    OpenMode mode = OpenMode::Shared;
    bool readOnly = false;
    FileHandle fd;
    FileHandle memoFd;
    Layout layout;
    MemoLayout memoLayout = MemoLayout::None;
    std::uint32_t memoBlockSize = kMemoBlockSize;
    std::uint64_t memoSize = 0;
    const CodePage* codePage = nullptr;

    const Header& header() const { return layout.header; }
    const Field& field(int index) const;

    void load();
    void openMemo();
    void checkWritable() const;
    void checkRecord(std::uint32_t record);
    std::uint32_t countOnDisk() const;
    void touch();

    [[noreturn]] void badValue(const Field& f, const char* p, const QString& what) const;
    QByteArray readMemo(std::uint32_t block, const Field& f) const;
    QVariant decodeField(const Field& f, const char* raw) const;

    // Writing: values become record bytes first, so a refused value leaves the files untouched.
    struct PendingMemo
    {
        int field;
        QByteArray bytes;
    };
    QByteArray buildRecord(const std::vector<QVariant>& values, const char* old, std::vector<PendingMemo>& memos) const;
    void encodeField(const Field& f, const QVariant& value, char* raw) const;
    QByteArray memoBytes(const Field& f, const QVariant& value) const;
    void writeMemoReference(const Field& f, std::uint32_t block, char* raw) const;
    // A text as the memo file holds it: block header or end marks, padded to whole blocks.
    QByteArray storedMemo(const QByteArray& text) const;
    std::uint32_t appendMemo(const QByteArray& bytes);
    void compactMemo();
    void storeMemos(const std::vector<PendingMemo>& memos, QByteArray& record);
    [[noreturn]] void refuse(const Field& f, const QVariant& value, const QString& reason) const;

    // Undo: every write keeps the bytes it covers (within the files' sizes when its operation
    // began), so a failed operation, or a caller's group of operations, can be put back byte for
    // byte: the bytes written back in reverse order, the files cut back to their sizes.
    struct Image
    {
        bool memo = false;
        std::uint64_t offset = 0;
        QByteArray bytes;
    };
    struct Mark
    {
        std::size_t images = 0;
        std::uint64_t tableSize = 0;
        std::uint64_t memoFileSize = 0;
        Header header;
        std::uint64_t memoSize = 0;
    };
    std::vector<Image> images;
    std::optional<Mark> kept; // set by beginChanges
    bool logging = false;
    std::uint64_t clipTable = 0;
    std::uint64_t clipMemo = 0;

    Mark startLogging();
    void write(bool memo, std::uint64_t offset, const char* data, std::uint64_t size);
    void rollbackTo(const Mark& mark) noexcept;
    void stopLoggingUnlessKept();

    // One write operation: undone on the way out unless finished.
    class Operation
    {
    public:
        explicit Operation(Impl& impl)
            : d(impl)
            , mark(impl.startLogging())
        {
        }
        ~Operation()
        {
            if (!finished)
                d.rollbackTo(mark);
            d.stopLoggingUnlessKept();
        }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
        void finish() { finished = true; }

    private:
        Impl& d;
        Mark mark;
        bool finished = false;
    };
};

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

const Field& Table::Impl::field(int index) const
{
    if (index < 0 || index >= static_cast<int>(layout.fields.size()))
        throw rulmo::ConversionError(QStringLiteral("В файле %1 нет поля №%2.").arg(displayPath(path)).arg(index + 1));
    return layout.fields[static_cast<std::size_t>(index)];
}

void Table::Impl::load()
{
    layout = readLayout(fd.get(), path, fileSize(fd.get(), path));
    codePage = &CodePage::get(codePageOfLanguageDriver(layout.header.languageDriver));
    openMemo();
}

void Table::Impl::openMemo()
{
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
    memoLayout = (version == 0x83 || version == 0x03) ? MemoLayout::DBase3 : MemoLayout::DBase4;
    memoSize = fileSize(memoFd.get(), memoPath);
    if (memoSize < 24)
        throwDamaged(memoPath, QStringLiteral("файл короче своего заголовка (%1 байт)").arg(memoSize));
    if (memoLayout == MemoLayout::DBase4) {
        char head[24];
        readExactly(memoFd.get(), memoPath, 0, head, sizeof head);
        const std::uint16_t blockSize = le16(head + 20);
        if (blockSize != 0) {
            if (blockSize < 32)
                throwDamaged(memoPath, QStringLiteral("размер блока %1 байт").arg(blockSize));
            memoBlockSize = blockSize;
        }
    }
}

void Table::Impl::checkWritable() const
{
    if (readOnly)
        throw rulmo::FileError(
            QStringLiteral("Файл %1 открыт только для чтения: запись в него запрещена.").arg(displayPath(path)));
}

std::uint32_t Table::Impl::countOnDisk() const
{
    char count[4];
    readExactly(fd.get(), path, 4, count, 4);
    return finishedRecords(fd.get(), path, layout.header.headerLength, layout.header.recordLength, le32(count));
}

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

void Table::Impl::badValue(const Field& f, const char* p, const QString& what) const
{
    const QString text = codePage->decode(p, f.length).trimmed();
    throwDamaged(path, QStringLiteral("в поле %1 записано «%2», это %3").arg(f.name, text, what));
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
    if (memoLayout == MemoLayout::DBase4) {
        char head[8];
        if (readAt(memoFd.get(), memoPath, offset, head, 8) != 8 || static_cast<unsigned char>(head[0]) != 0xFF
            || static_cast<unsigned char>(head[1]) != 0xFF)
            throwDamaged(
                memoPath, QStringLiteral("блок %1 (поле %2) не начинается с заголовка блока").arg(block).arg(f.name));
        const std::uint32_t length = le32(head + 4);
        if (length < 8 || offset + length > size)
            throwDamaged(memoPath,
                QStringLiteral("длина текста в блоке %1 (поле %2) выходит за конец файла").arg(block).arg(f.name));
        QByteArray data(length - 8, Qt::Uninitialized);
        readExactly(memoFd.get(), memoPath, offset + 8, data.data(), data.size());
        return data;
    }
    // dBase III: the text runs to the first 0x1A.
    QByteArray data;
    char chunk[4096];
    std::uint64_t at = offset;
    for (;;) {
        const std::uint64_t n = readAt(memoFd.get(), memoPath, at, chunk, sizeof chunk);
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

QVariant Table::Impl::decodeField(const Field& f, const char* raw) const
{
    const char* p = raw + f.offset;
    const char* end = p + f.length;
    switch (f.type) {
    case 'C': {
        while (end > p && (end[-1] == ' ' || end[-1] == '\0'))
            --end;
        if (end == p)
            return {};
        return codePage->decode(p, end - p);
    }
    case 'N':
    case 'F': {
        if (f.type == 'N' && f.decimals == 0) {
            std::int64_t integer = 0;
            switch (parseInteger(p, end, integer)) {
            case Parsed::Blank:
                return {};
            case Parsed::Ok:
                return QVariant::fromValue<qlonglong>(integer);
            case Parsed::Bad:
                break; // a fraction or a huge number: read it as a double below
            }
        }
        double number = 0;
        switch (parseNumber(p, end, number)) {
        case Parsed::Blank:
            return {};
        case Parsed::Ok:
            return number;
        case Parsed::Bad:
            badValue(f, p, QStringLiteral("не число"));
        }
        return {};
    }
    case 'D': {
        QDate date;
        switch (parseDate(p, date)) {
        case Parsed::Blank:
            return {};
        case Parsed::Ok:
            return date;
        case Parsed::Bad:
            badValue(f, p, QStringLiteral("не дата"));
        }
        return {};
    }
    case 'L': {
        bool value = false;
        switch (parseLogical(*p, value)) {
        case Parsed::Blank:
            return {};
        case Parsed::Ok:
            return value;
        case Parsed::Bad:
            badValue(f, p, QStringLiteral("не логическое значение"));
        }
        return {};
    }
    case 'M':
    case 'B': {
        if (f.type == 'B' && f.length == 8)
            return std::bit_cast<double>(le64(p));
        std::uint32_t block = 0;
        if (!memoBlockOf(f, raw, block))
            badValue(f, p, QStringLiteral("не номер блока мемо-файла"));
        if (block == 0)
            return {};
        const QByteArray bytes = readMemo(block, f);
        if (bytes.isEmpty())
            return {};
        if (f.type == 'B')
            return bytes;
        return codePage->decode(bytes.constData(), bytes.size());
    }
    case 'I':
    case '+': {
        if (layout.dBase7) {
            const std::uint32_t bits = be32(p);
            if (bits == 0)
                return {};
            return QVariant::fromValue<qlonglong>(static_cast<std::int32_t>(bits ^ 0x80000000u));
        }
        return QVariant::fromValue<qlonglong>(static_cast<std::int32_t>(le32(p)));
    }
    case 'O': {
        std::uint64_t bits = be64(p);
        if (bits == 0)
            return {};
        // dBase 7 keeps doubles sortable as bytes: the sign bit flipped for positives, all bits
        // inverted for negatives.
        bits = (bits & 0x8000000000000000ull) ? (bits ^ 0x8000000000000000ull) : ~bits;
        return std::bit_cast<double>(bits);
    }
    case 'T': {
        const std::uint32_t day = le32(p);
        const std::uint32_t msecs = le32(p + 4);
        if (day == 0 || day == 0x20202020u)
            return {};
        const QDate date = QDate::fromJulianDay(day);
        if (!date.isValid() || msecs >= 86400000u)
            badValue(f, p, QStringLiteral("не дата и время"));
        return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)), QTimeZone::utc());
    }
    default:
        return {};
    }
}

void Table::Impl::refuse(const Field& f, const QVariant& value, const QString& reason) const
{
    throwConversion(path, f.name, valueText(value), reason);
}

void Table::Impl::encodeField(const Field& f, const QVariant& value, char* raw) const
{
    char* p = raw + f.offset;
    const bool null = !value.isValid() || value.isNull();
    switch (f.type) {
    case 'C': {
        if (null) {
            std::memset(p, ' ', static_cast<std::size_t>(f.length));
            return;
        }
        if (!isTextType(value) && !isIntegerType(value) && !isFloatType(value))
            refuse(f, value, QStringLiteral("это не текст"));
        QString text = textOfVariant(value);
        qsizetype size = text.size();
        while (size > 0 && text[size - 1] == QLatin1Char(' '))
            --size;
        QByteArray bytes;
        const qsizetype bad = codePage->encode(QStringView(text).left(size), bytes);
        if (bad >= 0)
            refuse(f, value,
                QStringLiteral("знак «%1» нельзя записать в кодовой странице %2")
                    .arg(text[bad])
                    .arg(codePage->number()));
        if (bytes.size() > f.length)
            refuse(f, value,
                QStringLiteral("текст из %1 знаков длиннее поля (%2 знаков)").arg(bytes.size()).arg(f.length));
        std::memcpy(p, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        std::memset(p + bytes.size(), ' ', static_cast<std::size_t>(f.length - bytes.size()));
        return;
    }
    case 'N':
    case 'F': {
        Decimal number;
        if (null) {
            std::memset(p, ' ', static_cast<std::size_t>(f.length));
            return;
        }
        if (isIntegerType(value) && value.typeId() != QMetaType::ULongLong && value.typeId() != QMetaType::ULong) {
            number = decimalOfInteger(value.toLongLong());
        } else if (isFloatType(value)) {
            const double d = value.toDouble();
            if (!std::isfinite(d))
                refuse(f, value, QStringLiteral("это не число"));
            number = decimalOfDouble(d);
        } else if (isTextType(value) || isIntegerType(value)) {
            const QByteArray text = textOfVariant(value).trimmed().toUtf8();
            if (text.isEmpty()) {
                std::memset(p, ' ', static_cast<std::size_t>(f.length));
                return;
            }
            if (!parseDecimal(text, number))
                refuse(f, value, QStringLiteral("это не число"));
        } else {
            refuse(f, value, QStringLiteral("это не число"));
        }
        switch (formatNumber(number, f.length, f.decimals, p)) {
        case NumberFit::Ok:
            return;
        case NumberFit::TooManyDecimals:
            refuse(f, value,
                f.decimals == 0 ? QStringLiteral("поле хранит только целые числа")
                                : QStringLiteral("поле хранит не больше %1 знаков после запятой").arg(f.decimals));
        case NumberFit::TooWide:
            refuse(f, value,
                QStringLiteral("в поле шириной %1 (с %2 знаками после запятой) столько цифр не помещается")
                    .arg(f.length)
                    .arg(f.decimals));
        }
        return;
    }
    case 'D': {
        QDate date;
        if (!null) {
            if (value.typeId() == QMetaType::QDate) {
                date = value.toDate();
            } else if (value.typeId() == QMetaType::QDateTime) {
                date = value.toDateTime().date();
            } else if (isTextType(value)) {
                const QString text = textOfVariant(value).trimmed();
                if (!text.isEmpty()) {
                    for (const char* format : {"yyyyMMdd", "yyyy-MM-dd", "dd.MM.yyyy"}) {
                        date = QDate::fromString(text, QLatin1String(format));
                        if (date.isValid())
                            break;
                    }
                    if (!date.isValid())
                        refuse(f, value, QStringLiteral("это не дата"));
                }
            } else {
                refuse(f, value, QStringLiteral("это не дата"));
            }
        }
        if (!date.isValid()) {
            std::memset(p, ' ', 8);
            return;
        }
        if (date.year() < 1 || date.year() > 9999)
            refuse(f, value, QStringLiteral("год вне 1–9999"));
        const QByteArray text = QStringLiteral("%1%2%3")
                                    .arg(date.year(), 4, 10, QLatin1Char('0'))
                                    .arg(date.month(), 2, 10, QLatin1Char('0'))
                                    .arg(date.day(), 2, 10, QLatin1Char('0'))
                                    .toLatin1();
        std::memcpy(p, text.constData(), 8);
        return;
    }
    case 'L': {
        if (null) {
            *p = ' ';
            return;
        }
        if (value.typeId() == QMetaType::Bool) {
            *p = value.toBool() ? 'T' : 'F';
            return;
        }
        if (isIntegerType(value)) {
            const qlonglong n = value.toLongLong();
            if (n != 0 && n != 1)
                refuse(f, value, QStringLiteral("это не логическое значение"));
            *p = n ? 'T' : 'F';
            return;
        }
        if (isTextType(value)) {
            const QString text = textOfVariant(value).trimmed().toLower();
            if (text.isEmpty() || text == QLatin1String("?")) {
                *p = ' ';
                return;
            }
            for (const char* yes : {"t", "true", "y", "yes", "1"})
                if (text == QLatin1String(yes)) {
                    *p = 'T';
                    return;
                }
            for (const char* no : {"f", "false", "n", "no", "0"})
                if (text == QLatin1String(no)) {
                    *p = 'F';
                    return;
                }
        }
        refuse(f, value, QStringLiteral("это не логическое значение"));
    }
    case 'I':
    case '+': {
        if (null) {
            std::memset(p, 0, 4);
            if (!layout.dBase7)
                refuse(f, value, QStringLiteral("поле этого типа не бывает пустым"));
            return;
        }
        bool ok = false;
        qlonglong n = 0;
        if (isIntegerType(value) || isTextType(value)) {
            n = value.toLongLong(&ok);
        } else if (isFloatType(value)) {
            const double d = value.toDouble();
            ok = std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e10;
            n = ok ? static_cast<qlonglong>(d) : 0;
        }
        if (!ok)
            refuse(f, value, QStringLiteral("это не целое число"));
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
            refuse(f, value, QStringLiteral("число не помещается в 4 байта"));
        const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(n));
        if (layout.dBase7)
            putBe32(p, bits ^ 0x80000000u);
        else
            putLe32(p, bits);
        return;
    }
    case 'B':
    case 'O': {
        if (null) {
            if (f.type == 'B')
                refuse(f, value, QStringLiteral("поле этого типа не бывает пустым"));
            std::memset(p, 0, 8);
            return;
        }
        bool ok = false;
        const double d = isTextType(value) || isIntegerType(value) || isFloatType(value) ? value.toDouble(&ok) : 0.0;
        if (!ok || !std::isfinite(d))
            refuse(f, value, QStringLiteral("это не число"));
        std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
        if (f.type == 'B') {
            putLe64(p, bits);
        } else {
            bits = (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
            putBe64(p, bits);
        }
        return;
    }
    case 'T': {
        if (null) {
            std::memset(p, 0, 8);
            return;
        }
        QDateTime moment;
        if (value.typeId() == QMetaType::QDateTime)
            moment = value.toDateTime();
        else if (value.typeId() == QMetaType::QDate)
            moment = QDateTime(value.toDate(), QTime(0, 0), QTimeZone::utc());
        else if (isTextType(value))
            moment = QDateTime::fromString(textOfVariant(value).trimmed(), Qt::ISODateWithMs);
        if (!moment.isValid())
            refuse(f, value, QStringLiteral("это не дата и время"));
        putLe32(p, static_cast<std::uint32_t>(moment.date().toJulianDay()));
        putLe32(p + 4, static_cast<std::uint32_t>(moment.time().msecsSinceStartOfDay()));
        return;
    }
    default:
        refuse(f, value, QStringLiteral("поле типа %1 не записывается").arg(typeText(f.type)));
    }
}

QByteArray Table::Impl::memoBytes(const Field& f, const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    QByteArray bytes;
    if (f.type == 'B') {
        if (value.typeId() != QMetaType::QByteArray)
            refuse(f, value, QStringLiteral("это не двоичные данные"));
        bytes = value.toByteArray();
    } else {
        if (!isTextType(value) && !isIntegerType(value) && !isFloatType(value))
            refuse(f, value, QStringLiteral("это не текст"));
        const QString text = textOfVariant(value);
        const qsizetype bad = codePage->encode(text, bytes);
        if (bad >= 0)
            refuse(f, value,
                QStringLiteral("знак «%1» нельзя записать в кодовой странице %2")
                    .arg(text[bad])
                    .arg(codePage->number()));
    }
    if (memoLayout == MemoLayout::DBase3 && bytes.contains(kEndOfData))
        refuse(f, value, QStringLiteral("знак 0x1A в мемо-файле dBase III означает конец текста"));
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
        putLe32(block.data() + 4, static_cast<std::uint32_t>(text.size() + 8));
        block.append(text);
        block.append(char(0x1F)); // what readers that scan for the text's end look for
    } else {
        block = text;
        block.append(kEndOfData);
        block.append(kEndOfData);
    }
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
    std::uint64_t next = std::max<std::uint64_t>(le32(head), 1);
    next = std::max<std::uint64_t>(next, (size + memoBlockSize - 1) / memoBlockSize);
    const QByteArray block = storedMemo(bytes);
    const std::uint64_t blocks = std::uint64_t(block.size()) / memoBlockSize;
    if (next + blocks > std::numeric_limits<std::uint32_t>::max() || next + blocks > 9999999999ull)
        throw rulmo::FileError(QStringLiteral("Мемо-файл %1 переполнен.").arg(displayPath(memoPath)));
    write(true, next * memoBlockSize, block.constData(), static_cast<std::uint64_t>(block.size()));
    putLe32(head, static_cast<std::uint32_t>(next + blocks));
    write(true, 0, head, 4);
    memoSize = std::max(memoSize, (next + blocks) * memoBlockSize);
    return static_cast<std::uint32_t>(next);
}

QByteArray Table::Impl::buildRecord(
    const std::vector<QVariant>& values, const char* old, std::vector<PendingMemo>& memos) const
{
    const auto& fields = layout.fields;
    if (values.size() != fields.size())
        throw rulmo::ConversionError(QStringLiteral("В запись файла %1 передано значений: %2, а полей в нём %3.")
                                         .arg(displayPath(path))
                                         .arg(values.size())
                                         .arg(fields.size()));
    QByteArray record(layout.header.recordLength, ' ');
    record[0] = old ? old[0] : ' ';
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        if (!isMemoField(f)) {
            encodeField(f, values[i], record.data());
            continue;
        }
        const QByteArray bytes = memoBytes(f, values[i]);
        if (bytes.isEmpty()) {
            writeMemoReference(f, 0, record.data());
            continue;
        }
        std::uint32_t oldBlock = 0;
        if (old && memoBlockOf(f, old, oldBlock) && oldBlock != 0 && readMemo(oldBlock, f) == bytes) {
            std::memcpy(record.data() + f.offset, old + f.offset, static_cast<std::size_t>(f.length));
            continue; // unchanged text keeps its blocks
        }
        memos.push_back({static_cast<int>(i), bytes});
    }
    return record;
}

void Table::Impl::storeMemos(const std::vector<PendingMemo>& memos, QByteArray& record)
{
    for (const PendingMemo& memo : memos) {
        const Field& f = layout.fields[static_cast<std::size_t>(memo.field)];
        writeMemoReference(f, appendMemo(memo.bytes), record.data());
    }
}

// Finishes or undoes a packing that a crash interrupted. Packing writes "<table>.packing" in
// full, its count last, and renames it over the table; the memo file is only compacted after
// that, in place. A whole new file is as good as the old one (the memo references are the same),
// so it takes the old one's place; a partial one goes. A memo file's ".packing" is what an
// earlier way of packing left before renaming anything: the old files are still whole then.
static void recoverInterruptedPack(const QString& path)
{
    const QString packed = path + kPackingSuffix;
    const QString memoPacked = memoPathOf(path) + kPackingSuffix;
    const QByteArray native = nativePath(path);
    FileHandle guard(::open(native.constData(), O_RDWR | O_CLOEXEC));
    if (!guard.isOpen() || ::flock(guard.get(), LOCK_EX | LOCK_NB) != 0)
        return; // a packing may be running right now, or the table is gone
    bool complete = false;
    if (QFileInfo::exists(packed) && !QFileInfo::exists(memoPacked)) {
        FileHandle candidate(::open(nativePath(packed).constData(), O_RDONLY | O_CLOEXEC));
        if (candidate.isOpen()) {
            try {
                const std::uint64_t size = fileSize(candidate.get(), packed);
                const Header h = readLayout(candidate.get(), packed, size).header;
                char count[4];
                char last = 0;
                readExactly(candidate.get(), packed, 4, count, 4);
                complete = le32(count) == h.recordCount
                    && size == h.headerLength + std::uint64_t(h.recordCount) * h.recordLength + 1
                    && readAt(candidate.get(), packed, size - 1, &last, 1) == 1 && last == kEndOfData;
            } catch (const rulmo::Error&) {
                complete = false;
            }
        }
    }
    if (complete) {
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
static void recoverInterruptedAppend(const QString& path)
{
    FileHandle guard(::open(nativePath(path).constData(), O_RDWR | O_CLOEXEC));
    if (!guard.isOpen() || ::flock(guard.get(), LOCK_EX | LOCK_NB) != 0)
        return; // someone else holds the table: their append may be running now
    const Layout layout = readLayout(guard.get(), path, fileSize(guard.get(), path));
    const Header& h = layout.header;
    const std::uint64_t end = h.headerLength + std::uint64_t(h.recordCount) * h.recordLength;
    const std::uint64_t size = fileSize(guard.get(), path);
    char mark = 0;
    if (size <= end + 1 || size > end + h.recordLength + 1 || readAt(guard.get(), path, end, &mark, 1) != 1
        || mark != kEndOfData)
        return;
    char count[4];
    readExactly(guard.get(), path, 4, count, 4);
    if (le32(count) != h.recordCount) {
        putLe32(count, h.recordCount);
        writeAt(guard.get(), path, 4, count, 4);
    }
    if (::ftruncate(guard.get(), off_t(end + 1)) != 0)
        throwIo(path, "записать", errno);
}

// What an interrupted append leaves: an end mark where the next record begins and bytes after it.
static bool appendWasInterrupted(int fd, const QString& path, const Header& h)
{
    const std::uint64_t end = h.headerLength + std::uint64_t(h.recordCount) * h.recordLength;
    const std::uint64_t size = fileSize(fd, path);
    char mark = 0;
    return size > end + 1 && size <= end + h.recordLength + 1 && readAt(fd, path, end, &mark, 1) == 1
        && mark == kEndOfData;
}

Table::Table()
    : d(std::make_unique<Impl>())
{
}

Table::~Table() = default;

std::unique_ptr<Table> Table::open(const QString& path, OpenMode mode)
{
    if (QFileInfo::exists(path + kPackingSuffix) || QFileInfo::exists(memoPathOf(path) + kPackingSuffix))
        recoverInterruptedPack(path);
    std::unique_ptr<Table> table(new Table());
    Impl& d = *table->d;
    d.path = path;
    d.mode = mode;
    d.fd = openLocked(path, mode, d.readOnly);
    d.load();
    if (!d.readOnly && appendWasInterrupted(d.fd.get(), path, d.layout.header)) {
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
    if (std::uint64_t(first) + count > h.recordCount)
        throw rulmo::FileError(QStringLiteral("В файле %1 нет записей №%2–%3 (записей: %4).")
                                   .arg(displayPath(d->path))
                                   .arg(std::uint64_t(first) + 1)
                                   .arg(std::uint64_t(first) + count)
                                   .arg(h.recordCount));
    readExactly(d->fd.get(), d->path, h.headerLength + std::uint64_t(first) * h.recordLength, out,
        std::uint64_t(count) * h.recordLength);
}

QVariant Table::decode(int field, const char* rawRecord) const
{
    return d->decodeField(d->field(field), rawRecord);
}

std::optional<double> Table::decodeNumber(int field, const char* rawRecord) const
{
    const Field& f = d->field(field);
    const char* p = rawRecord + f.offset;
    switch (f.type) {
    case 'N':
    case 'F': {
        double value = 0;
        switch (parseNumber(p, p + f.length, value)) {
        case Parsed::Blank:
            return std::nullopt;
        case Parsed::Ok:
            return value;
        case Parsed::Bad:
            d->badValue(f, p, QStringLiteral("не число"));
        }
        return std::nullopt;
    }
    case 'I':
    case '+':
    case 'O':
    case 'B': {
        if (f.type == 'B' && f.length != 8)
            break;
        const QVariant value = d->decodeField(f, rawRecord);
        if (value.isNull())
            return std::nullopt;
        return value.toDouble();
    }
    default:
        break;
    }
    throw rulmo::ConversionError(
        QStringLiteral("Поле %1 файла %2 не числовое (тип %3).").arg(f.name, displayPath(d->path), typeText(f.type)));
}

std::optional<std::int64_t> Table::decodeInteger(int field, const char* rawRecord) const
{
    const Field& f = d->field(field);
    const char* p = rawRecord + f.offset;
    if (f.type == 'N' && f.decimals == 0) {
        std::int64_t value = 0;
        switch (parseInteger(p, p + f.length, value)) {
        case Parsed::Blank:
            return std::nullopt;
        case Parsed::Ok:
            return value;
        case Parsed::Bad:
            d->badValue(f, p, QStringLiteral("не целое число"));
        }
    }
    if (f.type == 'I' || f.type == '+') {
        const QVariant value = d->decodeField(f, rawRecord);
        if (value.isNull())
            return std::nullopt;
        return value.toLongLong();
    }
    throw rulmo::ConversionError(QStringLiteral("Поле %1 файла %2 не целочисленное (тип %3, знаков после запятой %4).")
                                     .arg(f.name, displayPath(d->path), typeText(f.type))
                                     .arg(f.decimals));
}

void Table::writeRecord(std::uint32_t record, const std::vector<QVariant>& values)
{
    d->checkWritable();
    d->checkRecord(record);
    const Header& h = d->layout.header;
    QByteArray old(h.recordLength, Qt::Uninitialized);
    readRaw(record, 1, old.data());
    std::vector<Impl::PendingMemo> memos;
    QByteArray raw = d->buildRecord(values, old.constData(), memos);
    Impl::Operation operation(*d);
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
    if (count == std::numeric_limits<std::uint32_t>::max())
        throw rulmo::FileError(QStringLiteral("Файл %1 переполнен.").arg(displayPath(d->path)));
    Impl::Operation operation(*d);
    d->storeMemos(memos, raw);
    // Readers that go by the count and readers that stop at the end mark must agree at every
    // step: the end mark stays where the new record begins while the rest of the record (and the
    // end mark after it) is written and the count raised; the record's first byte, written last,
    // makes it a record for both.
    const Header& h = d->layout.header;
    const std::uint64_t at = h.headerLength + std::uint64_t(count) * h.recordLength;
    char mark = 0;
    if (readAt(d->fd.get(), d->path, at, &mark, 1) != 1 || mark != kEndOfData)
        d->write(false, at, &kEndOfData, 1);
    QByteArray rest = raw.mid(1);
    rest.append(kEndOfData);
    d->write(false, at + 1, rest.constData(), static_cast<std::uint64_t>(rest.size()));
    const QDate today = QDate::currentDate();
    char update[7];
    putDate(update, today);
    putLe32(update + 3, count + 1);
    d->write(false, 1, update, sizeof update);
    d->write(false, at, raw.constData(), 1);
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
    const char flag = deleted ? '*' : ' ';
    Impl::Operation operation(*d);
    d->write(false, h.headerLength + std::uint64_t(record) * h.recordLength, &flag, 1);
    d->touch();
    operation.finish();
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

void Table::pack()
{
    if (d->mode != OpenMode::Exclusive)
        throw rulmo::FileError(
            QStringLiteral("Файл %1 нельзя сжать: он открыт не монопольно.").arg(displayPath(d->path)));
    d->checkWritable();
    refresh();
    const Header h = d->layout.header;
    const QString packedPath = d->path + kPackingSuffix;

    // Removes the new file unless it has been renamed over the old one.
    struct Cleanup
    {
        QString path;
        ~Cleanup()
        {
            if (!path.isEmpty())
                ::unlink(nativePath(path).constData());
        }
    } cleanup;

    FileHandle out(::open(nativePath(packedPath).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out.isOpen())
        throwIo(packedPath, "создать", errno);
    cleanup.path = packedPath;

    // The live records, memo references unchanged (the memo file serves old and new table
    // alike), gathered in a buffer and written in large pieces; the count last.
    QByteArray buffer = d->layout.headerBytes;
    std::uint64_t written = 0;
    auto flush = [&](bool all) {
        if (all || buffer.size() >= (1 << 20)) {
            writeAt(out.get(), packedPath, written, buffer.constData(), static_cast<std::uint64_t>(buffer.size()));
            written += static_cast<std::uint64_t>(buffer.size());
            buffer.clear();
        }
    };
    std::uint32_t live = 0;
    const std::uint32_t chunk = std::max<std::uint32_t>(1, (1u << 20) / h.recordLength);
    QByteArray in(static_cast<qsizetype>(chunk) * h.recordLength, Qt::Uninitialized);
    for (std::uint32_t first = 0; first < h.recordCount; first += chunk) {
        const std::uint32_t n = std::min(chunk, h.recordCount - first);
        readRaw(first, n, in.data());
        for (std::uint32_t i = 0; i < n; ++i) {
            const char* raw = in.constData() + std::uint64_t(i) * h.recordLength;
            if (raw[0] == '*')
                continue;
            buffer.append(raw, h.recordLength);
            ++live;
            flush(false);
        }
    }
    buffer.append(kEndOfData);
    flush(true);
    char update[7];
    putDate(update, QDate::currentDate());
    putLe32(update + 3, live);
    writeAt(out.get(), packedPath, 1, update, sizeof update);
    syncFile(out.get(), packedPath);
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

// Moves every text referred to down to the lowest free blocks, in the order the texts lie in the
// file, and cuts the file after the last one. A text is written to free blocks first and only
// then referred to, so the table always refers to whole texts: a crash at any point leaves a
// valid pair, at worst with free blocks not yet reclaimed.
void Table::Impl::compactMemo()
{
    const Header& h = layout.header;
    struct Reference
    {
        std::uint32_t record;
        int field;
    };
    struct Text
    {
        std::uint64_t blocks = 0;
        std::vector<Reference> references;
    };
    std::map<std::uint32_t, Text> texts; // by first block
    const std::uint32_t chunk = std::max<std::uint32_t>(1, (1u << 20) / h.recordLength);
    QByteArray in(static_cast<qsizetype>(chunk) * h.recordLength, Qt::Uninitialized);
    for (std::uint32_t first = 0; first < h.recordCount; first += chunk) {
        const std::uint32_t n = std::min(chunk, h.recordCount - first);
        readExactly(fd.get(), path, h.headerLength + std::uint64_t(first) * h.recordLength, in.data(),
            std::uint64_t(n) * h.recordLength);
        for (std::uint32_t i = 0; i < n; ++i) {
            const char* raw = in.constData() + std::uint64_t(i) * h.recordLength;
            for (std::size_t f = 0; f < layout.fields.size(); ++f) {
                const Field& field = layout.fields[f];
                if (!isMemoField(field))
                    continue;
                std::uint32_t block = 0;
                if (!memoBlockOf(field, raw, block))
                    badValue(field, raw + field.offset, QStringLiteral("не номер блока мемо-файла"));
                if (block == 0)
                    continue;
                Text& text = texts[block];
                if (text.references.empty())
                    text.blocks = std::uint64_t(storedMemo(readMemo(block, field)).size()) / memoBlockSize;
                text.references.push_back({first + i, int(f)});
            }
        }
    }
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
    QByteArray record(h.recordLength, ' ');
    auto moveTo = [&](std::uint32_t from, const Text& text, std::uint64_t to) {
        const Field& first = layout.fields[std::size_t(text.references.front().field)];
        const QByteArray stored = storedMemo(readMemo(from, first));
        writeAt(memoFd.get(), memoPath, to * memoBlockSize, stored.constData(), std::uint64_t(stored.size()));
        for (const Reference& r : text.references) {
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
                moveTo(block, text, scratch);
                moveTo(static_cast<std::uint32_t>(scratch), text, cursor);
            } else {
                moveTo(block, text, cursor);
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

void Table::refresh()
{
    if (!sameFile(d->fd.get(), nativePath(d->path))) {
        // Another program replaced the file (packed it, say): open the one the name names now.
        bool readOnly = false;
        FileHandle fd = openLocked(d->path, d->mode, readOnly);
        d->fd = std::move(fd);
        d->readOnly = readOnly;
    }
    d->load();
}

void Table::create(const QString& path, const std::vector<FieldSpec>& specs, const CreateOptions& options)
{
    auto badSpec = [&path](const QString& name, const QString& reason) {
        throw rulmo::ConversionError(
            QStringLiteral("Описание поля %1 для нового файла %2 неверно: %3.").arg(name, displayPath(path), reason));
    };
    if (specs.empty())
        throw rulmo::ConversionError(
            QStringLiteral("Для нового файла %1 не задано ни одного поля.").arg(displayPath(path)));
    std::vector<Field> fields;
    int recordLength = 1;
    bool withMemo = false;
    for (const FieldSpec& fieldSpec : specs) {
        Field f;
        f.name = fieldSpec.name;
        f.type = fieldSpec.type;
        f.length = fieldSpec.length;
        f.decimals = fieldSpec.decimals;
        const QByteArray name = fieldSpec.name.toLatin1();
        bool nameOk = !name.isEmpty() && name.size() <= 10 && QChar(QLatin1Char(name[0])).isLetter()
            && QString::fromLatin1(name) == fieldSpec.name;
        for (char c : name)
            nameOk = nameOk && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (!nameOk)
            badSpec(fieldSpec.name, QStringLiteral("имя из 1–10 латинских букв, цифр и _, начиная с буквы"));
        for (const Field& other : fields)
            if (other.name.compare(f.name, Qt::CaseInsensitive) == 0)
                badSpec(fieldSpec.name, QStringLiteral("такое поле уже есть"));
        switch (f.type) {
        case 'C':
            if (f.length < 1 || f.length > 254 || f.decimals != 0)
                badSpec(fieldSpec.name, QStringLiteral("ширина текстового поля 1–254"));
            break;
        case 'N':
        case 'F':
            if (f.length < 1 || f.length > 20 || f.decimals < 0 || (f.decimals > 0 && f.decimals > f.length - 2))
                badSpec(
                    fieldSpec.name, QStringLiteral("ширина числа 1–20, знаков после запятой не больше ширины минус 2"));
            break;
        case 'D':
        case 'L':
        case 'M': {
            const int width = f.type == 'D' ? 8 : f.type == 'L' ? 1 : 10;
            if ((f.length != 0 && f.length != width) || f.decimals != 0)
                badSpec(
                    fieldSpec.name, QStringLiteral("поле типа %1 имеет ширину %2").arg(typeText(f.type)).arg(width));
            f.length = width;
            withMemo = withMemo || f.type == 'M';
            break;
        }
        default:
            badSpec(fieldSpec.name, QStringLiteral("новые файлы хранят только поля типов C, N, F, D, L и M"));
        }
        f.offset = recordLength;
        recordLength += f.length;
        fields.push_back(f);
    }
    const int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1;
    if (recordLength > 65535 || headerLength > 65535)
        throw rulmo::ConversionError(QStringLiteral("Запись нового файла %1 слишком длинна.").arg(displayPath(path)));

    const QString memoPath = withMemo ? memoPathOf(path) : QString();
    for (const QString& p : {path, memoPath})
        if (!p.isEmpty() && QFileInfo::exists(p))
            throw rulmo::FileError(
                QStringLiteral("Файл %1 уже существует, новая таблица его не заменит.").arg(displayPath(p)));

    QByteArray header(headerLength, '\0');
    header[0] = static_cast<char>(!withMemo ? 0x03 : options.dBase4Memo ? 0x8B : 0x83);
    putDate(header.data() + 1, QDate::currentDate());
    putLe32(header.data() + 4, 0);
    putLe16(header.data() + 8, static_cast<std::uint16_t>(headerLength));
    putLe16(header.data() + 10, static_cast<std::uint16_t>(recordLength));
    header[29] = static_cast<char>(options.languageDriver);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        char* d = header.data() + 32 + 32 * i;
        const QByteArray name = fields[i].name.toLatin1();
        std::memcpy(d, name.constData(), static_cast<std::size_t>(name.size()));
        d[11] = fields[i].type;
        d[16] = static_cast<char>(fields[i].length);
        d[17] = static_cast<char>(fields[i].decimals);
    }
    header[headerLength - 1] = kHeaderEnd;
    header.append(kEndOfData);

    QByteArray memoHeader;
    if (withMemo) {
        memoHeader = QByteArray(kMemoBlockSize, '\0');
        putLe32(memoHeader.data(), 1);
        if (options.dBase4Memo) {
            const QByteArray base = QFileInfo(path).completeBaseName().toLatin1().left(8);
            std::memcpy(memoHeader.data() + 8, base.constData(), static_cast<std::size_t>(base.size()));
            putLe16(memoHeader.data() + 20, static_cast<std::uint16_t>(kMemoBlockSize));
        } else {
            memoHeader[16] = 0x03;
        }
    }

    // Each file is written whole under a passing name and then linked to its own name, which
    // fails rather than replace a file that appeared meanwhile.
    auto place = [](const QString& target, const QByteArray& bytes) {
        const QString passing = target + QStringLiteral(".creating");
        const QByteArray nativePassing = nativePath(passing);
        {
            FileHandle fd(::open(nativePassing.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            if (!fd.isOpen())
                throwIo(target, "создать", errno);
            writeAt(fd.get(), passing, 0, bytes.constData(), static_cast<std::uint64_t>(bytes.size()));
            syncFile(fd.get(), passing);
        }
        const int linked = ::link(nativePassing.constData(), nativePath(target).constData());
        const int error = errno;
        ::unlink(nativePassing.constData());
        if (linked == 0)
            return;
        if (error == EEXIST)
            throw rulmo::FileError(
                QStringLiteral("Файл %1 уже существует, новая таблица его не заменит.").arg(displayPath(target)));
        // A file system without hard links: create the file itself, still never over another.
        FileHandle fd(::open(nativePath(target).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!fd.isOpen())
            throwIo(target, "создать", errno);
        writeAt(fd.get(), target, 0, bytes.constData(), static_cast<std::uint64_t>(bytes.size()));
        syncFile(fd.get(), target);
    };
    if (withMemo)
        place(memoPath, memoHeader);
    try {
        place(path, header);
    } catch (...) {
        if (withMemo)
            ::unlink(nativePath(memoPath).constData());
        throw;
    }
    syncFolderOf(path);
}

} // namespace dbase
