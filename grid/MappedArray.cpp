/*
 * Maps private anonymous memory for the mapped arrays and the allocator. Each request is rounded
 * to whole pages: 4 KB pages below 2 MB, and 2 MB huge pages from there on. unmap() and trim()
 * work out the same rounding again from byte counts, so callers must pass the size they mapped
 * with.
 */
#include "MappedArray.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;

constexpr std::size_t kPage = 4096;

std::size_t mappedLength(std::size_t bytes)
{
    // Example: 5000 bytes rounds up to 8192, and 3 MB rounds up to 4 MB, because from 2 MB on the
    // unit is the huge page.
    const std::size_t unit = bytes < kHugePage ? kPage : kHugePage;
    return (bytes + unit - 1) / unit * unit;
}
}

void *MappedMemory::map(std::size_t bytes)
{
    // Nothing is mapped for zero bytes, and unmap() and trim() skip a null pointer, so an empty
    // array costs no mapping.
    if (bytes == 0)
        return nullptr;
    const std::size_t length = mappedLength(bytes);
    // From one huge page on, map one more than needed and trim, so that the
    // whole array lies in aligned huge pages.
    const std::size_t slack = length >= kHugePage ? kHugePage : 0;
    void *mapping = ::mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    auto start = reinterpret_cast<std::uintptr_t>(mapping);
    if (slack) {
        // Rounds the start up to the next 2 MB boundary. The extra huge page mapped means `length`
        // bytes still fit after it, and the pieces before and after are unmapped.
        const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
        if (aligned > start)
            ::munmap(mapping, aligned - start);
        if (aligned + length < start + length + slack)
            ::munmap(reinterpret_cast<void *>(aligned + length), start + length + slack - aligned - length);
        start = aligned;
        ::madvise(reinterpret_cast<void *>(start), length, MADV_HUGEPAGE);
    }
    return reinterpret_cast<void *>(start);
}

void MappedMemory::unmap(void *data, std::size_t bytes)
{
    if (data)
        ::munmap(data, mappedLength(bytes));
}

void MappedMemory::trim(void *data, std::size_t bytes, std::size_t kept)
{
    // Both ends are rounded as map() rounded them, so only whole units past the kept part go back.
    // Keeping zero bytes returns the whole mapping.
    const std::size_t from = kept ? mappedLength(kept) : 0;
    const std::size_t to = mappedLength(bytes);
    if (data && from < to)
        ::munmap(static_cast<char *>(data) + from, to - from);
}
