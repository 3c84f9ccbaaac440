#pragma once
// Arrays of a million values and more, mapped straight from the system in large pages.

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace db {

// Room for large arrays (a table copy's columns and indexes, a query's rows): a quarter megabyte
// and more comes straight from the system, aligned for and marked as wanting the processor's large pages
// (its end, short of a whole large page, mapped in at once), and goes back to it when freed.
// Such arrays are filled front to back, and faulting them in page by page, each page zeroed by the
// system (and again by a vector), costs more than filling them.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* p, std::size_t bytes) noexcept;

// A vector's allocator over allocateLarge. Elements added by resize are left uninitialised:
// whoever sizes such an array writes every element.
template <typename T> struct LargeAllocator
{
    using value_type = T;
    LargeAllocator() = default;
    template <typename U> LargeAllocator(const LargeAllocator<U>&) noexcept { }
    T* allocate(std::size_t n) { return static_cast<T*>(allocateLarge(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { freeLarge(p, n * sizeof(T)); }
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U> bool operator==(const LargeAllocator<U>&) const noexcept { return true; }
};
template <typename T> using LargeArray = std::vector<T, LargeAllocator<T>>;

} // namespace db
