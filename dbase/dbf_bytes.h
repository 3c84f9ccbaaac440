/*
 * Reads and writes unsigned integers of 2, 4 and 8 bytes by shifting single bytes, so the result
 * depends neither on the machine's byte order nor on the alignment of the pointer. The 64-bit
 * forms join or split two 32-bit halves. No function checks a length: the caller must own as many
 * bytes at the pointer as the value is wide.
 */
#pragma once
// Integers in the byte orders of dBase headers and fields: little-endian counts, big-endian dBase 7 values.

#include <cstdint>

namespace dbase::detail {

inline std::uint16_t le16(const char* p)
{
    // The unsigned view matters for bytes from 0x80 up: FF 00 gives 255, while a signed char would
    // extend its sign over the high byte and give 65535.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::uint32_t le32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

inline std::uint32_t be32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
}

inline std::uint64_t le64(const char* p)
{
    return std::uint64_t(le32(p)) | (std::uint64_t(le32(p + 4)) << 32);
}

inline std::uint64_t be64(const char* p)
{
    return (std::uint64_t(be32(p)) << 32) | std::uint64_t(be32(p + 4));
}

inline void putLe16(char* p, std::uint16_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}

inline void putLe32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void putBe32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

inline void putLe64(char* p, std::uint64_t v)
{
    putLe32(p, static_cast<std::uint32_t>(v));
    putLe32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

inline void putBe64(char* p, std::uint64_t v)
{
    putBe32(p, static_cast<std::uint32_t>(v >> 32));
    putBe32(p + 4, static_cast<std::uint32_t>(v));
}

} // namespace dbase::detail
