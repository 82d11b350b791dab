#pragma once

#include <cstddef>
#include <mutex>
#include <unordered_map>

#include <tessel/memory.h>

#include "support/fault.h"

namespace tessel::test {

// A memory manager that counts, and fails on demand. Any thread may use it.
class CountingMemory {
public:
    // Becomes the installed manager, and must then outlive the context.
    void Install();

    // Fails one request to allocate or resize: the next one for 0, the one after it for 1.
    void FailOnce(std::size_t after = 0);
    // Fails that request and every later one.
    void FailFrom(std::size_t after = 0);
    // Ends the failing, and tells whether any request was refused.
    bool StopFailing();

    // The requests to allocate or resize so far, refused ones included.
    std::size_t Requests() const;
    std::size_t LastRequestSize() const;
    std::size_t LargestRequestSize() const;
    // The blocks that it gave out and that are not yet freed.
    std::size_t LiveBlocks() const;
    std::size_t LiveBytes() const;
    std::size_t PeakBytes() const;

private:
    void* Resize(void* block, std::size_t size);
    void Free(void* block);
    void Forget(void* block);

    mutable std::mutex m_mutex;
    std::unordered_map<void*, std::size_t> m_blocks;
    Fault m_fault;
    std::size_t m_lastSize = 0;
    std::size_t m_largestSize = 0;
    std::size_t m_liveBytes = 0;
    std::size_t m_peakBytes = 0;
};

}  // namespace tessel::test
