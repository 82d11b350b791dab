// Writes a page as one generic region: template 0 with typical prediction (ITU-T T.88, 6.2).

#include <algorithm>
#include <array>
#include <functional>

#include "codec/byte_order.h"
#include "codec/codecs.h"
#include "codec/jbig2/segments.h"
#include "codec/mq_encoder.h"
#include "codec/signatures.h"
#include "foundation/byte_cursor.h"

namespace tessel {
namespace {

// With the four movable pixels at their usual places, the context of pixel X is three plain runs:
//
//       15 14 13 12 11
//    10  9  8  7  6  5  4
//  3  2  1  0  X
constexpr std::int8_t kMovablePixels[] = {3, -1, -3, -1, 2, -2, -2, -2};
constexpr std::size_t kContextCount = 1 << 16;
// Codes whether a row begins or ends a series of rows that repeat the one above.
constexpr std::size_t kRepeatContext = 0x9B25;

// The byte that is being coded in the middle of its two neighbours, for each of three rows.
struct Window {
    std::uint32_t twoAbove = 0;
    std::uint32_t above = 0;
    std::uint32_t row = 0;

    // `bit` is the pixel's place in the window: 15 for the middle byte's first, 8 for its last.
    std::uint32_t ContextAt(int bit) const {
        return (twoAbove >> (bit - 2) & 0x1F) << 11 | (above >> (bit - 3) & 0x7F) << 4 |
               (row >> (bit + 1) & 0x0F);
    }

    bool IsBlank() const { return ((twoAbove | above | row) & 0xFFFFFF) == 0; }
};

class RegionCoder {
public:
    // Each row has a blank byte to spare at its end.
    explicit RegionCoder(int width)
        : m_width(width),
          m_rowSize((width + std::size_t{7}) / 8),
          m_contexts(Buffer<MqContext>::Zeroed(kContextCount)) {
        for (Buffer<std::uint8_t>* row : {&m_twoAbove, &m_above, &m_row})
            *row = Buffer<std::uint8_t>::Zeroed(m_rowSize + 1);
    }

    // The set bits of `binary` are white. The result tests false when memory runs out.
    Buffer<std::uint8_t> Encode(const CCA_Dib& binary) {
        if (!m_contexts || !m_twoAbove || !m_above || !m_row)
            return {};
        bool wasRepeat = false;
        for (int y = 0; y < binary.GetHeight(); ++y) {
            Advance(binary.GetScanline(y));
            const bool isRepeat = std::ranges::equal(m_row, m_above);
            m_coder.Encode(m_contexts[kRepeatContext], isRepeat != wasRepeat);
            wasRepeat = isRepeat;
            if (!isRepeat)
                EncodeRow();
        }
        return m_coder.Finish();
    }

private:
    // In JBIG2 a set bit is black, and whatever lies beyond the edges is white.
    void Advance(const std::uint8_t* whiteBits) {
        std::swap(m_twoAbove, m_above);
        std::swap(m_above, m_row);
        std::transform(whiteBits, whiteBits + m_rowSize, m_row.data(), std::bit_not());
        m_row[m_rowSize - 1] &= 0xFF << (8 * m_rowSize - m_width);
    }

    void EncodeRow() {
        Window window = {m_twoAbove[0], m_above[0], m_row[0]};
        for (std::size_t i = 0; i < m_rowSize; ++i) {
            window = {window.twoAbove << 8 | m_twoAbove[i + 1], window.above << 8 | m_above[i + 1],
                      window.row << 8 | m_row[i + 1]};
            const int pixels = static_cast<int>(std::min<std::size_t>(m_width - 8 * i, 8));
            if (window.IsBlank() && m_coder.TryEncodeZeros(m_contexts[0], pixels))
                continue;
            for (int bit = 15; bit > 15 - pixels; --bit)
                m_coder.Encode(m_contexts[window.ContextAt(bit)], window.row >> bit & 1);
        }
    }

    std::size_t m_width;
    std::size_t m_rowSize;
    Buffer<MqContext> m_contexts;
    Buffer<std::uint8_t> m_twoAbove;
    Buffer<std::uint8_t> m_above;
    Buffer<std::uint8_t> m_row;
    MqEncoder m_coder;
};

// Puts the headers around the coded region.
class FileWriter {
public:
    bool WriteFile(ICA_StreamWriter& writer, const CCA_Dib& page,
                   std::span<const std::uint8_t> region) {
        PutFileHeader();
        PutPageInformation(page);
        PutRegionHeader(page, region.size());
        if (!Flush(writer) || !Write(writer, region))
            return false;
        PutSegmentHeader(Jbig2SegmentType::EndOfPage, kPage, 0);
        PutSegmentHeader(Jbig2SegmentType::EndOfFile, kNoPage, 0);
        return Flush(writer);
    }

private:
    static constexpr std::uint8_t kNoPage = 0;
    static constexpr std::uint8_t kPage = 1;

    void PutFileHeader() {
        constexpr std::uint32_t kPageCount = 1;
        for (const char byte : kJbig2Signature)
            m_out.U8(byte);
        m_out.U8(kJbig2Sequential);
        PutNumber(kPageCount);
    }

    void PutPageInformation(const CCA_Dib& page) {
        constexpr std::size_t kSize = 19;
        constexpr std::uint8_t kLossless = 0x01;
        PutSegmentHeader(Jbig2SegmentType::PageInformation, kPage, kSize);
        PutNumber(page.GetWidth());
        PutNumber(page.GetHeight());
        PutNumber(0);  // No resolution across,
        PutNumber(0);  // nor down.
        m_out.U8(kLossless);
        m_out.U16(0);  // No stripes.
    }

    void PutRegionHeader(const CCA_Dib& page, std::size_t codedSize) {
        constexpr std::size_t kSize = kJbig2RegionInformationBytes + 1 + sizeof kMovablePixels;
        constexpr std::uint8_t kCombineWithOr = 0;
        constexpr std::uint8_t kTemplate0WithPrediction = 0x08;
        PutSegmentHeader(Jbig2SegmentType::ImmediateGenericRegion, kPage, kSize + codedSize);
        PutNumber(page.GetWidth());
        PutNumber(page.GetHeight());
        PutNumber(0);  // At the left,
        PutNumber(0);  // and at the top.
        m_out.U8(kCombineWithOr);
        m_out.U8(kTemplate0WithPrediction);
        for (const std::int8_t offset : kMovablePixels)
            m_out.U8(offset);
    }

    void PutSegmentHeader(Jbig2SegmentType type, std::uint8_t page, std::size_t dataSize) {
        PutNumber(m_segments++);
        m_out.U8(static_cast<std::uint8_t>(type));
        m_out.U8(0);  // It refers to no other segment.
        m_out.U8(page);
        PutNumber(static_cast<std::uint32_t>(dataSize));
    }

    void PutNumber(std::uint32_t number) { PutBigEndian32(m_out, number); }

    bool Flush(ICA_StreamWriter& writer) {
        const std::size_t size = m_out.Position();
        m_out.Seek(0);
        return Write(writer, std::span(m_bytes).first(size));
    }

    std::array<std::uint8_t, 128> m_bytes;
    ByteWriter m_out{m_bytes};
    std::uint32_t m_segments = 0;
};

class CCA_Jb2Encoder final : public ImageEncoder {
    bool EncodeImage(const CCA_Dib& dib, ICA_StreamWriter& writer) override {
        const DibPtr binary(CA_ConvertToBinary(&dib, CA_BinaryAlgorithm_Otsu));
        if (!binary)
            return false;
        const Buffer<std::uint8_t> region = RegionCoder(binary->GetWidth()).Encode(*binary);
        return region && FileWriter().WriteFile(writer, *binary, region.span());
    }
};

}  // namespace

EncoderPtr MakeJbig2Encoder() {
    return MakeUnique<CCA_Jb2Encoder>();
}

}  // namespace tessel
