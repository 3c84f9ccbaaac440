#include "db/vtab/large_array.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace db {

namespace {
// From this size on an array is mapped by itself: a table's deletion flags of a million records
// (a byte each) already are.
constexpr std::size_t kLarge = std::size_t(256) << 10;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// The length mapped for an array: whole small pages, and whole large pages where the end past
// the last large page would fill at least half of one (faulting it in page by page costs more
// than the large page's unused rest).
std::size_t mappedLength(std::size_t bytes)
{
    const std::size_t length = (bytes + 4095) & ~std::size_t(4095);
    if (length % kHugePage >= kHugePage / 2)
        return (length + kHugePage - 1) & ~(kHugePage - 1);
    return length;
}
} // namespace

void* allocateLarge(std::size_t bytes)
{
#if defined(__linux__)
    if (bytes >= kLarge) {
        const std::size_t length = mappedLength(bytes);
        // Mapped with room to move the start to a large-page boundary; the rest is given back.
        void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (begin + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
        if (aligned > begin)
            ::munmap(mapped, aligned - begin);
        const std::uintptr_t end = begin + length + kHugePage;
        if (end > aligned + length)
            ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
        ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
        // The part past the last large page would fault in page by page, each fault costing far
        // more than zeroing its page: it is mapped in at once (a system without this gives an
        // error, and the pages come one by one as before).
        const std::size_t whole = length & ~(kHugePage - 1);
        if (length > whole)
            ::madvise(reinterpret_cast<void*>(aligned + whole), length - whole, MADV_POPULATE_WRITE);
        return reinterpret_cast<void*>(aligned);
    }
#endif
    return ::operator new(bytes);
}

void freeLarge(void* p, std::size_t bytes) noexcept
{
#if defined(__linux__)
    if (bytes >= kLarge) {
        ::munmap(p, mappedLength(bytes));
        return;
    }
#endif
    ::operator delete(p);
}

} // namespace db
