/*
 * Serves jbig2dec's allocations from a budget and links every block into a ring, from which the
 * destructor frees what is left. Allocate is a Resize of nothing, so both share one check. The
 * owner must have called setjmp on `recoveryPoint` before jbig2dec first allocates.
 */
#include "codec/jbig2_memory.h"

#include <algorithm>
#include <new>

#include "graphics/dib_util.h"

namespace tessel {

Jbig2Memory::Jbig2Memory(Jbig2Workload& workload)
    : Jbig2Allocator{Allocate, Free, Resize},
      m_workload(workload),
      m_available(workload.MemoryBudget()) {}

Jbig2Memory::~Jbig2Memory() {
    while (m_ring.next != &m_ring)
        Free(this, m_ring.next + 1);
}

void* Jbig2Memory::Allocate(Jbig2Allocator* self, std::size_t size) {
    return Resize(self, nullptr, size);
}

void* Jbig2Memory::Resize(Jbig2Allocator* self, void* bytes, std::size_t size) {
    auto& memory = *static_cast<Jbig2Memory*>(self);
    const Block old = bytes ? *BlockOf(bytes) : Block{&memory.m_ring, memory.m_ring.next, 0};
    // The old block's bytes count as free again: with 100 available, growing from 50 to 120 leaves
    // 30.
    const std::uint64_t room = memory.m_available + old.size;
    void* storage = nullptr;
    memory.m_workload.CountAllocation(size);
    if (size <= std::min<std::uint64_t>(room, kMaxDibBytes) && !memory.m_workload.IsExcessive()) {
        const auto total = static_cast<unsigned int>(sizeof(Block) + size);
        storage = bytes ? CA_ReallocMemory(BlockOf(bytes), total) : CA_AllocMemory(total);
    }
    if (!storage)
        std::longjmp(memory.recoveryPoint, 1);

    memory.m_available = room - size;
    // Reallocation may move the block, so both neighbours are pointed at it anew; a new block goes
    // in right behind the ring's head.
    auto* block = new (storage) Block{old.previous, old.next, size};
    block->previous->next = block;
    block->next->previous = block;
    return block + 1;
}

void Jbig2Memory::Free(Jbig2Allocator* self, void* bytes) {
    if (!bytes)
        return;
    Block* block = BlockOf(bytes);
    block->previous->next = block->next;
    block->next->previous = block->previous;
    static_cast<Jbig2Memory*>(self)->m_available += block->size;
    CA_FreeMemory(block);
}

}  // namespace tessel
