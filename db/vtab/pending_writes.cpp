// Packing held writes into bytes and reading them back.
#include "db/vtab/pending_writes.h"

#include <QDataStream>
#include <QDate>
#include <QIODevice>
#include <QString>

#include <cstring>
#include <stdexcept>

namespace db::dbf {

namespace {

// A write: varint length of what follows, the kind, the record (updates and deletes), the count
// of values (inserts and updates), then per value its tag and bytes.
enum class Tag : std::uint8_t { Unchanged, Null, Integer, Real, Date, False, True, Text, Other };

// Pinned on both sides, in putValue and in Decoder::value: bytes written under one stream version
// need not read back under another.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

// Seven bits a byte, lowest first, the high bit set on every byte but the last: 300 becomes 0xAC
// 0x02. Zero takes one byte, a full 64-bit value ten.
void putVarint(std::vector<char>& out, std::uint64_t v)
{
    while (v >= 0x80) {
        out.push_back(char(std::uint8_t(v) | 0x80));
        v >>= 7;
    }
    out.push_back(char(std::uint8_t(v)));
}

// Moves the sign into the lowest bit, so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3.
std::uint64_t zigzag(std::int64_t v)
{
    return (std::uint64_t(v) << 1) ^ (v < 0 ? ~std::uint64_t(0) : 0);
}

std::int64_t unzigzag(std::uint64_t v)
{
    // The second operand is the low bit negated: zero, or all ones, which flips the number back to
    // negative. 3 gives 1 with every bit flipped, which is -2.
    return std::int64_t((v >> 1) ^ (~(v & 1) + 1));
}

void putBytes(std::vector<char>& out, const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    out.insert(out.end(), p, p + size);
}

void putValue(std::vector<char>& out, const std::optional<QVariant>& value)
{
    if (!value) {
        out.push_back(char(Tag::Unchanged));
        return;
    }
    const QVariant& v = *value;
    switch (v.metaType().id()) {
    // An invalid QVariant is a NULL to be stored, while the empty optional above leaves the field
    // as it is; the two need separate tags.
    case QMetaType::UnknownType:
        out.push_back(char(Tag::Null));
        return;
    case QMetaType::LongLong:
        out.push_back(char(Tag::Integer));
        putVarint(out, zigzag(v.toLongLong()));
        return;
    case QMetaType::Double: {
        const double d = v.toDouble();
        out.push_back(char(Tag::Real));
        putBytes(out, &d, sizeof d);
        return;
    }
    case QMetaType::QDate:
        out.push_back(char(Tag::Date));
        // A day count takes little room: 2000-01-01 is day 2451545, four bytes as a zigzag varint.
        putVarint(out, zigzag(v.toDate().toJulianDay()));
        return;
    case QMetaType::Bool:
        out.push_back(char(v.toBool() ? Tag::True : Tag::False));
        return;
    case QMetaType::QString: {
        const QString s = v.toString();
        if (s.isNull())
            break; // a null text stays null through the stream
        out.push_back(char(Tag::Text));
        // The length counts UTF-16 units, not bytes; the decoder multiplies by the size of a QChar
        // again. An empty text that is not null is a zero length and nothing after it.
        putVarint(out, std::uint64_t(s.size()));
        putBytes(out, s.constData(), std::size_t(s.size()) * sizeof(QChar));
        return;
    }
    default:
        break;
    }
    // Any other type goes through QDataStream, which records the type with the value. The length
    // in front tells the decoder how many bytes to hand to the stream.
    QByteArray streamed;
    QDataStream stream(&streamed, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    stream << v;
    out.push_back(char(Tag::Other));
    putVarint(out, std::uint64_t(streamed.size()));
    putBytes(out, streamed.constData(), std::size_t(streamed.size()));
}

// Reads one write's bytes, as putValue and add made them.
class Decoder
{
public:
    // Holds pointers only: the bytes, in a chunk or in the reader's m_entry, must stay in place
    // while values are decoded.
    Decoder(const char* p, std::size_t size)
        : m_p(p)
        , m_end(p + size)
    {
    }

    std::uint8_t byte()
    {
        need(1);
        return std::uint8_t(*m_p++);
    }
    std::uint64_t varint()
    {
        std::uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t b = byte();
            v |= std::uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                return v;
        }
    }
    const char* take(std::size_t size)
    {
        need(size);
        const char* p = m_p;
        m_p += size;
        return p;
    }

    std::optional<QVariant> value()
    {
        // Each case must consume exactly what putValue wrote for its tag, as a byte too many or
        // too few would shift every value after it.
        switch (Tag(byte())) {
        case Tag::Unchanged:
            return std::nullopt;
        case Tag::Null:
            return QVariant();
        case Tag::Integer:
            return QVariant::fromValue<qlonglong>(unzigzag(varint()));
        case Tag::Real: {
            double d = 0;
            std::memcpy(&d, take(sizeof d), sizeof d);
            return QVariant(d);
        }
        case Tag::Date:
            return QVariant(QDate::fromJulianDay(unzigzag(varint())));
        case Tag::False:
            return QVariant(false);
        case Tag::True:
            return QVariant(true);
        case Tag::Text: {
            const auto length = qsizetype(varint());
            QString s(length, Qt::Uninitialized);
            // Copied rather than read in place: text may start at any byte of a chunk, so it need
            // not be aligned for QChar.
            std::memcpy(s.data(), take(std::size_t(length) * sizeof(QChar)), std::size_t(length) * sizeof(QChar));
            return QVariant(s);
        }
        case Tag::Other: {
            const std::size_t length = varint();
            // Wraps the bytes without copying them; the array is gone before the chunk or m_entry
            // can change.
            const QByteArray streamed = QByteArray::fromRawData(take(length), qsizetype(length));
            QDataStream stream(streamed);
            stream.setVersion(kStreamVersion);
            QVariant v;
            stream >> v;
            return v;
        }
        }
        throw std::logic_error("a held write with an unknown value tag");
    }

private:
    void need(std::size_t size) const
    {
        // m_p moves only after this check, so the difference cannot be negative and the cast keeps
        // its value.
        if (std::size_t(m_end - m_p) < size)
            throw std::logic_error("a held write cut short");
    }

    const char* m_p;
    const char* m_end;
};

} // namespace

// The body is encoded first, in a buffer reused from write to write, because its length must stand
// before it. Deleting record 5 gives the body 2, 5 and is held as the three bytes 2, 2, 5.
void PendingWrites::add(const PendingWrite& write)
{
    std::vector<char>& body = m_scratch;
    body.clear();
    body.push_back(char(write.kind));
    if (write.kind != PendingWrite::Kind::Insert)
        putVarint(body, write.record);
    if (write.kind != PendingWrite::Kind::Delete) {
        putVarint(body, write.values.size());
        for (const std::optional<QVariant>& value : write.values)
            putValue(body, value);
    }
    char length[10];
    std::size_t n = 0;
    for (std::size_t v = body.size(); ; v >>= 7) {
        length[n++] = char(std::uint8_t(v & 0x7F) | (v >= 0x80 ? 0x80 : 0));
        if (v < 0x80)
            break;
    }
    append(length, n);
    append(body.data(), body.size());
    ++m_writes;
    if (write.kind == PendingWrite::Kind::Insert)
        ++m_inserts;
}

// Writes are only ever appended, so cutting the bytes back to the mark removes exactly the later
// ones; the counts go back with them.
void PendingWrites::truncate(const Mark& mark)
{
    if (mark.bytes >= m_bytes)
        return;
    m_bytes = mark.bytes;
    m_writes = mark.writes;
    m_inserts = mark.inserts;
    // Rounded up to keep a partly filled last chunk: 1048577 bytes keep two chunks, 1048576 one,
    // zero none. append relies on no spare chunk being left.
    m_chunks.resize((m_bytes + kChunk - 1) / kChunk);
}

void PendingWrites::clear()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_bytes = 0;
    m_writes = 0;
    m_inserts = 0;
}

void PendingWrites::append(const char* data, std::size_t size)
{
    while (size > 0) {
        const std::size_t offset = m_bytes % kChunk;
        // At a chunk's boundary the next chunk does not exist yet. Filled chunks stay where they
        // are: growing the vector moves only its pointers.
        if (offset == 0 && m_bytes / kChunk == m_chunks.size())
            m_chunks.push_back(std::make_unique_for_overwrite<char[]>(kChunk));
        // A write may cross chunks: with 10 bytes left, one of 45 puts 10 here and 35 in the next.
        const std::size_t n = std::min(size, kChunk - offset);
        std::memcpy(m_chunks[m_bytes / kChunk].get() + offset, data, n);
        data += n;
        size -= n;
        m_bytes += n;
    }
}

// Checks no bounds: the caller keeps the range within the bytes held.
void PendingWrites::copyOut(std::size_t at, char* out, std::size_t size) const
{
    while (size > 0) {
        const std::size_t offset = at % kChunk;
        const std::size_t n = std::min(size, kChunk - offset);
        std::memcpy(out, m_chunks[at / kChunk].get() + offset, n);
        out += n;
        size -= n;
        at += n;
    }
}

bool PendingWrites::Reader::next(PendingWrite& out)
{
    if (m_at >= m_writes.m_bytes)
        return false;
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
        char b = 0;
        // Byte by byte, since the length itself may cross into the next chunk.
        m_writes.copyOut(m_at++, &b, 1);
        length |= std::size_t(std::uint8_t(b) & 0x7F) << shift;
        if (!(std::uint8_t(b) & 0x80))
            break;
    }
    const std::size_t offset = m_at % kChunk;
    const char* body = nullptr;
    // A body that lies within one chunk, even up to its last byte, is decoded in place; only one
    // that crosses is gathered in m_entry first.
    if (offset + length <= kChunk) {
        body = m_writes.m_chunks[m_at / kChunk].get() + offset;
    } else {
        m_entry.resize(length);
        m_writes.copyOut(m_at, m_entry.data(), length);
        body = m_entry.data();
    }
    m_at += length;
    Decoder decoder(body, length);
    out.kind = PendingWrite::Kind(decoder.byte());
    out.record = out.kind == PendingWrite::Kind::Insert ? 0 : std::uint32_t(decoder.varint());
    // Clearing keeps the vector's capacity for the next write, and leaves a delete with no values.
    out.values.clear();
    if (out.kind != PendingWrite::Kind::Delete) {
        out.values.resize(decoder.varint());
        for (std::optional<QVariant>& value : out.values)
            value = decoder.value();
    }
    return true;
}

} // namespace db::dbf
