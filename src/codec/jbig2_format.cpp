/*
 * Finds the first page of a JBIG2 file by walking the segment headers, without decoding any
 * region. FindFirstJbig2Page checks the signature and then moves one cursor over headers and one
 * over data, which are the same cursor in a sequential file. Helpers that take a ByteCursor by
 * reference move it on, while those that take it by value leave the caller's where it was. The
 * page's size comes from its information segment, and its extent from where the data cursor stops.
 */
#include "codec/jbig2_format.h"

#include <algorithm>

#include "codec/byte_order.h"
#include "codec/signatures.h"
#include "foundation/byte_cursor.h"

namespace tessel {
namespace {

constexpr std::uint8_t kPageCountUnknown = 0x02;
constexpr std::uint8_t kSegmentTypeBits = 0x3F;
constexpr std::uint8_t kLongPageNumber = 0x40;
constexpr std::uint32_t kUnknown = 0xFFFFFFFF;

struct SegmentHeader {
    Jbig2Segment type;
    std::uint32_t dataSize;
};

std::uint32_t ReadNumber(ByteCursor& in) {
    return BigEndian(in.Take(4));
}

// A count in three bits, or in 29 when those are all set; a flag for each; then their numbers.
void SkipReferences(ByteCursor& in, std::uint32_t segmentNumber) {
    constexpr std::uint64_t kLongForm = 7;
    constexpr std::uint32_t kLongCountBits = 0x1FFFFFFF;
    // Peeks through a copy of the cursor, because the long form reads this byte again as the first
    // of its four.
    std::uint64_t count = ByteCursor(in).U8() >> 5;
    if (count == kLongForm) {
        count = ReadNumber(in) & kLongCountBits;
        // One more flag than there are references, rounded up to whole bytes: 7 references take
        // one byte, 8 take two.
        in.Skip((count + 8) / 8);
    } else {
        in.Skip(1);
    }
    // A segment refers only to lower numbers, so its own number sets the width: segment 256 uses
    // one byte per reference, segment 257 two.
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

// A generic region may leave its size open. It then ends with a marker and a row count (7.2.7).
std::uint64_t DataSizeOf(const SegmentHeader& segment, ByteCursor in) {
    constexpr std::uint8_t kFaxCoded = 0x01;
    constexpr std::uint8_t kFaxEnd[] = {0x00, 0x00};
    constexpr std::uint8_t kArithmeticEnd[] = {0xFF, 0xAC};
    if (segment.type != Jbig2Segment::ImmediateGenericRegion || segment.dataSize != kUnknown)
        return segment.dataSize;
    const std::uint64_t start = in.Position();
    in.Skip(kJbig2RegionInformationSize);
    const auto& marker = in.U8() & kFaxCoded ? kFaxEnd : kArithmeticEnd;
    const std::uint64_t headerSize = in.Position() - start;
    const auto coded = in.Take(in.Remaining());
    const auto end = std::search(coded.begin(), coded.end(), marker, std::end(marker));
    // A marker found 100 bytes into the coded data gives 18 + 100 + 2 + 4 = 124. Without a marker
    // the sum is six more than the bytes that remain, so the caller cannot take them all.
    return headerSize + (end - coded.begin()) + sizeof marker + sizeof(std::uint32_t);
}

Jbig2Page ReadPageInformation(ByteCursor in) {
    constexpr std::uint64_t kResolutionAndFlagsSize = 9;
    constexpr std::uint32_t kIsStriped = 0x8000;
    constexpr std::uint32_t kTallestStripe = 0x7FFF;
    Jbig2Page page;
    page.width = ReadNumber(in);
    const std::uint32_t height = ReadNumber(in);
    in.Skip(kResolutionAndFlagsSize);
    const std::uint32_t striping = BigEndian(in.Take(2));
    // Matters only when the height is unknown: 0x8040 then starts the page at 64 rows, and regions
    // that reach lower raise that.
    const std::uint32_t stripe = striping & kIsStriped ? striping & kTallestStripe : kTallestStripe;
    page.grows = height == kUnknown;
    page.height = page.grows ? stripe : height;
    return page;
}

bool IsDrawnOnPage(Jbig2Segment type) {
    using enum Jbig2Segment;
    constexpr Jbig2Segment kTypes[] = {
        ImmediateTextRegion,       ImmediateLosslessTextRegion,
        ImmediateHalftoneRegion,   ImmediateLosslessHalftoneRegion,
        ImmediateGenericRegion,    ImmediateLosslessGenericRegion,
        ImmediateRefinementRegion, ImmediateLosslessRefinementRegion};
    return std::ranges::count(kTypes, type) > 0;
}

std::uint64_t ReadRegionBottom(ByteCursor in) {
    ReadNumber(in);  // The width.
    const std::uint64_t height = ReadNumber(in);
    ReadNumber(in);  // The left edge.
    // The height is held in 64 bits, so a region near the largest coordinate cannot wrap round to
    // a small bottom.
    return ReadNumber(in) + height;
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
    // As a reference to `headers`, taking a segment's data also brings the next header into reach.
    // Otherwise the data starts behind the last header and has its own cursor.
    ByteCursor& data = flags & kJbig2Sequential ? headers : afterHeaders;

    std::optional<Jbig2Page> page;
    SegmentHeader segment = {};
    while (headers.Remaining() > 0 && data.Ok() && segment.type != Jbig2Segment::EndOfPage &&
           segment.type != Jbig2Segment::EndOfFile) {
        segment = ReadSegmentHeader(headers);
        const ByteCursor content(data.Take(DataSizeOf(segment, data)));
        if (segment.type == Jbig2Segment::PageInformation && !page)
            page = ReadPageInformation(content);
        if (page && page->grows && IsDrawnOnPage(segment.type))
            page->height = std::max(page->height, ReadRegionBottom(content));
    }
    if (page) {
        // A cursor that has failed stands at the end.
        page->bytes = file.first(data.Position());
        page->lacksEnd = data.Ok() && segment.type != Jbig2Segment::EndOfPage;
    }
    return page;
}

}  // namespace tessel
