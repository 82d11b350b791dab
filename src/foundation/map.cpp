#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include <tessel/map.h>

#include "foundation/checked.h"
#include "foundation/string_util.h"

namespace {

// The first prime above each power of two from 16 on.
constexpr int kTableSizes[] = {
    17,      37,      67,      131,     257,      521,      1031,     2053,
    4099,    8209,    16411,   32771,   65537,    131101,   262147,   524309,
    1048583, 2097169, 4194319, 8388617, 16777259, 33554467, 67108879,
};

constexpr unsigned int kFactor = 31;

constexpr unsigned int FactorToThe(int power) {
    return power == 0 ? 1 : kFactor * FactorToThe(power - 1);
}

// The hash of the eight unsigned bytes of a word, lowest first. Each step joins all neighbouring
// lanes at once, which is what makes long keys cheap.
constexpr unsigned int HashOfWord(std::uint64_t word) {
    const auto join = [&](std::uint64_t evenLanes, int laneBytes) {
        word = (word & evenLanes) * FactorToThe(laneBytes) + (word >> (8 * laneBytes) & evenLanes);
    };
    join(0x00FF00FF00FF00FF, 1);
    join(0x0000FFFF0000FFFF, 2);
    join(0x00000000FFFFFFFF, 4);
    return static_cast<unsigned int>(word);
}

}  // namespace

int CalcHashTableSize(int count) {
    return *std::lower_bound(std::begin(kTableSizes), std::end(kTableSizes) - 1, count);
}

unsigned int HashKey(const CCA_String& key) {
    // Flipping a signed byte's top bit gives an unsigned one that is 128 more.
    constexpr std::uint64_t kTopBits = 0x8080808080808080;
    std::string_view rest = tessel::ViewOf(key);
    unsigned int hash = 0;
    for (std::uint64_t word = 0; rest.size() >= sizeof word; rest.remove_prefix(sizeof word)) {
        std::memcpy(&word, rest.data(), sizeof word);
        hash = hash * FactorToThe(sizeof word) + HashOfWord(word ^ kTopBits) - HashOfWord(kTopBits);
    }
    for (const char c : rest)
        hash = hash * kFactor + static_cast<unsigned int>(static_cast<signed char>(c));
    return hash;
}

unsigned int HashKey(const CCA_WString& key) {
    unsigned int hash = 0;
    for (int i = 0; i < key.GetLength(); ++i)
        hash = hash * kFactor + key[i];
    return hash;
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
