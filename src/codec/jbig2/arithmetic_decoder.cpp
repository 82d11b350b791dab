#include "codec/jbig2/arithmetic_decoder.h"

#include <algorithm>
#include <bit>

namespace tessel {

// The code register holds the complement of the data, as T.88 describes the decoder, so that the
// bytes after the end read as the marker does: all ones, which add nothing.
MqDecoder::MqDecoder(std::span<const std::uint8_t> data) : m_data(data) {
    m_code = static_cast<std::uint32_t>(m_data.empty() ? 0 : m_data[0] ^ 0xFF) << 16;
    ReadByte();
    m_code <<= 7;
    m_bitsLeft -= 7;
    m_interval = kLeastInterval;
}

void MqDecoder::ReadByte() {
    const auto byteAt = [&](std::size_t position) -> unsigned int {
        return position < m_data.size() ? m_data[position] : 0xFF;
    };
    if (byteAt(m_position) == 0xFF) {
        if (byteAt(m_position + 1) > 0x8F) {
            // A marker, or the end: the decoder stays where it is and reads ones.
            m_bitsLeft = 8;
            ++m_bytesMadeUp;
        } else {
            ++m_position;
            m_code += 0xFE00 - (byteAt(m_position) << 9);
            m_bitsLeft = 7;
        }
    } else {
        ++m_position;
        m_code += 0xFF00 - (byteAt(m_position) << 8);
        m_bitsLeft = 8;
    }
}

// Doubles the interval until it is at least kLeastInterval again, as many times at once as the
// bits that are left of the byte allow.
void MqDecoder::Renormalise() {
    int shifts = std::countl_zero(m_interval) - 16;
    while (shifts > 0) {
        if (m_bitsLeft == 0)
            ReadByte();
        const int step = std::min(shifts, m_bitsLeft);
        m_interval <<= step;
        m_code <<= step;
        m_bitsLeft -= step;
        shifts -= step;
    }
}

// The interval has lost the unlikely bit's share, and the code lies in the likely part.
unsigned int MqDecoder::DecodeLikelyAndRenormalise(MqContext& context) {
    const MqState& state = kMqStates[context.state];
    unsigned int bit = context.likelyBit;
    // The likely bit has the larger part of the interval, which may be the unlikely share.
    if (m_interval < state.unlikelyShare) {
        bit ^= 1;
        context.likelyBit ^= state.swapsLikelyBit;
        context.state = state.afterUnlikely;
    } else {
        context.state = state.afterLikely;
    }
    Renormalise();
    return bit;
}

// The code lies in the unlikely bit's share.
unsigned int MqDecoder::DecodeSlowly(MqContext& context) {
    const MqState& state = kMqStates[context.state];
    m_code -= m_interval << 16;
    unsigned int bit = context.likelyBit;
    if (m_interval < state.unlikelyShare) {
        context.state = state.afterLikely;
    } else {
        bit ^= 1;
        context.likelyBit ^= state.swapsLikelyBit;
        context.state = state.afterUnlikely;
    }
    m_interval = state.unlikelyShare;
    Renormalise();
    return bit;
}

}  // namespace tessel
