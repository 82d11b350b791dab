#include "xml/allocation.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include <libxml/parser.h>

#include <tessel/memory.h>

#include "foundation/checked.h"

namespace tessel::xml {
namespace {

// Larger blocks are texts and buffers, whose absence libxml2 survives.
constexpr std::size_t kLargestNewLoan = 64 * 1024;

struct Allocator {
    xmlFreeFunc release;
    xmlMallocFunc allocate;
    xmlMallocFunc allocateAtomic;
    xmlReallocFunc reallocate;
    xmlStrdupFunc duplicate;
};

constinit Allocator previousAllocator{};
constinit thread_local AllocationWatch* currentWatch = nullptr;

void* Reallocate(void* block, std::size_t size) {
    void* granted = nullptr;
    if (const auto bytes = CheckedCast<unsigned int>(size))
        granted = block ? CA_ReallocMemory(block, *bytes) : CA_AllocMemory(*bytes);
    return currentWatch && size > 0 ? currentWatch->Settle(block, size, granted) : granted;
}

void* Allocate(std::size_t size) {
    return Reallocate(nullptr, size);
}

char* CA_XmlStrdup(const char* text) {
    if (!text)
        return nullptr;
    const std::size_t size = std::strlen(text) + 1;
    void* copy = Allocate(size);
    return copy ? static_cast<char*>(std::memcpy(copy, text, size)) : nullptr;
}

}  // namespace

void StartLibxml() {
    auto& [release, allocate, allocateAtomic, reallocate, duplicate] = previousAllocator;
    xmlGcMemGet(&release, &allocate, &allocateAtomic, &reallocate, &duplicate);
    xmlMemSetup(CA_FreeMemory, Allocate, Reallocate, CA_XmlStrdup);
    xmlInitParser();
}

void StopLibxml() {
    // This also cleans up the encodings, the globals, the threads and the memory module. Doing any
    // of them again would delete a thread key that may be somebody else's by then.
    xmlResetLastError();
    xmlCleanupParser();
    const auto& [release, allocate, allocateAtomic, reallocate, duplicate] = previousAllocator;
    xmlGcMemSetup(release, allocate, allocateAtomic, reallocate, duplicate);
}

AllocationWatch::AllocationWatch() : m_outer(std::exchange(currentWatch, this)) {}

AllocationWatch::~AllocationWatch() {
    // A thread's last error would keep its texts until the thread ends, which may be after the
    // memory manager has gone.
    xmlResetLastError();
    currentWatch = m_outer;
}

void* AllocationWatch::Settle(void* block, std::size_t size, void* granted) {
    if (!granted) {
        m_failed = true;
        OnFailure();
        granted = Lend(block, size);
    }
    m_latest = granted;
    m_latestSize = size;
    return granted;
}

void* AllocationWatch::Lend(void* block, std::size_t size) const {
    if (!block)
        return size <= kLargestNewLoan ? std::malloc(size) : nullptr;

    const std::size_t used = std::min(block == m_latest ? m_latestSize : BytesInUse(block), size);
    void* loan = used > 0 ? std::malloc(size) : nullptr;
    if (loan) {
        std::memcpy(loan, block, used);
        CA_FreeMemory(block);
    }
    return loan;
}

}  // namespace tessel::xml
