// The adaptive arithmetic decoder of JBIG2 (ITU-T T.88, annex E), the twin of MqEncoder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/mq_encoder.h"

namespace tessel {

// Decodes one segment's data. Past the end of the data it reads what the marker 0xFF 0xAC stands
// for, as T.88 asks, so a decoder never fails; Exhausted() tells when what it decodes no longer
// comes from the data.
class MqDecoder {
public:
    explicit MqDecoder(std::span<const std::uint8_t> data);

    // One bit in the situation that `context` has learnt about.
    unsigned int Decode(MqContext& context) {
        const MqState& state = kMqStates[context.state];
        m_interval -= state.unlikelyShare;
        if ((m_code >> 16) >= m_interval)
            return DecodeSlowly(context);
        if (m_interval >= kLeastInterval)
            return context.likelyBit;
        return DecodeLikelyAndRenormalise(context);
    }

    // Decodes `count` zeros in one step if that is what the data hold and they would teach the
    // context nothing; otherwise decodes none.
    [[nodiscard]] bool TryDecodeZeros(const MqContext& context, unsigned int count) {
        const std::uint32_t share = count * kMqStates[context.state].unlikelyShare;
        if (context.likelyBit != 0 || m_interval < kLeastInterval + share ||
            (m_code >> 16) >= m_interval - share)
            return false;
        m_interval -= share;
        return true;
    }

    // Decodes as many zeros as it can in one step, up to `most`, where they teach the context
    // nothing; tells how many.
    std::uint32_t DecodeZeroRun(const MqContext& context, std::uint32_t most) {
        const std::uint32_t share = kMqStates[context.state].unlikelyShare;
        const std::uint32_t code = m_code >> 16;
        if (context.likelyBit != 0 || m_interval < kLeastInterval + share ||
            code + share >= m_interval)
            return 0;
        // Each zero takes `share` from the interval, which must stay above the code and the least.
        const std::uint32_t room = std::min(m_interval - kLeastInterval, m_interval - code - 1);
        const std::uint32_t count = std::min(most, room / share);
        m_interval -= count * share;
        return count;
    }

    // Whether the decoder has gone so far past the end of its data that nothing it decodes now
    // depends on the data. Text and symbols, which code their numbers in the data, end there;
    // regions of pixels do not, as an encoder may rightly leave out a white end of any length.
    bool Exhausted() const { return m_bytesMadeUp > kMadeUpBytesAllowed; }

    // The bytes of the data read so far.
    std::size_t BytesRead() const { return m_position; }

private:
    static constexpr std::uint32_t kLeastInterval = 0x8000;
    // The decoder reads two or three bytes beyond what the encoder wrote. Where every decision
    // codes part of a number, a few more can only be an encoder's leaving out of its last bytes;
    // many more are numbers that nobody coded.
    static constexpr std::uint32_t kMadeUpBytesAllowed = 16;

    unsigned int DecodeSlowly(MqContext& context);
    unsigned int DecodeLikelyAndRenormalise(MqContext& context);
    void Renormalise();
    void ReadByte();

    std::span<const std::uint8_t> m_data;
    std::size_t m_position = 0;
    std::uint32_t m_code = 0;      // C
    std::uint32_t m_interval = 0;  // A
    int m_bitsLeft = 0;            // CT
    std::uint64_t m_bytesMadeUp = 0;
};

}  // namespace tessel
