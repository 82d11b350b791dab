// The adaptive arithmetic coder of JBIG2 (ITU-T T.88, annex E).
#pragma once

#include <cstdint>

#include "foundation/buffer.h"

namespace tessel {

// What has been learnt about the bits that occur in one situation. It starts out zeroed.
struct MqContext {
    std::uint8_t state : 7;
    std::uint8_t likelyBit : 1;
};

// A row of the table of estimates.
struct MqState {
    std::uint16_t unlikelyShare;  // Qe, out of an interval of about 0xAAAA.
    std::uint8_t afterLikely;
    std::uint8_t afterUnlikely;
    bool swapsLikelyBit;
};

extern const MqState kMqStates[];

class MqEncoder {
public:
    void Encode(MqContext& context, unsigned int bit) {
        const unsigned int share = kMqStates[context.state].unlikelyShare;
        m_interval -= share;
        if (bit == context.likelyBit && m_interval >= kLeastInterval)
            m_code += share;
        else
            EncodeAndAdapt(context, bit);
    }

    // Codes `count` zeros in one step if they would teach the context nothing; otherwise none.
    [[nodiscard]] bool TryEncodeZeros(MqContext context, unsigned int count) {
        const unsigned int share = count * kMqStates[context.state].unlikelyShare;
        if (context.likelyBit != 0 || m_interval < kLeastInterval + share)
            return false;
        m_interval -= share;
        m_code += share;
        return true;
    }

    // Ends the data with its marker and hands it over. It tests false when memory ran out.
    [[nodiscard]] Buffer<std::uint8_t> Finish();

private:
    static constexpr std::uint32_t kLeastInterval = 0x8000;

    void EncodeAndAdapt(MqContext& context, unsigned int bit);
    void ShiftByteOut();
    void Append(std::uint8_t byte);

    std::uint32_t m_interval = kLeastInterval;  // A
    std::uint32_t m_code = 0;                   // C
    int m_shiftsToNextByte = 12;                // CT
    Buffer<std::uint8_t> m_bytes;
    std::size_t m_size = 0;
    bool m_failed = false;
};

}  // namespace tessel
