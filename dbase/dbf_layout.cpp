// The header and field descriptors of a table file: read and checked, and written for a new table.
#include "dbase/dbf_bytes.h"
#include "dbase/dbf_table_impl.h"
#include "system/error.h"

#include <algorithm>
#include <cstring>

namespace dbase::detail {

namespace {

// The low three bits of the version choose the descriptor form: 0x04 and 0x8C both give 4 and take
// the 48-byte one, 0x83 gives 3 and takes the 32-byte one.
bool isDBase7(std::uint8_t version)
{
    return (version & 0x07) == 0x04;
}

bool isKnownType(char type)
{
    // strchr also finds the terminating zero of the list, so a zero type byte would count as known
    // without the second test.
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
    // With 10 bytes this type holds a memo block number in digits, with 8 a value in the record
    // itself; isMemoField tells the two apart by this width.
    case 'B':
        return length == 8 || length == 10;
    case 'M':
        return length == 10 || length == 4;
    default:
        return true;
    }
}

// The fixed 32 bytes: version, date, count and lengths, checked against the file's size.
void readFixedHeader(int fd, const QString& path, std::uint64_t size, Layout& layout)
{
    if (size < 32)
        throwDamaged(path, QStringLiteral("заголовок короче 32 байт (в файле %1 байт)").arg(size));
    char fixed[32];
    readExactly(fd, path, 0, fixed, 32);
    Header& h = layout.header;
    h.version = static_cast<std::uint8_t>(fixed[0]);
    // The year byte counts from 1900, so 124 means 2024. The casts keep bytes above 127 from
    // turning negative where char is signed. An impossible date becomes an invalid QDate and does
    // not stop the reading.
    h.lastUpdate = QDate(1900 + static_cast<unsigned char>(fixed[1]), static_cast<unsigned char>(fixed[2]),
        static_cast<unsigned char>(fixed[3]));
    h.recordCount = le32(fixed + 4);
    h.headerLength = le16(fixed + 8);
    h.recordLength = le16(fixed + 10);
    h.languageDriver = static_cast<std::uint8_t>(fixed[29]);
    layout.dBase7 = isDBase7(h.version);
    const int firstDescriptor = layout.dBase7 ? 68 : 32;
    if (h.headerLength < firstDescriptor + 1)
        throwDamaged(path,
            QStringLiteral("длина заголовка %1 байт меньше наименьшей возможной (%2)")
                .arg(h.headerLength)
                .arg(firstDescriptor + 1));
    // readLayout subtracts the header length from the file size in unsigned arithmetic, so this
    // must hold before it gets there.
    if (h.headerLength > size)
        throwDamaged(path,
            QStringLiteral("заголовок длиной %1 байт не помещается в файле длиной %2 байт")
                .arg(h.headerLength)
                .arg(size));
    // readLayout divides by the record length.
    if (h.recordLength == 0)
        throwDamaged(path, QStringLiteral("длина записи равна 0"));
}

// Reads as far as d[34] or d[17], so the caller must have a whole descriptor at `d`. The field's
// offset within the record is left for the caller to set.
Field readDescriptor(const char* d, bool dBase7)
{
    const int nameSize = dBase7 ? 32 : 11;
    int nameLength = 0;
    while (nameLength < nameSize && d[nameLength] != '\0')
        ++nameLength;
    Field field;
    field.name = QString::fromLatin1(d, nameLength).trimmed();
    field.type = d[nameSize];
    field.length = static_cast<unsigned char>(d[dBase7 ? 33 : 16]);
    field.decimals = static_cast<unsigned char>(d[dBase7 ? 34 : 17]);
    return field;
}

// A straight list of the descriptor's checks, each naming the fault it finds.
void checkDescriptor(const QString& path, const Field& field, int number, int recordLength)
{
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
        throwDamaged(
            path, QStringLiteral("описание поля %1 повреждено: неверный тип %2").arg(field.name, typeText(field.type)));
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
    // The sum is the position just past the field: offset 1 and width 10 fit a record of 11 bytes
    // exactly.
    if (field.offset + field.length > recordLength)
        throwDamaged(
            path, QStringLiteral("поле %1 выходит за пределы записи длиной %2 байт").arg(field.name).arg(recordLength));
}

// The descriptors up to the header's end mark; returns the record length they add up to.
int readDescriptors(const QString& path, Layout& layout)
{
    const Header& h = layout.header;
    const char* bytes = layout.headerBytes.constData();
    const int descriptorSize = layout.dBase7 ? 48 : 32;
    // Byte 0 of a record is its deletion flag, so fields begin at 1. Widths 10 and 8 give offsets
    // 1 and 11 and a returned length of 19.
    int offset = 1;
    for (int pos = layout.dBase7 ? 68 : 32; pos < h.headerLength && bytes[pos] != kHeaderEnd; pos += descriptorSize) {
        const int number = static_cast<int>(layout.fields.size()) + 1;
        // Tested before readDescriptor touches the bytes, which could otherwise run past the
        // header buffer.
        if (pos + descriptorSize > h.headerLength)
            throwDamaged(path, QStringLiteral("описание поля №%1 обрезано концом заголовка").arg(number));
        Field field = readDescriptor(bytes + pos, layout.dBase7);
        field.offset = offset;
        checkDescriptor(path, field, number, h.recordLength);
        offset += field.length;
        layout.fields.push_back(field);
    }
    return offset;
}

} // namespace

bool isMemoField(const Field& f)
{
    return f.type == 'M' || (f.type == 'B' && f.length == 10);
}

QString typeText(char type)
{
    const auto byte = static_cast<unsigned char>(type);
    if (byte >= 0x21 && byte < 0x7F)
        return QString(QLatin1Char(type));
    return QStringLiteral("0x%1").arg(byte, 2, 16, QLatin1Char('0'));
}

void putDate(char* p, const QDate& date)
{
    // Years outside 1900 to 2155 are clamped to fit the byte; 2025 is stored as 125. `p` needs
    // room for three bytes.
    p[0] = static_cast<char>(std::clamp(date.year() - 1900, 0, 255));
    p[1] = static_cast<char>(date.month());
    p[2] = static_cast<char>(date.day());
}

namespace {

// Whole records after the first `from`, up to `room` in all, as long as each begins with a
// deletion flag: records that a header behind its file does not count.
std::uint32_t recordsBeyond(int fd, const QString& path, std::uint16_t headerLength, std::uint16_t recordLength,
    std::uint32_t from, std::uint32_t room)
{
    const std::uint32_t chunk = std::max<std::uint32_t>(1, (1u << 20) / recordLength);
    QByteArray bytes;
    std::uint32_t count = from;
    while (count < room) {
        const std::uint32_t n = std::min(chunk, room - count);
        bytes.resize(qsizetype(n) * recordLength);
        readExactly(fd, path, headerLength + std::uint64_t(count) * recordLength, bytes.data(),
            std::uint64_t(n) * recordLength);
        for (std::uint32_t i = 0; i < n; ++i, ++count) {
            const char flag = bytes[qsizetype(i) * recordLength];
            if (flag != ' ' && flag != '*')
                return count;
        }
    }
    return count;
}

} // namespace

// An append writes the first byte of its record last: until then that byte still holds the end
// mark, so readers that stop at the end mark never see the record. A counted last record that
// starts with the end mark was never finished and is not one of the table's records; nor is a
// last record the file holds only in part. Whole records after the counted ones, up to the end
// mark, are records all the same (readers that stop at the end mark read them): an append that
// a crash stopped after its record but before its count, or a writer that kept no count.
RecordCount recordsInFile(int fd, const QString& path, std::uint64_t size, std::uint16_t headerLength,
    std::uint16_t recordLength, std::uint32_t count)
{
    const std::uint64_t room64 = size > headerLength ? (size - headerLength) / recordLength : 0;
    const auto room = static_cast<std::uint32_t>(std::min<std::uint64_t>(room64, 0xFFFFFFFFu));
    RecordCount result;
    std::uint32_t n = std::min(count, room);
    if (n > 0) {
        char flag = 0;
        readExactly(fd, path, headerLength + std::uint64_t(n - 1) * recordLength, &flag, 1);
        if (flag == kEndOfData) {
            result.records = n - 1;
            result.differs = count > room; // otherwise an append under way
            return result;
        }
    }
    if (n == count)
        n = recordsBeyond(fd, path, headerLength, recordLength, n, room);
    result.records = n;
    result.differs = n != count;
    return result;
}

QString countWarning(const QString& path, std::uint32_t counted, std::uint32_t records)
{
    if (counted < records)
        return QStringLiteral("Файл %1: в заголовке указано записей %2, а в файле их %3; прочитаны все %3.")
            .arg(displayPath(path))
            .arg(counted)
            .arg(records);
    return QStringLiteral(
        "Файл %1: в заголовке указано записей %2, а в файле целиком есть только %3; прочитаны эти %3.")
        .arg(displayPath(path))
        .arg(counted)
        .arg(records);
}

Layout readLayout(int fd, const QString& path, std::uint64_t size)
{
    Layout layout;
    readFixedHeader(fd, path, size, layout);
    Header& h = layout.header;
    layout.headerBytes.resize(h.headerLength);
    readExactly(fd, path, 0, layout.headerBytes.data(), h.headerLength);
    const int recordLength = readDescriptors(path, layout);
    if (layout.fields.empty())
        throwDamaged(path, QStringLiteral("в заголовке нет ни одного описания поля"));
    if (recordLength != h.recordLength)
        throwDamaged(path,
            QStringLiteral("длина записи %1 байт не равна сумме ширин полей плюс 1 (%2)")
                .arg(h.recordLength)
                .arg(recordLength));
    layout.countInHeader = h.recordCount;
    const RecordCount records = recordsInFile(fd, path, size, h.headerLength, h.recordLength, h.recordCount);
    h.recordCount = records.records;
    layout.countDiffers = records.differs;
    return layout;
}

// The result is one byte longer than the header length it records, because the end mark of the
// empty table follows: two fields give 97 and 98. Descriptors are written in the 32-byte form, so
// `version` must not be one that isDBase7 accepts. More than 2046 fields would not fit the 16-bit
// header length.
QByteArray newHeader(
    std::uint8_t version, std::uint8_t languageDriver, const std::vector<Field>& fields, int recordLength)
{
    const int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1;
    QByteArray header(headerLength, '\0');
    header[0] = static_cast<char>(version);
    putDate(header.data() + 1, QDate::currentDate());
    putLe32(header.data() + 4, 0);
    putLe16(header.data() + 8, static_cast<std::uint16_t>(headerLength));
    putLe16(header.data() + 10, static_cast<std::uint16_t>(recordLength));
    header[29] = static_cast<char>(languageDriver);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        char* d = header.data() + 32 + 32 * i;
        const QByteArray name = fields[i].name.toLatin1();
        // A name may take at most 11 bytes, or it would run into the type byte. Shorter names end
        // at the zeros the header was filled with.
        std::memcpy(d, name.constData(), static_cast<std::size_t>(name.size()));
        d[11] = fields[i].type;
        d[16] = static_cast<char>(fields[i].length);
        d[17] = static_cast<char>(fields[i].decimals);
    }
    header[headerLength - 1] = kHeaderEnd;
    header.append(kEndOfData);
    return header;
}

} // namespace dbase::detail
