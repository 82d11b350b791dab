/*
 * Stands in for the library's memory manager with functions that record each block's size and
 * refuse requests when told to. Install() hands the library a table of callbacks; each finds its
 * CountingMemory through the record around the table and ends in Resize() or Free(). One mutex
 * guards the counts, the block list and the fault, so the callbacks may come from different
 * threads.
 */
#include "support/counting_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace tessel::test {
namespace {

struct Record {
    // Has to stay the first member: OwnerOf() takes the address of the manager for that of the
    // record.
    CA_MemoryMgr manager;
    CountingMemory* owner;
};

CountingMemory& OwnerOf(CA_MemoryMgr* manager) {
    return *reinterpret_cast<Record*>(manager)->owner;
}

}  // namespace

void CountingMemory::Install() {
    // On the heap, because the library keeps using the manager after Install() returns. The zeroed
    // memory leaves members that are not set below null.
    auto* record = static_cast<Record*>(std::calloc(1, sizeof(Record)));
    record->owner = this;
    CA_MemoryMgr& manager = record->manager;
    manager.Alloc = [](CA_MemoryMgr* self, unsigned int size) {
        return OwnerOf(self).Resize(nullptr, size);
    };
    manager.Realloc = [](CA_MemoryMgr* self, void* block, unsigned int size) {
        return OwnerOf(self).Resize(block, size);
    };
    manager.Free = [](CA_MemoryMgr* self, void* block) { OwnerOf(self).Free(block); };
    // Forwards to the plain callback, so a request is counted once whichever way it comes.
    manager.AllocDebug = [](CA_MemoryMgr* self, unsigned int size, const char*, int) {
        return self->Alloc(self, size);
    };
    manager.ReallocDebug = [](CA_MemoryMgr* self, void* block, unsigned int size, const char*,
                              int) { return self->Realloc(self, block, size); };
    manager.FreeDebug = manager.Free;
    CA_SetMemoryMgr(&manager);
}

void CountingMemory::FailOnce(std::size_t after) {
    const std::lock_guard lock(m_mutex);
    m_fault.FailOnce(after);
}

void CountingMemory::FailFrom(std::size_t after) {
    const std::lock_guard lock(m_mutex);
    m_fault.FailFrom(after);
}

bool CountingMemory::StopFailing() {
    const std::lock_guard lock(m_mutex);
    m_fault.Stop();
    return m_fault.HasStruck();
}

std::size_t CountingMemory::Requests() const {
    const std::lock_guard lock(m_mutex);
    return m_fault.Calls();
}

std::size_t CountingMemory::LastRequestSize() const {
    const std::lock_guard lock(m_mutex);
    return m_lastSize;
}

std::size_t CountingMemory::LargestRequestSize() const {
    const std::lock_guard lock(m_mutex);
    return m_largestSize;
}

std::size_t CountingMemory::LiveBlocks() const {
    const std::lock_guard lock(m_mutex);
    return m_blocks.size();
}

std::size_t CountingMemory::LiveBytes() const {
    const std::lock_guard lock(m_mutex);
    return m_liveBytes;
}

std::size_t CountingMemory::PeakBytes() const {
    const std::lock_guard lock(m_mutex);
    return m_peakBytes;
}

void* CountingMemory::Resize(void* block, std::size_t size) {
    const std::lock_guard lock(m_mutex);
    m_lastSize = size;
    m_largestSize = std::max(m_largestSize, size);
    // Asked after the sizes are noted, so these include refused requests, and before Forget(), so
    // a block whose resize is refused stays valid and on record.
    if (m_fault.Strikes())
        return nullptr;
    // Takes the old size off first: growing a block from 100 to 150 bytes raises the live bytes by
    // 50, not 150.
    Forget(block);
    void* resized = std::realloc(block, size);
    if (resized) {
        m_blocks[resized] = size;
        m_liveBytes += size;
        m_peakBytes = std::max(m_peakBytes, m_liveBytes);
    }
    return resized;
}

void CountingMemory::Free(void* block) {
    const std::lock_guard lock(m_mutex);
    Forget(block);
    std::free(block);
}

// Blocks from before Install() are unknown, and that is in order.
void CountingMemory::Forget(void* block) {
    // For an unknown block or null, extract() gives an empty node, and the count stays as it is.
    if (const auto entry = m_blocks.extract(block))
        m_liveBytes -= entry.mapped();
}

}  // namespace tessel::test
