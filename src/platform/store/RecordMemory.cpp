#include "platform/store/RecordMemory.h"

#include <atomic>
#include <cstdlib>

namespace quorvane::store::recordMemory {

namespace {

// About sixty cards a block: few enough that a handful of records kept alive
// (an undo step holding deleted cards) keeps little else in memory.
constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::size_t kAlignment = alignof(std::max_align_t);

struct alignas(kAlignment) Block {
    // The records made in the block and not yet released, and one more
    // while the block is still being filled.
    std::atomic<std::size_t> users{1};
};

// Each record is preceded by its block's address.
struct alignas(kAlignment) SlotHeader {
    Block* block;
};

constexpr std::size_t roundUp(std::size_t bytes)
{
    return (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

void releaseBlock(Block* block) noexcept
{
    if (block->users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~Block();
        std::free(block);
    }
}

// The block this thread fills (records are made on the main thread and on
// the workers of background reads).
struct Filling {
    Block* block = nullptr;
    char* next = nullptr;
    char* end = nullptr;

    ~Filling()
    {
        if (block)
            releaseBlock(block);
    }
};

thread_local Filling t_filling;

} // namespace

void* allocate(std::size_t bytes)
{
    const std::size_t slot = sizeof(SlotHeader) + roundUp(bytes);
    Filling& filling = t_filling;
    if (!filling.block || std::size_t(filling.end - filling.next) < slot) {
        void* memory = std::malloc(kBlockBytes);
        if (!memory)
            throw std::bad_alloc();
        if (filling.block)
            releaseBlock(filling.block);
        filling.block = new (memory) Block;
        filling.next = static_cast<char*>(memory) + roundUp(sizeof(Block));
        filling.end = static_cast<char*>(memory) + kBlockBytes;
    }
    auto* header = new (filling.next) SlotHeader{filling.block};
    filling.block->users.fetch_add(1, std::memory_order_relaxed);
    filling.next += slot;
    return header + 1;
}

void release(void* memory) noexcept
{
    if (!memory)
        return;
    releaseBlock((static_cast<SlotHeader*>(memory) - 1)->block);
}

} // namespace quorvane::store::recordMemory
