/*
 * Extracts version strings from an ELF program file and turns the file version into four numbers.
 * ReadVersionInfo chooses the path, VersionResource::load locates the version section through
 * ElfSections and splits it into path and value pairs, and later queries search that list in
 * memory with the file already closed. The translation entry has to be queried first, because its
 * value forms part of the paths of the strings. A file that is no ELF file or holds a damaged
 * block gives an empty resource, not an exception; the error thrown here comes from parsing the
 * version text.
 */
#include "app/version_info.h"

#include "app/version_block.h"
#include "system/error.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace app {

namespace {

// Reading of little- or big-endian unsigned numbers from a byte buffer, checked against its end.
class Bytes
{
public:
    // The byte array is held by reference, so it must outlive this object.
    Bytes(const QByteArray& data, bool bigEndian)
        : m_data(data)
        , m_bigEndian(bigEndian)
    {
    }
    // The width is in bytes and must not exceed 8, the room in the result.
    std::optional<quint64> read(qint64 offset, int width) const
    {
        if (offset < 0 || offset + width > m_data.size()) {
            return std::nullopt;
        }
        quint64 value = 0;
        for (int i = 0; i < width; ++i) {
            // Takes the most significant byte first in either order. For little-endian 34 12, i =
            // 0 picks index 1 (0x12) and i = 1 picks index 0 (0x34), giving 0x1234.
            const int at = m_bigEndian ? i : width - 1 - i;
            value = (value << 8) | static_cast<unsigned char>(m_data[offset + at]);
        }
        return value;
    }

private:
    const QByteArray& m_data;
    bool m_bigEndian;
};

// Gives exactly size bytes or nothing; a size of 0 succeeds with an empty array.
std::optional<QByteArray> readAt(QFile& file, quint64 offset, quint64 size)
{
    // Sizes come from the file itself, so a damaged header could ask for a huge buffer; the limit
    // is 16 MiB.
    constexpr quint64 kLargest = 1u << 24;
    // The room left is found by subtraction, as offset + size could wrap around and pass the test.
    if (size > kLargest || offset > quint64(file.size()) || size > quint64(file.size()) - offset) {
        return std::nullopt;
    }
    if (!file.seek(qint64(offset))) {
        return std::nullopt;
    }
    QByteArray data = file.read(qint64(size));
    if (quint64(data.size()) != size) {
        return std::nullopt;
    }
    return data;
}

// The section header table of an ELF file (32 or 64 bit, either byte order).
class ElfSections
{
public:
    struct Header
    {
        quint64 name, type, offset, size, link;
    };

    explicit ElfSections(QFile& file)
        : m_file(file)
    {
    }

    // Reads the file header; false when the file is no ELF file or its table is damaged.
    bool readFileHeader()
    {
        // Reads from the current position, so the file must be freshly opened.
        m_ident = m_file.read(64);
        // 52 bytes is a whole 32-bit header; a 64-bit one cut short fails below, when its fields
        // are read. The magic is split in two literals because the E would otherwise count as
        // another hex digit of the escape.
        if (m_ident.size() < 52
            || !m_ident.startsWith("\x7f"
                                   "ELF")) {
            return false;
        }
        m_is64 = m_ident[4] == 2;
        if (!m_is64 && m_ident[4] != 1) {
            return false;
        }
        m_bigEndian = m_ident[5] == 2;
        const Bytes header(m_ident, m_bigEndian);
        const auto shoff = header.read(m_is64 ? 0x28 : 0x20, word());
        const auto shentsize = header.read(m_is64 ? 0x3A : 0x2E, 2);
        const auto shnum = header.read(m_is64 ? 0x3C : 0x30, 2);
        const auto shstrndx = header.read(m_is64 ? 0x3E : 0x32, 2);
        if (!shoff || !shentsize || !shnum || !shstrndx || *shoff == 0 || *shentsize < quint64(m_is64 ? 64 : 40)) {
            return false;
        }
        m_tableOffset = *shoff;
        m_entrySize = *shentsize;
        m_count = *shnum;
        m_namesIndex = *shstrndx;
        // Must come last: it may call header(), which needs the table offset, entry size and word
        // width set above.
        return readExtendedCounts();
    }

    // The index is not checked against m_count, since section 0 may be read before the count is
    // known.
    std::optional<Header> header(quint64 index) const
    {
        const auto raw = readAt(m_file, m_tableOffset + index * m_entrySize, m_entrySize);
        if (!raw) {
            return std::nullopt;
        }
        const Bytes bytes(*raw, m_bigEndian);
        const auto name = bytes.read(0, 4);
        const auto type = bytes.read(4, 4);
        // Two fields of word size precede the offset, after 8 bytes of name and type: 8 + 8 + 8 =
        // 24 for 64 bit, 8 + 4 + 4 = 16 for 32 bit.
        const auto offset = bytes.read(m_is64 ? 24 : 16, word());
        const auto size = bytes.read(m_is64 ? 32 : 20, word());
        const auto link = bytes.read(m_is64 ? 40 : 24, 4);
        if (!name || !type || !offset || !size || !link) {
            return std::nullopt;
        }
        return Header {*name, *type, *offset, *size, *link};
    }

    // The contents of the named section that occupies bytes in the file.
    std::optional<QByteArray> find(const QByteArray& sectionName) const
    {
        const auto namesHeader = header(m_namesIndex);
        const auto names = namesHeader ? readAt(m_file, namesHeader->offset, namesHeader->size) : std::nullopt;
        if (!names) {
            return std::nullopt;
        }
        constexpr quint64 kNoBits = 8;
        // Section 0 is the reserved null entry. A damaged entry is skipped, so that it does not
        // hide the wanted section.
        for (quint64 i = 1; i < m_count; ++i) {
            const auto section = header(i);
            if (!section || section->name >= quint64(names->size())) {
                continue;
            }
            // With .text at 1 and .data at 7, the NUL after .data is at 12, so mid(7, 5) gives
            // .data. A last name without a NUL runs to the end of the table.
            const qsizetype end = names->indexOf('\0', qsizetype(section->name));
            const QByteArray name = names->mid(qsizetype(section->name), end < 0 ? -1 : end - qsizetype(section->name));
            // A section of the excluded type has a size but no bytes in the file, so reading at
            // its offset would return unrelated data.
            if (name == sectionName && section->type != kNoBits) {
                return readAt(m_file, section->offset, section->size);
            }
        }
        return std::nullopt;
    }

private:
    int word() const { return m_is64 ? 8 : 4; }

    // Files with very many sections keep the count and the name table's index in section 0.
    bool readExtendedCounts()
    {
        if (m_count == 0 || m_namesIndex == 0xFFFF) {
            const auto first = header(0);
            if (!first) {
                return false;
            }
            if (m_count == 0) {
                m_count = first->size;
            }
            if (m_namesIndex == 0xFFFF) {
                m_namesIndex = first->link;
            }
        }
        // Bounds the search in find() when section 0 gives an enormous count; the second test also
        // refuses a count of 0.
        return m_count <= 65536 && m_namesIndex < m_count;
    }

    QFile& m_file;
    QByteArray m_ident;
    bool m_is64 = false;
    bool m_bigEndian = false;
    quint64 m_tableOffset = 0;
    quint64 m_entrySize = 0;
    quint64 m_count = 0;
    quint64 m_namesIndex = 0;
};

// The contents of the named section of an ELF file, read from the section header table; nothing
// when the file is no ELF file, is damaged or lacks the section.
std::optional<QByteArray> readElfSection(const QString& path, const QByteArray& sectionName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    ElfSections sections(file);
    if (!sections.readFileHeader()) {
        return std::nullopt;
    }
    return sections.find(sectionName);
}

// Turns two little-endian words into the eight hex digits used in string paths: bytes 19 04 E3 04
// give 041904E3. Further words are ignored.
QString translationText(const QByteArray& translation)
{
    if (translation.size() < 4) {
        return {};
    }
    auto word = [&](int at) {
        return quint16(
            static_cast<unsigned char>(translation[at]) | (static_cast<unsigned char>(translation[at + 1]) << 8));
    };
    return QStringLiteral("%1%2").arg(word(0), 4, 16, QLatin1Char('0')).arg(word(2), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// After the magic, an entry is a 2-byte little-endian path length, the path, a 2-byte value length
// and the value; a path length of 0 is the end mark.
VersionResource VersionResource::load(const QString& fileName)
{
    VersionResource resource;
    const auto block = readElfSection(fileName, QByteArray(kVersionSectionName));
    if (!block || !block->startsWith(QByteArray(kVersionBlockMagic.data(), qsizetype(kVersionBlockMagic.size())))) {
        return resource;
    }
    const Bytes bytes(*block, false);
    qint64 at = qint64(kVersionBlockMagic.size());
    QList<QPair<QByteArray, QByteArray>> entries;
    while (true) {
        const auto pathLength = bytes.read(at, 2);
        if (!pathLength) {
            return resource; // a block without its end mark is damaged: read nothing from it
        }
        if (*pathLength == 0) {
            break;
        }
        const QByteArray path = block->mid(at + 2, qsizetype(*pathLength));
        // With at = 10, a 3-byte path and a 5-byte value, the path starts at 12, the value length
        // at 15, the value at 17 and the next entry at 22.
        at += 2 + qint64(*pathLength);
        const auto valueLength = bytes.read(at, 2);
        // mid() stops at the end of the block without failing, so a truncated path shows only by
        // its size.
        if (path.size() != qsizetype(*pathLength) || !valueLength || at + 2 + qint64(*valueLength) > block->size()) {
            return resource;
        }
        entries.append({path, block->mid(at + 2, qsizetype(*valueLength))});
        at += 2 + qint64(*valueLength);
    }
    resource.m_entries = entries;
    return resource;
}

QByteArray VersionResource::query(const QString& path) const
{
    const QByteArray key = path.toUtf8();
    for (const auto& entry : m_entries) {
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
            // Null is reserved for a missing entry, so an empty value must come back as empty but
            // not null.
            return entry.second.isNull() ? QByteArray("") : entry.second;
        }
    }
    return {};
}

QString QueryVersionValue(const VersionResource& resource, const QString& path)
{
    const QByteArray value = resource.query(path);
    // The text stops at a NUL, as a string of the resource would.
    const qsizetype end = value.indexOf('\0');
    return QString::fromUtf8(end < 0 ? value : value.left(end));
}

QString runningProgramFile()
{
    // applicationFilePath() needs the application object; without one, the kernel's link to the
    // running executable is resolved instead.
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationFilePath();
    }
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

void ParseFileVersion(const QString& text, TVersionInfo& info)
{
    info.Major = info.Minor = info.Release = info.Build = 0;
    int points = 0;
    // Unsigned arithmetic: a long run of digits wraps around instead of overflowing.
    std::uint32_t number = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            switch (points) {
            case 0:
                info.Major = std::int32_t(number);
                break;
            case 1:
                info.Minor = std::int32_t(number);
                break;
            case 2:
                info.Release = std::int32_t(number);
                break;
            default:
                throw rulmo::Error(QStringLiteral("Неверный формат версии файла"));
            }
            number = 0;
            ++points;
        } else {
            number = number * 10 + std::uint32_t(c.unicode() - u'0');
        }
    }
    info.Build = std::int32_t(number);
}

void ReadVersionInfo(const QString& fileName, TVersionInfo& info)
{
    const QString path = fileName.isEmpty() ? runningProgramFile() : fileName;
    info = TVersionInfo();
    const VersionResource resource = VersionResource::load(path);
    const QString language = translationText(resource.query(QStringLiteral("\\VarFileInfo\\Translation")));
    auto string = [&](const char* entry) {
        return QueryVersionValue(
            resource, QStringLiteral("\\StringFileInfo\\") + language + QLatin1Char('\\') + QLatin1String(entry));
    };
    info.FileVersion = string("FileVersion");
    // When this throws, FileVersion is already set but the date and the other texts are still
    // empty.
    ParseFileVersion(info.FileVersion, info);
    info.FileDate = QFileInfo(path).lastModified();
    info.FileDescription = string("FileDescription");
    info.CompanyName = string("CompanyName");
    info.LegalCopyright = string("LegalCopyright");
}

QString GetVersionText(bool full)
{
    TVersionInfo info;
    ReadVersionInfo(QString(), info);
    if (!full) {
        return QStringLiteral("%1.%2").arg(info.Major).arg(info.Minor);
    }
    return QStringLiteral("%1.%2.%3.%4").arg(info.Major).arg(info.Minor).arg(info.Release).arg(info.Build);
}

} // namespace app
