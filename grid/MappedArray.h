#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace MappedMemory {
// Zeroed memory in a mapping of its own, with huge pages asked for: from
// 2 MB on, the mapping is aligned and rounded to whole huge pages.
void *map(std::size_t bytes);
void unmap(void *data, std::size_t bytes);
// Shortens a mapping from `bytes` to `kept`, returning the rest.
void trim(void *data, std::size_t bytes, std::size_t kept);
}

// A fixed-size array of plain values in its own memory mapping, for the
// large look-up tables: it starts zeroed without a pass over it, uses huge
// pages where the system allows, and gives its memory back when freed. (A
// heap block would stay with the process, and huge-page advice given to
// heap memory would spread to whatever else lives there.)
template <typename T>
class MappedArray {
    static_assert(std::is_trivially_copyable_v<T>, "values are moved as bytes and start as zero bytes");

public:
    MappedArray() = default;
    explicit MappedArray(std::size_t size)
        : data_(static_cast<T *>(MappedMemory::map(size * sizeof(T)))), size_(size)
    {
    }
    ~MappedArray() { MappedMemory::unmap(data_, size_ * sizeof(T)); }
    MappedArray(MappedArray &&other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
    {
    }
    MappedArray &operator=(MappedArray &&other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    MappedArray(const MappedArray &) = delete;
    MappedArray &operator=(const MappedArray &) = delete;

    // Keeps the first `size` values and gives the memory past them back.
    void shrink(std::size_t size)
    {
        if (size < size_)
            MappedMemory::trim(data_, size_ * sizeof(T), size * sizeof(T));
        size_ = std::min(size, size_);
    }

    T &operator[](std::size_t i) { return data_[i]; }
    const T &operator[](std::size_t i) const { return data_[i]; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    T *data_ = nullptr;
    std::size_t size_ = 0;
};

// Memory for the large working arrays of a pass over the grid (row lists of
// a million entries and the like): from 1 MB on it comes from a mapping of
// its own in huge pages. Fresh small pages cost a fault each when first
// touched, which for a few megabytes adds up to more than the pass itself.
template <typename T>
struct MappedAllocator {
    using value_type = T;
    static constexpr std::size_t kMappedFrom = std::size_t(1) << 20;

    MappedAllocator() = default;
    template <typename U>
    MappedAllocator(const MappedAllocator<U> &) noexcept
    {
    }

    T *allocate(std::size_t n)
    {
        if (n * sizeof(T) < kMappedFrom)
            return std::allocator<T>().allocate(n);
        return static_cast<T *>(MappedMemory::map(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t n) noexcept
    {
        if (n * sizeof(T) < kMappedFrom)
            std::allocator<T>().deallocate(p, n);
        else
            MappedMemory::unmap(p, n * sizeof(T));
    }
    template <typename U>
    bool operator==(const MappedAllocator<U> &) const noexcept
    {
        return true;
    }
};

template <typename T>
using MappedVector = std::vector<T, MappedAllocator<T>>;
