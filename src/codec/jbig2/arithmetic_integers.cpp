/*
 * Builds numbers from single MqDecoder decisions, each made in a context that the number's earlier
 * bits select; the contexts keep what they learn from one call to the next.
 */
#include "codec/jbig2/arithmetic_integers.h"

namespace tessel {

std::optional<std::int64_t> ArithmeticInteger::Decode(MqDecoder& decoder) {
    // The bits so far, behind a leading 1; past eight of them only the latest eight count.
    unsigned int history = 1;
    const auto bit = [&] {
        const unsigned int value = decoder.Decode(m_contexts[history]);
        // Setting bit 8 again after the shift keeps the index within 256 to 511, inside the 512
        // contexts.
        history = history < 256 ? history << 1 | value : ((history << 1 | value) & 511) | 256;
        return value;
    };
    const auto bits = [&](int count) {
        std::int64_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 1 | bit();
        return value;
    };
    // A prefix of ones chooses how many bits follow and what they are added to.
    struct Range {
        int bits;
        std::int64_t offset;
    };
    constexpr Range kRanges[] = {{2, 0}, {4, 4}, {6, 20}, {8, 84}, {12, 340}, {32, 4436}};
    const unsigned int negative = bit();
    std::size_t range = 0;
    // The limit is tested before a bit is read, so five ones end the prefix without a closing
    // zero. 1, 1, 0 selects six bits plus 20: 20 to 83.
    while (range + 1 < std::size(kRanges) && bit())
        ++range;
    const std::int64_t magnitude = bits(kRanges[range].bits) + kRanges[range].offset;
    if (negative && magnitude == 0)
        return std::nullopt;
    return negative ? -magnitude : magnitude;
}

std::optional<ArithmeticSymbolId> ArithmeticSymbolId::Make(int codeLength) {
    constexpr int kLongestCode = 30;
    if (codeLength < 0 || codeLength > kLongestCode)
        return std::nullopt;
    ArithmeticSymbolId id;
    id.m_codeLength = codeLength;
    id.m_contexts = Buffer<MqContext>::Zeroed(std::size_t{1} << codeLength);
    if (!id.m_contexts)
        return std::nullopt;
    return id;
}

std::uint32_t ArithmeticSymbolId::Decode(MqDecoder& decoder) {
    std::uint32_t history = 1;
    for (int i = 0; i < m_codeLength; ++i)
        history = history << 1 | decoder.Decode(m_contexts[history]);
    // Takes off the leading 1: bits 1, 0, 1 make history 13, and 13 - 8 is 5. Length 0 reads
    // nothing and gives 0.
    return history - (std::uint32_t{1} << m_codeLength);
}

}  // namespace tessel
