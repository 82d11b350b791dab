/*
 * Codes bits arithmetically: each narrows an interval that starts at `m_code` and is `m_interval`
 * wide, and the high bits of the start leave as bytes. EncodeAndAdapt() picks the part for the
 * bit, moves the context through the state table and doubles the interval until it is wide enough
 * again, calling ShiftByteOut() whenever `m_shiftsToNextByte` runs out. A failed allocation is
 * only remembered in `m_failed`, so coding goes on without output until Finish() returns an empty
 * buffer. Finish() gives the bytes away and so comes last.
 */
#include "codec/mq_encoder.h"

namespace tessel {
namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kEndMarker = 0xAC;
constexpr std::uint32_t kCarry = 1U << 27;

}  // namespace

// Table E.1.
constexpr MqState kMqStates[] = {
    {0x5601, 1, 1, true},    {0x3401, 2, 6, false},   {0x1801, 3, 9, false},
    {0x0AC1, 4, 12, false},  {0x0521, 5, 29, false},  {0x0221, 38, 33, false},
    {0x5601, 7, 6, true},    {0x5401, 8, 14, false},  {0x4801, 9, 14, false},
    {0x3801, 10, 14, false}, {0x3001, 11, 17, false}, {0x2401, 12, 18, false},
    {0x1C01, 13, 20, false}, {0x1601, 29, 21, false}, {0x5601, 15, 14, true},
    {0x5401, 16, 14, false}, {0x5101, 17, 15, false}, {0x4801, 18, 16, false},
    {0x3801, 19, 17, false}, {0x3401, 20, 18, false}, {0x3001, 21, 19, false},
    {0x2801, 22, 19, false}, {0x2401, 23, 20, false}, {0x2201, 24, 21, false},
    {0x1C01, 25, 22, false}, {0x1801, 26, 23, false}, {0x1601, 27, 24, false},
    {0x1401, 28, 25, false}, {0x1201, 29, 26, false}, {0x1101, 30, 27, false},
    {0x0AC1, 31, 28, false}, {0x09C1, 32, 29, false}, {0x08A1, 33, 30, false},
    {0x0521, 34, 31, false}, {0x0441, 35, 32, false}, {0x02A1, 36, 33, false},
    {0x0221, 37, 34, false}, {0x0141, 38, 35, false}, {0x0111, 39, 36, false},
    {0x0085, 40, 37, false}, {0x0049, 41, 38, false}, {0x0025, 42, 39, false},
    {0x0015, 43, 40, false}, {0x0009, 44, 41, false}, {0x0005, 45, 42, false},
    {0x0001, 45, 43, false}, {0x5601, 46, 46, false},
};

// The interval has already lost the unlikely bit's share.
void MqEncoder::EncodeAndAdapt(MqContext& context, unsigned int bit) {
    const MqState& state = kMqStates[context.state];
    // With 0x3000 left and a share of 0x5601, the likely bit takes the 0x5601 at the bottom and
    // the unlikely one the 0x3000 above it.
    const bool isLikely = bit == context.likelyBit;
    // The likely bit gets the larger part of the interval, whichever that is.
    if (isLikely == (m_interval >= state.unlikelyShare))
        m_code += state.unlikelyShare;
    else
        m_interval = state.unlikelyShare;
    context.state = isLikely ? state.afterLikely : state.afterUnlikely;
    context.likelyBit ^= !isLikely && state.swapsLikelyBit;

    // The first doubling is not tested for, so a bit may come here only if it leaves the interval
    // below kLeastInterval.
    do {
        m_interval <<= 1;
        m_code <<= 1;
        if (--m_shiftsToNextByte == 0)
            ShiftByteOut();
    } while (m_interval < kLeastInterval);
}

// The byte after a marker prefix takes seven bits only, which leaves it room for a carry.
void MqEncoder::ShiftByteOut() {
    bool followsPrefix = false;
    if (m_size > 0) {
        std::uint8_t& last = m_bytes[m_size - 1];
        // With 0x0A490000, a last byte of 0x12 becomes 0x13 and 0x02490000 remains, which gives
        // the byte 0x49 and a rest of 0x10000. Behind 0xFF the carry stays in `m_code` and becomes
        // the top bit of the next byte.
        if (last != kMarkerPrefix && m_code >= kCarry) {
            ++last;
            m_code -= kCarry;
        }
        // Tested after the carry, which may have just turned 0xFE into 0xFF.
        followsPrefix = last == kMarkerPrefix;
    }
    m_shiftsToNextByte = followsPrefix ? 7 : 8;
    const std::uint32_t unit = kCarry >> m_shiftsToNextByte;
    Append(static_cast<std::uint8_t>(m_code / unit));
    m_code %= unit;
}

void MqEncoder::Append(std::uint8_t byte) {
    constexpr std::size_t kFirstCapacity = 4096;
    // The capacity goes from 4096 to 8192, 16384 and so on. After a failure it is not tried again.
    if (!m_failed && m_size == m_bytes.size())
        m_failed = !m_bytes.Resize(std::max(2 * m_size, kFirstCapacity));
    if (!m_failed)
        m_bytes[m_size++] = byte;
}

Buffer<std::uint8_t> MqEncoder::Finish() {
    // As many ones as the interval allows, because that is what a decoder reads after the marker.
    const std::uint32_t end = m_code + m_interval;
    m_code |= 2 * kLeastInterval - 1;
    if (m_code >= end)
        m_code -= kLeastInterval;
    for (int i = 0; i < 2; ++i) {
        m_code <<= m_shiftsToNextByte;
        ShiftByteOut();
    }
    // A last byte of 0xFF already serves as the prefix of the end marker.
    if (!m_failed && m_bytes[m_size - 1] != kMarkerPrefix)
        Append(kMarkerPrefix);
    Append(kEndMarker);
    // Tested this late because appending the marker can fail too.
    if (m_failed)
        return {};
    return Buffer<std::uint8_t>::Adopt(m_bytes.Release(), m_size);
}

}  // namespace tessel
