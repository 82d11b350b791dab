#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

constexpr std::size_t kBlockSize = 16;

// The hash of a text that goes on with `more` after a start whose hash is `hash`.
unsigned int Extend(unsigned int hash, std::string_view more) {
    for (const char c : more)
        hash = hash * kFactor + static_cast<unsigned int>(static_cast<signed char>(c));
    return hash;
}

unsigned int HashOfBlock(const char* block) {
#ifdef __SSE2__
    // All neighbouring bytes are joined at once, then all neighbouring pairs, which is what makes
    // long keys cheap.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i earlier = _mm_srai_epi16(_mm_slli_epi16(bytes, 8), 8);
    const __m128i later = _mm_srai_epi16(bytes, 8);
    const __m128i pairs = _mm_add_epi16(_mm_mullo_epi16(earlier, _mm_set1_epi16(kFactor)), later);
    const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(1 << 16 | FactorToThe(2)));
    unsigned int hash = 0;
    for (const unsigned int quad : std::bit_cast<std::array<unsigned int, 4>>(quads))
        hash = hash * FactorToThe(4) + quad;
    return hash;
#else
    return Extend(0, {block, kBlockSize});
#endif
}

}  // namespace

int CalcHashTableSize(int count) {
    return *std::lower_bound(std::begin(kTableSizes), std::end(kTableSizes) - 1, count);
}

unsigned int HashKey(const CCA_String& key) {
    std::string_view rest = tessel::ViewOf(key);
    unsigned int hash = 0;
    for (; rest.size() >= kBlockSize; rest.remove_prefix(kBlockSize))
        hash = hash * FactorToThe(kBlockSize) + HashOfBlock(rest.data());
    return Extend(hash, rest);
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
