#include "MappedArray.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace {
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
}

void *MappedMemory::map(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void *data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        throw std::bad_alloc();
    // Only whole 2 MB pages inside the mapping can be huge ones.
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
    const std::uintptr_t last = (start + bytes) / kHugePage * kHugePage;
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
    return data;
}

void MappedMemory::unmap(void *data, std::size_t bytes)
{
    if (data)
        ::munmap(data, bytes);
}
