#pragma once

#include <cstddef>
#include <new>

namespace quorvane::store {

// Memory for the records the store makes from rows. Records are laid out
// side by side in blocks of many, so that loading a large board does not
// ask the allocator once per row (and later free once per record), and the
// records of one load lie together. A block goes back when its last record
// does; records may die on any thread.
namespace recordMemory {

// Blocks take records up to this size; larger ones are allocated alone.
inline constexpr std::size_t kLargestPooled = 4096;

void* allocate(std::size_t bytes);
void release(void* memory) noexcept;

} // namespace recordMemory

// The allocator std::allocate_shared uses for a record made from a row (it
// allocates the record and its reference counts together).
template <typename T>
struct RecordAllocator {
    using value_type = T;

    RecordAllocator() = default;
    template <typename U>
    RecordAllocator(const RecordAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        static_assert(alignof(T) <= alignof(std::max_align_t), "blocks align records like malloc does");
        if (count == 1 && sizeof(T) <= recordMemory::kLargestPooled)
            return static_cast<T*>(recordMemory::allocate(sizeof(T)));
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }

    void deallocate(T* memory, std::size_t count) noexcept
    {
        if (count == 1 && sizeof(T) <= recordMemory::kLargestPooled)
            recordMemory::release(memory);
        else
            ::operator delete(memory);
    }

    template <typename U>
    bool operator==(const RecordAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace quorvane::store
