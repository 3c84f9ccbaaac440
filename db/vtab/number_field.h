#pragma once
// The numbers of N and F fields read into a table copy's whole-number and fixed-decimal columns:
// the loops of a copy's load run these for every number of every record.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace db::dbf {

inline constexpr double kUnitsPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};

enum class Parsed { Value, Blank, Other };

// A number of a numeric field as most files write it, as a count of its last decimal (`decimals`
// places; a whole number for none): spaces, an optional sign, at most ten digits and a point,
// spaces or NULs. Anything else is Other, for the general reading.
[[gnu::always_inline]] inline Parsed parseUnits(const char* p, const char* end, int decimals, std::int64_t& units)
{
    while (p < end && *p == ' ')
        ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\0'))
        --end;
    if (p == end)
        return Parsed::Blank;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (p == end || end - p > 10)
        return Parsed::Other;
    std::int64_t m = 0;
    int digits = 0;
    int fraction = -1; // digits after the point; -1 before it
    for (; p < end; ++p) {
        const unsigned digit = unsigned(*p) - unsigned('0');
        if (digit <= 9) {
            m = m * 10 + digit;
            ++digits;
            if (fraction >= 0)
                ++fraction;
        } else if (*p == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return Parsed::Other;
        }
    }
    // Beyond 32 bits before scaling the column widens anyway: left to the general reading.
    if (digits == 0 || fraction > decimals || m > std::numeric_limits<std::int32_t>::max())
        return Parsed::Other;
    units = (negative ? -m : m) * std::int64_t(kUnitsPow10[decimals - std::max(fraction, 0)]);
    return Parsed::Value;
}


// The layout nearly every writer gives a number: right-aligned, spaces, an optional '-', digits,
// and for a field with decimals the point that many places from the end, all of them digits.
// True when the field has it, `units` then being what parseUnits gives; false leaves the field
// to parseUnits. Reads the eight bytes before the point (or the end), of which `readableBefore`
// lie before the field (its offset in the record): those are taken as spaces.
[[gnu::always_inline]] inline bool parseAlignedUnits(
    const char* p, int length, int fieldDecimals, int decimals, int readableBefore, std::int64_t& units)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const int whole = fieldDecimals > 0 ? length - fieldDecimals - 1 : length; // characters before the point
    if (whole < 1 || whole > 16 || fieldDecimals > decimals || (fieldDecimals > 0 && p[whole] != '.'))
        return false;
    if (whole < 8 && readableBefore + whole < 8)
        return false;
    for (int i = 0; i < whole - 8; ++i)
        if (p[i] != ' ')
            return false; // nine digits or more, or a sign or space further left
    std::uint64_t w;
    std::memcpy(&w, p + whole - 8, 8); // little-endian: the first character is the lowest byte
    if (whole < 8) {
        const std::uint64_t outside = (std::uint64_t(1) << (8 * (8 - whole))) - 1;
        w = (w & ~outside) | (0x20 * kOnes & outside);
    }
    // Spaces: 0xFF in each byte that holds one; they must come first.
    const std::uint64_t x = w ^ (0x20 * kOnes);
    const std::uint64_t zero = ~(((x & 0x7F * kOnes) + 0x7F * kOnes) | x | 0x7F * kOnes);
    const std::uint64_t spaces = (zero >> 7) * 0xFF;
    if ((spaces & (spaces + 1)) != 0)
        return false;
    if (spaces == ~std::uint64_t(0))
        return false;
    const int leading = std::countr_one(spaces) / 8; // spaces among the eight bytes
    std::uint64_t digits = (w & ~spaces) | (0x30 * kOnes & spaces);
    const bool negative = ((w >> (8 * leading)) & 0xFF) == '-';
    if (negative) {
        if (leading == 7)
            return false;
        digits = (digits & ~(std::uint64_t(0xFF) << (8 * leading))) | (std::uint64_t(0x30) << (8 * leading));
    }
    if ((digits & 0xF0 * kOnes) != 0x30 * kOnes || (((digits & 0x0F * kOnes) + 0x06 * kOnes) & 0xF0 * kOnes) != 0)
        return false;
    // Characters after the spaces and the sign, as parseUnits counts them.
    const int first = std::max(whole - 8, 0) + leading - std::max(8 - whole, 0);
    if (length - first - (negative ? 1 : 0) > 10)
        return false;
    std::uint64_t v = digits & 0x0F * kOnes;
    v = (v * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
    v = ((v & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
    std::int64_t m = std::int64_t(v);
    for (int i = whole + 1; i < length; ++i) {
        const unsigned digit = unsigned(p[i]) - unsigned('0');
        if (digit > 9)
            return false;
        m = m * 10 + digit;
    }
    if (m > std::numeric_limits<std::int32_t>::max())
        return false;
    static constexpr std::int64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
        1000000000, 10000000000};
    units = (negative ? -m : m) * kScale[decimals - fieldDecimals];
    return true;
}

// Numbers that repeat from record to record (the date key of a log kept in order, a vehicle, a
// job) are read once: a small table keyed by all of a field's bytes gives the value those bytes
// had before. Only fields of 8 to 16 bytes, whose bytes two overlapping 8-byte words cover. An
// unused slot holds sixteen NUL bytes, a blank field, whose value is NULL; so it answers right.
class RepeatedNumbers
{
public:
    static constexpr bool fits(int length) { return length >= 8 && length <= 16; }

    // The slot of the field at `p`: its two words are `head` and `tail`.
    struct Slot
    {
        std::uint64_t head;
        std::uint64_t tail;
        std::int32_t value;
    };
    [[gnu::always_inline]] Slot& slotOf(const char* p, int length, std::uint64_t& head, std::uint64_t& tail)
    {
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + length - 8, 8);
        return m_slots[std::size_t(((tail ^ (head >> 1)) * 0x9E3779B97F4A7C15ull) >> (64 - kBits))];
    }
    void reset(std::int32_t blankValue) { m_slots.fill(Slot {0, 0, blankValue}); }

private:
    static constexpr int kBits = 6;
    std::array<Slot, std::size_t(1) << kBits> m_slots {};
};

} // namespace db::dbf
