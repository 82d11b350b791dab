#include <algorithm>
#include <iterator>
#include <utility>

#include <tessel/map.h>

#include "foundation/checked.h"

namespace {

// The first prime above each power of two from 16 on.
constexpr int kTableSizes[] = {
    17,      37,      67,      131,     257,      521,      1031,     2053,
    4099,    8209,    16411,   32771,   65537,    131101,   262147,   524309,
    1048583, 2097169, 4194319, 8388617, 16777259, 33554467, 67108879,
};

template <class Unit>
unsigned int Hash(const auto* text, int length) {
    constexpr unsigned int kFactor = 31;
    const auto fold = [text](unsigned int hash, int first, int last) {
        for (int i = first; i < last; ++i)
            hash = hash * kFactor + static_cast<unsigned int>(static_cast<Unit>(text[i]));
        return hash;
    };
    // Groups of four are folded apart from the running hash, so the processor overlaps them.
    unsigned int hash = 0;
    int done = 0;
    for (; length - done >= 4; done += 4)
        hash = hash * (kFactor * kFactor * kFactor * kFactor) + fold(0, done, done + 4);
    return fold(hash, done, length);
}

}  // namespace

int CalcHashTableSize(int count) {
    return *std::lower_bound(std::begin(kTableSizes), std::end(kTableSizes) - 1, count);
}

unsigned int HashKey(const CCA_String& key) {
    return Hash<signed char>(static_cast<const char*>(key), key.GetLength());
}

unsigned int HashKey(const CCA_WString& key) {
    return Hash<CA_WChar>(static_cast<const CA_WChar*>(key), key.GetLength());
}

CCA_Plex* CCA_Plex::Create(CCA_Plex*& head, unsigned int count, unsigned int size) {
    const auto bytes =
        tessel::CheckedAdd<unsigned int>(std::uint64_t{count} * size, sizeof(CCA_Plex));
    void* block = bytes ? CA_AllocMemory(*bytes) : nullptr;
    if (!block)
        return nullptr;
    return head = ::new (block) CCA_Plex{head};
}

void CCA_Plex::FreeDataChain() {
    for (CCA_Plex* block = this; block;)
        CA_FreeMemory(std::exchange(block, block->next));
}
