#pragma once
// The writes a transaction's statements made to one table, held until the commit puts them into
// its file: each row's kind, record and field values packed into bytes (a fill-up in about 45),
// so that an import of a million rows waits in tens of megabytes instead of hundreds.

#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace db::dbf {

struct PendingWrite
{
    enum class Kind : std::uint8_t { Insert, Update, Delete };
    Kind kind = Kind::Insert;
    std::uint32_t record = 0;
    std::vector<std::optional<QVariant>> values; // per field; empty optional: unchanged
};

// Writes in the order they were made; each reads back with the same values of the same types.
class PendingWrites final
{
public:
    // The writes held at one moment, to go back to (a savepoint).
    struct Mark
    {
        std::size_t writes = 0;
        std::size_t bytes = 0;
        std::uint32_t inserts = 0;
    };

    PendingWrites() = default;
    PendingWrites(const PendingWrites&) = delete;
    PendingWrites& operator=(const PendingWrites&) = delete;

    void add(const PendingWrite& write);
    bool empty() const { return m_writes == 0; }
    std::size_t size() const { return m_writes; }
    std::uint32_t inserts() const { return m_inserts; }
    Mark mark() const { return {m_writes, m_bytes, m_inserts}; }
    // Drops the writes added since `mark` (one of this holder's, taken since the last clear).
    void truncate(const Mark& mark);
    void clear();

    // Steps through the writes from the first; the holder must not change meanwhile.
    class Reader final
    {
    public:
        explicit Reader(const PendingWrites& writes)
            : m_writes(writes)
        {
        }
        // The next write into `out` (its values vector reused); false after the last.
        bool next(PendingWrite& out);

    private:
        const PendingWrites& m_writes;
        std::size_t m_at = 0;
        std::vector<char> m_entry;
    };

private:
    static constexpr std::size_t kChunk = std::size_t(1) << 20;
    void append(const char* data, std::size_t size);
    void copyOut(std::size_t at, char* out, std::size_t size) const;

    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::size_t m_bytes = 0;
    std::size_t m_writes = 0;
    std::uint32_t m_inserts = 0;
    std::vector<char> m_scratch; // one write's bytes while it is encoded
};

} // namespace db::dbf
