#include "codec/bmp_rle.h"

#include <algorithm>
#include <array>

#include "foundation/stream_util.h"

namespace tessel {
namespace {

// What follows a count of 0. Any other value is the length of a literal.
enum Escape : std::uint8_t { kEndOfRow = 0, kEndOfBitmap = 1, kDelta = 2 };

// Hands out single bytes from blocks, and gives the unused ones back to the reader at the end.
class ByteSource {
public:
    explicit ByteSource(ICA_StreamReader& reader) : m_reader(reader) {}
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;
    ~ByteSource() { m_reader.SetPosition(m_reader.GetPosition() - (m_size - m_used)); }

    [[nodiscard]] bool Next(std::uint8_t& byte) {
        if (m_used == m_size && !Refill())
            return false;
        byte = m_block[m_used++];
        return true;
    }

private:
    static constexpr unsigned int kBlockSize = 4096;

    bool Refill() {
        const unsigned int size = std::min(RemainingBytes(m_reader), kBlockSize);
        if (size == 0 || !Read(m_reader, std::span(m_block).first(size)))
            return false;
        m_size = size;
        m_used = 0;
        return true;
    }

    ICA_StreamReader& m_reader;
    std::array<std::uint8_t, kBlockSize> m_block;
    unsigned int m_size = 0;
    unsigned int m_used = 0;
};

class RunDecoder {
public:
    RunDecoder(ICA_StreamReader& reader, BmpCompression compression, CCA_Dib& dib)
        : m_source(reader), m_dib(dib), m_nibbles(compression == BmpCompression::Rle4) {}

    std::optional<int> Decode() {
        std::uint8_t count = 0;
        std::uint8_t value = 0;
        while (m_y < m_dib.GetHeight() && m_source.Next(count) && m_source.Next(value)) {
            if (count > 0) {
                Repeat(value, Claim(count));
            } else if (value == kEndOfRow) {
                m_x = 0;
                ++m_y;
            } else if (value == kEndOfBitmap) {
                break;
            } else if (value == kDelta) {
                if (!Move())
                    break;
            } else {
                const std::span<std::uint8_t> pixels = Claim(value);
                if (!ReadLiteral(pixels))
                    return m_nibbles ? std::optional(RowsReached()) : std::nullopt;
                if (!SkipPadding(pixels.size()))
                    break;
            }
        }
        return RowsReached();
    }

private:
    // A run writes only to its own row and the rows below it, which come earlier in the file.
    int RowsReached() const { return std::min(m_y + 1, m_dib.GetHeight()); }

    // The next `count` pixels. They may run on through the rows below, up to the bitmap's last.
    std::span<std::uint8_t> Claim(std::int64_t count) {
        const std::int64_t room = std::int64_t{m_y} * m_dib.GetPitch() + m_dib.GetWidth() - m_x;
        const std::span pixels(m_dib.GetScanline(m_dib.GetHeight() - 1 - m_y) + m_x,
                               std::min(count, room));
        m_x += std::ssize(pixels);
        return pixels;
    }

    void Repeat(std::uint8_t value, std::span<std::uint8_t> pixels) const {
        if (!m_nibbles) {
            std::fill(pixels.begin(), pixels.end(), value);
            return;
        }
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = NibbleOf(value, i);
    }

    bool Move() {
        std::uint8_t right = 0;
        std::uint8_t up = 0;
        if (!m_source.Next(right) || !m_source.Next(up))
            return false;
        m_x = std::min<std::int64_t>(m_x + right, m_dib.GetWidth() - 1);
        m_y = std::min(m_y + up, m_dib.GetHeight() - 1);
        return true;
    }

    bool ReadLiteral(std::span<std::uint8_t> pixels) {
        std::uint8_t byte = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const bool needsByte = !m_nibbles || i % 2 == 0;
            if (needsByte && !m_source.Next(byte))
                return false;
            pixels[i] = m_nibbles ? NibbleOf(byte, i) : byte;
        }
        return true;
    }

    // A literal takes an even number of bytes.
    bool SkipPadding(std::size_t pixels) {
        const std::size_t bytes = m_nibbles ? (pixels + 1) / 2 : pixels;
        std::uint8_t padding = 0;
        return bytes % 2 == 0 || m_source.Next(padding);
    }

    ByteSource m_source;
    CCA_Dib& m_dib;
    bool m_nibbles;
    std::int64_t m_x = 0;
    int m_y = 0;  // From the bottom.
};

}  // namespace

std::optional<int> DecodeBmpRuns(ICA_StreamReader& reader, BmpCompression compression,
                                 CCA_Dib& dib) {
    return RunDecoder(reader, compression, dib).Decode();
}

}  // namespace tessel
