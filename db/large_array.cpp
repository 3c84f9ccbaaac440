/*
 * Gives out memory for large arrays, on Linux taking blocks of 1 MiB and more straight from the
 * system at a 2 MiB boundary and leaving the rest to operator new.
 */
#include "db/large_array.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace db {

void* allocateLarge(std::size_t bytes)
{
#if defined(__linux__)
    constexpr std::size_t kLarge = std::size_t(1) << 20;
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    if (bytes >= kLarge) {
        const std::size_t length = (bytes + 4095) & ~std::size_t(4095);
        // Mapped with room to move the start to a large-page boundary; the rest is given back.
        void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
        // Rounds up to the next 2 MiB multiple: 0x301000 becomes 0x400000, so 0xff000 bytes go
        // back in front and 0x101000 behind.
        const std::uintptr_t aligned = (begin + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
        if (aligned > begin)
            ::munmap(mapped, aligned - begin);
        const std::uintptr_t end = begin + length + kHugePage;
        if (end > aligned + length)
            ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
        ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
        return reinterpret_cast<void*>(aligned);
    }
#endif
    return ::operator new(bytes);
}

void freeLarge(void* p, std::size_t bytes) noexcept
{
#if defined(__linux__)
    // The size alone tells how the block was obtained, so callers must pass the byte count they
    // allocated with, and this limit must equal kLarge.
    if (bytes >= (std::size_t(1) << 20)) {
        ::munmap(p, (bytes + 4095) & ~std::size_t(4095));
        return;
    }
#endif
    ::operator delete(p);
}

} // namespace db
