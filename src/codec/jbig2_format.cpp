#include "codec/jbig2_format.h"

#include "codec/signatures.h"
#include "foundation/byte_cursor.h"

namespace tessel {
namespace {

constexpr std::uint8_t kPageCountUnknown = 0x02;
constexpr std::uint8_t kSegmentTypeBits = 0x3F;
constexpr std::uint8_t kLongPageNumber = 0x40;
constexpr std::uint32_t kHeightUnknown = 0xFFFFFFFF;

struct SegmentHeader {
    Jbig2Segment type;
    std::uint32_t dataSize;
};

std::uint32_t ReadNumber(ByteCursor& in) {
    return __builtin_bswap32(in.U32());
}

// A count in three bits, or in 29 when those are all set; a flag for each; then their numbers.
void SkipReferences(ByteCursor& in, std::uint32_t segmentNumber) {
    constexpr std::uint64_t kLongForm = 7;
    constexpr std::uint32_t kLongCountBits = 0x1FFFFFFF;
    std::uint64_t count = ByteCursor(in).U8() >> 5;
    if (count == kLongForm) {
        count = ReadNumber(in) & kLongCountBits;
        in.Skip((count + 8) / 8);
    } else {
        in.Skip(1);
    }
    const int numberSize = segmentNumber <= 0x100 ? 1 : segmentNumber <= 0x10000 ? 2 : 4;
    in.Skip(count * numberSize);
}

SegmentHeader ReadSegmentHeader(ByteCursor& in) {
    const std::uint32_t number = ReadNumber(in);
    const std::uint8_t flags = in.U8();
    SkipReferences(in, number);
    in.Skip(flags & kLongPageNumber ? 4 : 1);
    return {static_cast<Jbig2Segment>(flags & kSegmentTypeBits), ReadNumber(in)};
}

ByteCursor SkipAllHeaders(ByteCursor in) {
    while (in.Ok() && ReadSegmentHeader(in).type != Jbig2Segment::EndOfFile) {
    }
    return in;
}

Jbig2Page ReadPageInformation(ByteCursor in) {
    Jbig2Page page;
    page.width = ReadNumber(in);
    if (const std::uint32_t height = ReadNumber(in); height != kHeightUnknown)
        page.height = height;
    return page;
}

bool IsTextRegion(Jbig2Segment type) {
    return type == Jbig2Segment::IntermediateTextRegion ||
           type == Jbig2Segment::ImmediateTextRegion ||
           type == Jbig2Segment::ImmediateLosslessTextRegion;
}

// The count follows the region's flags, and the fields that those call for (7.4.3.1).
std::uint32_t ReadSymbolCount(ByteCursor in) {
    constexpr std::uint16_t kHuffmanCoded = 0x0001;
    constexpr std::uint16_t kRefined = 0x0002;
    constexpr std::uint16_t kNoMovablePixels = 0x8000;
    in.Skip(kJbig2RegionInformationSize);
    const std::uint16_t flags = __builtin_bswap16(in.U16());
    if (flags & kHuffmanCoded)
        in.U16();
    if ((flags & kRefined) && !(flags & kNoMovablePixels))
        in.U32();
    return ReadNumber(in);
}

}  // namespace

std::optional<Jbig2Page> FindFirstJbig2Page(std::span<const std::uint8_t> file) {
    ByteCursor headers(file);
    if (!StartsWith(headers.Take(kJbig2Signature.size()), kJbig2Signature))
        return std::nullopt;
    const std::uint8_t flags = headers.U8();
    if (!(flags & kPageCountUnknown))
        ReadNumber(headers);
    ByteCursor afterHeaders = flags & kJbig2Sequential ? headers : SkipAllHeaders(headers);
    ByteCursor& data = flags & kJbig2Sequential ? headers : afterHeaders;

    std::optional<Jbig2Page> page;
    std::uint64_t symbolCount = 0;
    SegmentHeader segment = {};
    while (headers.Remaining() > 0 && data.Ok() && segment.type != Jbig2Segment::EndOfPage &&
           segment.type != Jbig2Segment::EndOfFile) {
        segment = ReadSegmentHeader(headers);
        const ByteCursor content(data.Take(segment.dataSize));
        if (segment.type == Jbig2Segment::PageInformation && !page)
            page = ReadPageInformation(content);
        if (IsTextRegion(segment.type))
            symbolCount += ReadSymbolCount(content);
    }
    if (page) {
        page->symbolCount = symbolCount;
        // A cursor that has failed stands at the end.
        page->bytes = file.first(data.Position());
        page->lacksEnd = data.Ok() && segment.type != Jbig2Segment::EndOfPage;
    }
    return page;
}

}  // namespace tessel
