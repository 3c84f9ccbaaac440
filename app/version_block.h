#pragma once
// The version entries that the build stamps into the program file, as one block of bytes in the
// ELF section ".rulmo_version": the magic "RULMOVER", then per entry a 16-bit little-endian length
// and the bytes of its query path, a 16-bit length and the bytes of its value; a zero path length
// ends the block. The block is built at compile time from a list of entries.

#include <array>
#include <cstddef>
#include <string_view>

namespace app {

inline constexpr const char* kVersionSectionName = ".rulmo_version";
inline constexpr std::string_view kVersionBlockMagic = "RULMOVER";

struct VersionEntry
{
    std::string_view path; // "\StringFileInfo\040904E4\FileVersion", "\VarFileInfo\Translation"
    std::string_view value;
};

template <std::size_t N> constexpr std::size_t versionBlockSize(const VersionEntry (&entries)[N])
{
    std::size_t size = kVersionBlockMagic.size() + 2;
    for (const VersionEntry& entry : entries) {
        size += 2 + entry.path.size() + 2 + entry.value.size();
    }
    return size;
}

template <std::size_t Size, std::size_t N>
constexpr std::array<unsigned char, Size> makeVersionBlock(const VersionEntry (&entries)[N])
{
    std::array<unsigned char, Size> block {};
    std::size_t at = 0;
    auto putBytes = [&](std::string_view bytes) {
        for (char c : bytes) {
            block[at++] = static_cast<unsigned char>(c);
        }
    };
    auto putLength = [&](std::size_t length) {
        block[at++] = static_cast<unsigned char>(length & 0xFF);
        block[at++] = static_cast<unsigned char>((length >> 8) & 0xFF);
    };
    putBytes(kVersionBlockMagic);
    for (const VersionEntry& entry : entries) {
        putLength(entry.path.size());
        putBytes(entry.path);
        putLength(entry.value.size());
        putBytes(entry.value);
    }
    putLength(0);
    return block;
}

} // namespace app
