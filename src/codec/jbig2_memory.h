// The memory in which jbig2dec works.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

// jbig2.h relies on the standard headers above, and defines `inline` as nothing.
#include <jbig2.h>
#undef inline

#include "codec/jbig2_workload.h"

namespace tessel {

// Gives out a limited amount, as a few bytes of a file can ask for gigabytes.
//
// jbig2dec does not survive every allocation that fails, so it never learns of one: a refusal jumps
// to `recoveryPoint`. It holds nothing but memory, all of which is released with this object.
class Jbig2Memory : public Jbig2Allocator {
public:
    explicit Jbig2Memory(Jbig2Workload& workload);
    Jbig2Memory(const Jbig2Memory&) = delete;
    Jbig2Memory& operator=(const Jbig2Memory&) = delete;
    ~Jbig2Memory();

    std::jmp_buf recoveryPoint = {};

private:
    // Comes before the bytes of each block, and keeps the blocks in a ring.
    struct alignas(std::max_align_t) Block {
        Block* previous;
        Block* next;
        std::size_t size;
    };

    static void* Allocate(Jbig2Allocator* self, std::size_t size);
    static void* Resize(Jbig2Allocator* self, void* bytes, std::size_t size);
    static void Free(Jbig2Allocator* self, void* bytes);

    static Block* BlockOf(void* bytes) { return static_cast<Block*>(bytes) - 1; }

    Block m_ring = {&m_ring, &m_ring, 0};
    Jbig2Workload& m_workload;
    std::uint64_t m_available;
};

}  // namespace tessel
