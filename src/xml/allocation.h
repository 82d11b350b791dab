// libxml2 on the memory manager, and how it is kept safe when that runs out.
//
// libxml2 2.9 copes badly with a failed allocation: it hands back partial trees and texts as if
// they were whole, leaks, and in places crashes. So its calls run under an AllocationWatch. When
// the manager refuses a request, the watch notes it, and libxml2 is lent the block from the process
// heap (every manager must accept such blocks) to let it wind up in good order. The work is then
// cut short, and its result thrown away.
#pragma once

#include <cstddef>

namespace tessel::xml {

// Points libxml2's allocator at the memory manager and initialises libxml2.
void StartLibxml();
// Cleans libxml2 up and gives it back the allocator that it had.
void StopLibxml();

// Watches the allocations that libxml2 makes on this thread during a scope.
class AllocationWatch {
public:
    AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;
    virtual ~AllocationWatch();

    bool Failed() const { return m_failed; }

    // Notes that the manager gave `granted` when asked to allocate `size` bytes, or to grow `block`
    // to them. Returns that, or in place of null a loan if there can be one.
    void* Settle(void* block, std::size_t size, void* granted);

private:
    // Tells long work to stop. It runs in the middle of libxml2, so it may only set flags.
    virtual void OnFailure() {}
    // How many bytes of `block` are in use, or 0 when that is not known. A block can be moved to a
    // loan only when this tells, or when it is the latest one; otherwise libxml2 sees the failure.
    virtual std::size_t BytesInUse(const void* /*block*/) const { return 0; }

    void* Lend(void* block, std::size_t size) const;

    AllocationWatch* m_outer;
    const void* m_latest = nullptr;
    std::size_t m_latestSize = 0;
    bool m_failed = false;
};

// The Owner of what `make` returns; null when any allocation failed on the way.
template <class Owner>
[[nodiscard]] Owner MakeWhole(auto make) {
    const AllocationWatch watch;
    Owner made(make());
    if (watch.Failed())
        made.reset();
    return made;
}

}  // namespace tessel::xml
