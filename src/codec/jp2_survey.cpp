#include "codec/jp2_survey.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "codec/byte_order.h"
#include "codec/signatures.h"
#include "foundation/byte_cursor.h"

namespace tessel {
namespace {

// Markers, by the names that ITU-T T.800 gives them.
constexpr std::uint32_t kSoc = 0xFF4F;
constexpr std::uint32_t kSiz = 0xFF51;
constexpr std::uint32_t kCod = 0xFF52;
constexpr std::uint32_t kCoc = 0xFF53;
constexpr std::uint32_t kSot = 0xFF90;
constexpr std::uint32_t kSod = 0xFF93;
constexpr std::uint32_t kEoc = 0xFFD9;
// The other segments that OpenJPEG knows. It crosses an unknown one word by word.
constexpr std::array<std::uint32_t, 17> kOtherSegments = {
    0xFF50, 0xFF55, 0xFF57, 0xFF58, 0xFF59, 0xFF5C, 0xFF5D, 0xFF5E, 0xFF5F,
    0xFF60, 0xFF61, 0xFF63, 0xFF64, 0xFF74, 0xFF75, 0xFF77, 0xFF78};

constexpr std::size_t kWordBytes = 2;
// Enough for all that is read of any segment.
constexpr std::size_t kSegmentBytes = 64;
constexpr std::uint32_t kMaxOneByteComponents = 256;

// A tile takes its SOT and SOD markers, and a packet at least one byte.
constexpr double kLeastTileBytes = 14;
// Packets are overrated where components are subsampled or one coding style overrides another.
constexpr double kPacketsPerByte = 8;
// So much may be missing, so that a small file that is merely cut off gets OpenJPEG's own verdict.
constexpr double kSpareBytes = 32 * 1024;
// OpenJPEG keeps about this much state for every code-block, however few samples it holds. So the
// code-blocks of a tile may take half as much as its samples, and so much more.
constexpr double kCodeBlockBytes = 400;
constexpr double kCodeBlockBytesPerSampleByte = 0.5;
constexpr double kSpareCodeBlockBytes = 64 << 20;
constexpr double kSampleBytes = 4;
// Of the usual 64 x 64 samples, this many make sixteen times the largest bitmap.
constexpr double kMaxCodeBlocksPerTile = 1 << 22;
// Every tile sets up all of its code-blocks, even those of resolutions that are not wanted. So the
// image may have more than one tile's worth of them only in proportion to the file.
constexpr double kCodeBlocksPerByte = 64;

constexpr std::uint8_t kHasPrecinctSizes = 0x01;
constexpr std::uint8_t kDefaultPrecinctSizes = 0xFF;
constexpr int kLeastCodeBlockExponent = 2;

// The counts are floating-point numbers because they need not be exact, and cannot overflow.
struct Extent {
    double width = 0;
    double height = 0;

    // How many cells of 2^x by 2^y it takes to cover this.
    double Cells(int x, int y) const {
        return std::ceil(std::ldexp(width, -x)) * std::ceil(std::ldexp(height, -y));
    }
};

Extent ReadExtent(ByteCursor& fields) {
    const double width = BigEndian(fields.Take(4));
    const double height = BigEndian(fields.Take(4));
    return {width, height};
}

class CodestreamSurveyor {
public:
    CodestreamSurveyor(FileSource& source, Jp2Survey& survey)
        : m_source(source),
          m_survey(survey),
          m_budget(static_cast<double>(source.Size()) + kSpareBytes) {}

    void Run(std::uint64_t offset) {
        if (WordAt(offset) != kSoc)
            return;
        offset += kWordBytes;
        m_survey.canReadHeader = WordAt(offset) == kSiz;
        while (offset < m_source.Size() && m_survey.canReadHeader && !m_source.HasFailed())
            offset = WithinTilePart(offset, Visit(offset));
    }

private:
    std::uint32_t WordAt(std::uint64_t offset) {
        std::array<std::uint8_t, kWordBytes> word;
        return m_source.ReadAt(offset, word) ? BigEndian(word) : 0;
    }

    // Nothing in a tile-part leads past the next one: OpenJPEG skips an unwanted tile unread.
    std::uint64_t WithinTilePart(std::uint64_t offset, std::uint64_t next) {
        const bool leaves = offset < m_tilePartEnd && next > m_tilePartEnd;
        return leaves && WordAt(m_tilePartEnd) == kSot ? m_tilePartEnd : next;
    }

    // Gives the offset of the next marker.
    std::uint64_t Visit(std::uint64_t offset) {
        const std::uint32_t marker = WordAt(offset);
        const std::uint64_t body = offset + kWordBytes;
        if (marker == kSod || marker == kEoc)
            return m_source.Size();
        if (std::count(kOtherSegments.begin(), kOtherSegments.end(), marker) > 0)
            return body + WordAt(body);
        if (marker != kSiz && marker != kCod && marker != kCoc && marker != kSot)
            return body;

        const std::uint32_t length = WordAt(body);
        std::array<std::uint8_t, kSegmentBytes> buffer;
        const auto segment = std::span(buffer).first(std::min<std::size_t>(length, kSegmentBytes));
        if (!m_source.ReadAt(body, segment))
            return m_source.Size();
        ByteCursor fields(segment);
        fields.Skip(kWordBytes);
        if (marker == kSiz)
            VisitSize(fields);
        else if (marker == kCod)
            VisitCodingStyle(fields);
        else if (marker == kCoc)
            VisitComponentStyle(fields);
        else
            VisitTilePart(fields, offset);
        return body + length;
    }

    void VisitSize(ByteCursor& fields) {
        fields.Skip(kWordBytes);  // Capabilities.
        const Extent end = ReadExtent(fields);
        const Extent origin = ReadExtent(fields);
        const Extent tile = ReadExtent(fields);
        const Extent tileOrigin = ReadExtent(fields);
        m_components = BigEndian(fields.Take(kWordBytes));
        m_scope = {end.width - origin.width, end.height - origin.height};
        m_tile = {std::min(tile.width, m_scope.width), std::min(tile.height, m_scope.height)};
        m_tilesInScope = std::ceil((end.width - tileOrigin.width) / std::max(tile.width, 1.0)) *
                         std::ceil((end.height - tileOrigin.height) / std::max(tile.height, 1.0));
        m_survey.canReadHeader = m_tilesInScope * (kLeastTileBytes + m_components) <= m_budget;
    }

    void VisitTilePart(ByteCursor& fields, std::uint64_t offset) {
        fields.Skip(kWordBytes);  // The tile's index.
        m_tilePartEnd = offset + BigEndian(fields.Take(4));
        m_scope = m_tile;
        m_tilesInScope = 1;
    }

    void VisitCodingStyle(ByteCursor& fields) {
        const std::uint8_t style = fields.U8();
        fields.Skip(1);  // Progression order.
        m_layers = std::max(m_layers, BigEndian(fields.Take(kWordBytes)));
        fields.Skip(1);  // Component transform.
        CheckCoding(fields, style, m_components);
    }

    void VisitComponentStyle(ByteCursor& fields) {
        fields.Skip(m_components <= kMaxOneByteComponents ? 1 : 2);  // The component's index.
        const std::uint8_t style = fields.U8();
        CheckCoding(fields, style, 1);
    }

    void CheckCoding(ByteCursor& fields, std::uint8_t style, double components) {
        const int levels = fields.U8();
        const int blockX = fields.U8() + kLeastCodeBlockExponent;
        const int blockY = fields.U8() + kLeastCodeBlockExponent;
        fields.Skip(2);  // Code-block style and wavelet.

        double precincts = 0;
        double tileCodeBlocks = 0;
        for (int reduction = levels; reduction >= 0 && fields.Ok(); --reduction) {
            const int sizes = style & kHasPrecinctSizes ? fields.U8() : kDefaultPrecinctSizes;
            const int x = sizes & 0x0F;
            const int y = sizes >> 4;
            precincts += std::max(m_scope.Cells(x + reduction, y + reduction), m_tilesInScope);
            tileCodeBlocks = std::max(
                tileCodeBlocks,
                m_tile.Cells(std::min(x, blockX) + reduction, std::min(y, blockY) + reduction));
        }
        m_packets += precincts * components * m_layers;
        tileCodeBlocks *= components;
        m_codeBlocks += tileCodeBlocks * m_tilesInScope;
        const double tileSampleBytes = m_tile.width * m_tile.height * components * kSampleBytes;
        const bool hasAffordableCodeBlocks =
            tileCodeBlocks * kCodeBlockBytes <=
            kSpareCodeBlockBytes + tileSampleBytes * kCodeBlockBytesPerSampleByte;
        if (m_packets > m_budget * kPacketsPerByte || !hasAffordableCodeBlocks ||
            m_codeBlocks > kMaxCodeBlocksPerTile + m_budget * kCodeBlocksPerByte)
            m_survey.canDecode = false;
    }

    FileSource& m_source;
    Jp2Survey& m_survey;
    double m_budget;
    // What a coding style applies to: the image in the main header, and after that one tile.
    Extent m_scope;
    double m_tilesInScope = 1;
    Extent m_tile;
    double m_packets = 0;
    double m_codeBlocks = 0;
    std::uint32_t m_components = 0;
    // The most so far, because a component's style may go with any earlier coding style.
    std::uint32_t m_layers = 1;
    std::uint64_t m_tilePartEnd = 0;
};

// The boxes of a JP2 file.

constexpr std::uint32_t kLengthFollows = 1;
constexpr std::size_t kLongLengthBytes = 8;

struct Box {
    std::array<std::uint8_t, 8> header;
    std::uint64_t content;
    std::uint64_t end;

    bool Is(std::string_view type) const { return StartsWith(std::span(header).last<4>(), type); }
};

// A box whose length makes no sense reaches to the end of the file.
std::optional<Box> ReadBox(FileSource& source, std::uint64_t offset) {
    Box box;
    if (!source.ReadAt(offset, box.header))
        return std::nullopt;
    std::uint32_t length = BigEndian(std::span(box.header).first<4>());
    std::array<std::uint8_t, kLongLengthBytes> longLength;
    if (length == kLengthFollows && source.Read(longLength))
        length = BigEndian(std::span(longLength).last<4>());
    box.content = source.Position();
    box.end = offset + length >= box.content ? offset + length : source.Size();
    return box;
}

void VisitPalette(FileSource& source, const Box& box, Jp2Survey& survey) {
    std::array<std::uint8_t, 3> rowsAndColumns;
    if (box.Is("pclr") && source.ReadAt(box.content, rowsAndColumns))
        survey.paletteColumns =
            std::max<std::uint32_t>(survey.paletteColumns, rowsAndColumns.back());
}

void VisitHeaderBoxes(FileSource& source, const Box& header, Jp2Survey& survey) {
    for (auto box = ReadBox(source, header.content); box && box->content <= header.end;
         box = ReadBox(source, box->end))
        VisitPalette(source, *box, survey);
}

}  // namespace

Jp2Survey SurveyJp2File(FileSource& source) {
    Jp2Survey survey;
    for (auto box = ReadBox(source, 0); box; box = ReadBox(source, box->end)) {
        if (box->Is("jp2c")) {
            CodestreamSurveyor(source, survey).Run(box->content);
            break;
        }
        if (box->Is("jp2h"))
            VisitHeaderBoxes(source, *box, survey);
        else
            VisitPalette(source, *box, survey);
    }
    return survey;
}

Jp2Survey SurveyJp2Codestream(FileSource& source) {
    Jp2Survey survey;
    CodestreamSurveyor(source, survey).Run(0);
    return survey;
}

}  // namespace tessel
