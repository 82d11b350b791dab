// Reads a JBIG2 segment's data bit by bit, most significant bit first, as MMR and Huffman coding
// need it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessel {

// Past the end of its bytes it reads zeros and remembers that it did, so that a decoder can test
// once, at a point of its choosing, whether the data ran out.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    // The next `count` bits, 1 to 32, without moving on.
    std::uint32_t Peek(int count) const {
        return static_cast<std::uint32_t>(Window() >> (64 - count));
    }

    void Skip(int count) { m_bit += static_cast<unsigned int>(count); }

    std::uint32_t Read(int count) {
        const std::uint32_t bits = Peek(count);
        Skip(count);
        return bits;
    }

    void SkipBytes(std::size_t count) { m_bit += 8 * std::uint64_t{count}; }

    void AlignToByte() { m_bit = (m_bit + 7) & ~std::uint64_t{7}; }

    // The bytes begun so far, the one that is part read included.
    std::size_t BytesUsed() const {
        const std::uint64_t used = (m_bit + 7) / 8;
        return used < m_bytes.size() ? static_cast<std::size_t>(used) : m_bytes.size();
    }

    // How many bits are still to come; none once the end is passed.
    std::uint64_t BitsLeft() const {
        const std::uint64_t total = 8 * std::uint64_t{m_bytes.size()};
        return m_bit < total ? total - m_bit : 0;
    }

    // Whether any bit read so far lay beyond the end.
    bool Overran() const { return m_bit > 8 * std::uint64_t{m_bytes.size()}; }

    // What is left of the bytes from the next whole one on.
    std::span<const std::uint8_t> RestFromByte() const {
        const std::uint64_t from = (m_bit + 7) / 8;
        return from < m_bytes.size() ? m_bytes.subspan(static_cast<std::size_t>(from))
                                     : std::span<const std::uint8_t>();
    }

private:
    // The next 64 bits or more, the first of them at the top.
    std::uint64_t Window() const {
        const std::uint64_t byte = m_bit / 8;
        std::uint64_t word = 0;
        if (byte + 8 <= m_bytes.size()) {
            for (int i = 0; i < 8; ++i)
                word = word << 8 | m_bytes[byte + i];
        } else {
            for (std::uint64_t i = byte; i < byte + 8; ++i)
                word = word << 8 | (i < m_bytes.size() ? m_bytes[i] : 0);
        }
        // The bits of the partial ninth byte are not needed: no read takes more than 32.
        return word << (m_bit % 8);
    }

    std::span<const std::uint8_t> m_bytes;
    std::uint64_t m_bit = 0;
};

}  // namespace tessel
