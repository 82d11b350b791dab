// Tells a failure for want of memory from one for damaged data, which the same call may report
// alike: whatever failed for memory may work when it is tried again.
#pragma once

#include <cstdint>

namespace tessel {

// Notes on the calling thread that memory was refused.
void NoteMemoryShortage();
std::uint64_t MemoryShortagesOnThisThread();

// Watches the calling thread during a scope.
class MemoryShortageWatch {
public:
    MemoryShortageWatch() : m_before(MemoryShortagesOnThisThread()) {}

    // Whether any request for memory was refused since the watch began.
    bool Struck() const { return MemoryShortagesOnThisThread() != m_before; }

private:
    std::uint64_t m_before;
};

}  // namespace tessel
