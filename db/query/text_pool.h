#pragma once
// The texts of a query's rows, each stored once and referred to by number.

#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace db {

// Each distinct text stored once, UTF-16, found again by its content.
class TextPool
{
public:
    TextPool();

    std::uint32_t intern(QStringView text); // id 0 is the empty text
    // The same for UTF-8 bytes (an invalid sequence reads as U+FFFD, as with QString::fromUtf8).
    // A text looked up so before is found again by its bytes, without converting them, until
    // squeeze() or clear(): meant for loading many rows of repeating texts.
    std::uint32_t internUtf8(std::string_view utf8);
    QStringView text(std::uint32_t id) const
    {
        return QStringView(m_chars.data() + m_start[id], m_start[id + 1] - m_start[id]);
    }
    std::size_t count() const { return m_start.size() - 1; }
    std::size_t memoryUsage() const;
    void clear();
    void squeeze(); // gives back the room reserved for growth, and the texts' UTF-8 bytes

private:
    void grow();
    void growUtf8();
    void clearUtf8();

    std::vector<char16_t> m_chars;
    std::vector<std::uint32_t> m_start; // start of text i; one more entry than texts
    std::vector<std::uint32_t> m_slots; // open addressing: id + 1, 0 for a free slot

    // Texts looked up by their UTF-8 bytes: entry i holds the bytes [m_utf8Start[i],
    // m_utf8Start[i + 1]) of text m_utf8Id[i]; a slot holds the bytes' hash in its high half and
    // entry + 1 in its low half, 0 for a free slot. Empty until the first such lookup.
    std::vector<char> m_utf8;
    std::vector<std::uint32_t> m_utf8Start;
    std::vector<std::uint32_t> m_utf8Id;
    std::vector<std::uint64_t> m_utf8Slots;
};

} // namespace db
