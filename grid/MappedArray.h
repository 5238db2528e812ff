#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace MappedMemory {
// Zeroed memory in a mapping of its own, with huge pages asked for.
void *map(std::size_t bytes);
void unmap(void *data, std::size_t bytes);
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

    T &operator[](std::size_t i) { return data_[i]; }
    const T &operator[](std::size_t i) const { return data_[i]; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    T *data_ = nullptr;
    std::size_t size_ = 0;
};
