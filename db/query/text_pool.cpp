/*
 * Keeps every distinct text once in one run of UTF-16 units and numbers it, finding it again
 * through hash tables probed slot by slot. internUtf8 first looks in a table keyed by raw bytes
 * and only on a miss converts the text and passes it to intern, which owns the numbering. Growing
 * a table moves slots but not numbers, while a view from text() can dangle once another text is
 * added. Both tables hold a power-of-two number of slots and stay at most three quarters full,
 * which the masking and the end of each probe depend on.
 */
#include "db/query/text_pool.h"

#include "system/error.h"

#include <QHashFunctions>
#include <QString>

#include <cstring>
#include <limits>

namespace db {

namespace {

constexpr std::size_t kInitialSlots = 1024;

template <typename V> std::size_t vectorBytes(const V& values)
{
    return values.capacity() * sizeof(typename V::value_type);
}

// A hash of a short text's bytes, cheaper than the general one: eight bytes at a time, then mixed.
std::uint32_t hashBytes(std::string_view bytes)
{
    // Starting from the length tells apart texts that load the same word below, such as a and aaa.
    std::uint64_t h = bytes.size();
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    const auto add = [&h](std::uint64_t word) { h = ((h << 5 | h >> 59) ^ word) * 0x517cc1b727220a95u; };
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        add(word);
    }
    // The last bytes by whole loads (overlapping the ones before when there are any), as
    // assembling them byte by byte would stall the load that follows.
    if (n > 0 && bytes.size() >= 8) {
        // Of 11 bytes, the loop took 0 to 7 and this load takes 3 to 10.
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + bytes.size() - 8, 8);
        add(word);
    } else if (n >= 4) {
        std::uint32_t low;
        std::uint32_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);
        add(low | std::uint64_t(high) << 32);
    } else if (n > 0) {
        const auto byte = [p](std::size_t i) { return std::uint64_t(static_cast<unsigned char>(p[i])); };
        add(byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
    }
    // Slots are picked by the low bits, and multiplying carries changes only upward, so the shifts
    // bring the high bits down.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

} // namespace

TextPool::TextPool()
{
    clear();
}

void TextPool::clear()
{
    m_chars.clear();
    m_start.assign(2, 0); // text 0: the empty text
    m_slots.assign(kInitialSlots, 0);
    clearUtf8();
}

void TextPool::clearUtf8()
{
    // Swapping with a temporary frees the memory, which the vector's own clear() would keep.
    std::vector<char>().swap(m_utf8);
    std::vector<std::uint32_t>().swap(m_utf8Start);
    std::vector<std::uint32_t>().swap(m_utf8Id);
    std::vector<std::uint64_t>().swap(m_utf8Slots);
}

std::uint32_t TextPool::intern(QStringView text)
{
    if (text.isEmpty())
        return 0;
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = qHash(text, 0) & mask;
    while (m_slots[slot] != 0) {
        const std::uint32_t id = m_slots[slot] - 1;
        if (this->text(id) == text)
            return id;
        slot = (slot + 1) & mask;
    }
    // Starts are 32-bit and cells hold ids as signed 32-bit values. Checking before any change
    // leaves the pool as it was when this throws.
    if (m_chars.size() + static_cast<std::size_t>(text.size()) > std::numeric_limits<std::uint32_t>::max()
        || m_start.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw rulmo::Error(QStringLiteral("The rows read hold more text than a query can keep."));
    const auto id = static_cast<std::uint32_t>(m_start.size() - 1);
    m_chars.insert(m_chars.end(), text.utf16(), text.utf16() + text.size());
    m_start.push_back(static_cast<std::uint32_t>(m_chars.size()));
    m_slots[slot] = id + 1;
    // With 1024 slots the table doubles when the count reaches 769, the empty text included.
    if (count() * 4 > m_slots.size() * 3)
        grow();
    return id;
}

std::uint32_t TextPool::internUtf8(std::string_view utf8)
{
    if (utf8.empty())
        return 0;
    if (m_utf8Slots.empty()) {
        m_utf8Slots.assign(kInitialSlots, 0);
        m_utf8Start.assign(1, 0);
    }
    const std::uint32_t hash = hashBytes(utf8);
    const std::size_t mask = m_utf8Slots.size() - 1;
    std::size_t slot = hash & mask;
    while (m_utf8Slots[slot] != 0) {
        const std::uint64_t entry = m_utf8Slots[slot];
        // Comparing hashes first spares fetching the bytes of an unequal entry; equal hashes still
        // need the bytes checked.
        if (static_cast<std::uint32_t>(entry >> 32) == hash) {
            const std::size_t i = static_cast<std::uint32_t>(entry) - 1;
            const std::size_t start = m_utf8Start[i];
            if (m_utf8Start[i + 1] - start == utf8.size()
                && std::memcmp(m_utf8.data() + start, utf8.data(), utf8.size()) == 0)
                return m_utf8Id[i];
        }
        slot = (slot + 1) & mask;
    }
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // Different bytes can give one id, as when two invalid sequences both read as U+FFFD, so each
    // entry stores its id. The slot found above stays valid, since intern leaves this table alone.
    const std::uint32_t id = intern(text);
    if (m_utf8.size() + utf8.size() > std::numeric_limits<std::uint32_t>::max()
        || m_utf8Id.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
        return id; // found the slow way from now on
    m_utf8.insert(m_utf8.end(), utf8.begin(), utf8.end());
    m_utf8Start.push_back(static_cast<std::uint32_t>(m_utf8.size()));
    m_utf8Id.push_back(id);
    m_utf8Slots[slot] = (std::uint64_t(hash) << 32) | m_utf8Id.size();
    if (m_utf8Id.size() * 4 > m_utf8Slots.size() * 3)
        growUtf8();
    return id;
}

void TextPool::growUtf8()
{
    std::vector<std::uint64_t> wider(m_utf8Slots.size() * 2, 0);
    const std::size_t mask = wider.size() - 1;
    for (const std::uint64_t entry : m_utf8Slots) {
        if (entry == 0)
            continue;
        // The hash kept in the entry gives the new slot without reading the bytes again.
        std::size_t slot = static_cast<std::uint32_t>(entry >> 32) & mask;
        while (wider[slot] != 0)
            slot = (slot + 1) & mask;
        wider[slot] = entry;
    }
    m_utf8Slots.swap(wider);
}

void TextPool::grow()
{
    std::vector<std::uint32_t> wider(m_slots.size() * 2, 0);
    const std::size_t mask = wider.size() - 1;
    // Text 0 never enters the table. The hash and its seed must match intern's, or texts would no
    // longer be found.
    for (std::uint32_t id = 1; id < count(); ++id) {
        std::size_t slot = qHash(text(id), 0) & mask;
        while (wider[slot] != 0)
            slot = (slot + 1) & mask;
        wider[slot] = id + 1;
    }
    m_slots.swap(wider);
}

std::size_t TextPool::memoryUsage() const
{
    return vectorBytes(m_chars) + vectorBytes(m_start) + vectorBytes(m_slots) + vectorBytes(m_utf8)
        + vectorBytes(m_utf8Start) + vectorBytes(m_utf8Id) + vectorBytes(m_utf8Slots);
}

} // namespace db
