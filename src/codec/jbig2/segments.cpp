/*
 * Splits a JBIG2 file into segments and pairs the header of each with its data. Open() checks the
 * signature and finds where headers and data begin; Next() then parses one header per call and
 * moves two positions, m_headers and m_data, which run together in a sequential file and apart
 * otherwise. The spans in a returned header point into the file's bytes, so those must outlive it.
 * A damaged segment sets m_failed, after which Next() gives nothing more.
 */
#include "codec/jbig2/segments.h"

#include <algorithm>

#include "codec/byte_order.h"
#include "codec/signatures.h"
#include "foundation/byte_cursor.h"
#include "foundation/checked.h"

namespace tessel {
namespace {

constexpr std::uint8_t kPageCountUnknown = 0x02;
constexpr std::uint32_t kUnknownLength = 0xFFFFFFFF;

std::uint32_t ReadNumber(ByteCursor& in) {
    return BigEndian(in.Take(4));
}

// The header without its data; nothing when it is damaged or cut short.
std::optional<Jbig2SegmentHeader> ReadHeader(ByteCursor& in, std::uint32_t& dataLength) {
    constexpr std::uint8_t kTypeBits = 0x3F;
    constexpr std::uint8_t kLongPage = 0x40;
    constexpr std::uint32_t kLongForm = 7;
    constexpr std::uint32_t kLongCountBits = 0x1FFFFFFF;
    Jbig2SegmentHeader header;
    header.number = ReadNumber(in);
    const std::uint8_t flags = in.U8();
    header.type = static_cast<Jbig2SegmentType>(flags & kTypeBits);
    // A count in three bits and a retain bit for each, or in 29 bits with the retain bits for the
    // segment itself and every one referred to rounded up to whole bytes.
    std::uint64_t count = ByteCursor(in).U8() >> 5;
    // The count was peeked through a copy of the cursor, so `in` still stands on that byte: the
    // long form reads it again as the top of a four-byte number, and the mask drops its three form
    // bits.
    if (count == kLongForm) {
        count = ReadNumber(in) & kLongCountBits;
        // One bit more than the count, in whole bytes: 7 references take (7 + 8) / 8 = 1 byte, 8
        // take 2.
        header.retainBits = in.Take(static_cast<std::size_t>((count + 8) / 8));
    } else if (count > 4) {
        return std::nullopt;
    } else {
        header.retainBits = in.Take(1);
    }
    // References are below the segment's own number, which therefore sets their size: segment 256
    // refers to 255 at most, in one byte, while segment 257 needs two.
    const int numberSize = header.number <= 0x100 ? 1 : header.number <= 0x10000 ? 2 : 4;
    // Checked before allocating, since a 29-bit count in a short file could otherwise ask for 2
    // GiB.
    if (!in.Ok() || count * numberSize > in.Remaining())
        return std::nullopt;
    header.referredTo = Buffer<std::uint32_t>::Allocate(count);
    if (!header.referredTo)
        return std::nullopt;
    for (std::uint32_t& number : header.referredTo) {
        number = BigEndian(in.Take(numberSize));
        // A segment can only use what comes before it.
        if (number >= header.number)
            return std::nullopt;
    }
    header.page = flags & kLongPage ? ReadNumber(in) : in.U8();
    dataLength = ReadNumber(in);
    if (!in.Ok())
        return std::nullopt;
    return header;
}

// The length of a generic region that does not tell it: up to the marker that ends its coded data,
// and the row count after that. Nothing when there is no marker.
std::optional<std::size_t> FindRegionEnd(std::span<const std::uint8_t> data) {
    constexpr std::uint8_t kMmr = 0x01;
    constexpr std::uint8_t kExtended = 0x10;
    constexpr std::uint8_t kMmrEnd[] = {0x00, 0x00};
    constexpr std::uint8_t kArithmeticEnd[] = {0xFF, 0xAC};
    ByteCursor in(data);
    in.Skip(kJbig2RegionInformationBytes);
    const std::uint8_t flags = in.U8();
    // Steps over the adaptive pixels, which MMR does not have: flags 0x02 (template 1) skip 2
    // bytes, 0x00 skip 8 and 0x10 skip 24.
    if (!(flags & kMmr))
        in.Skip((flags >> 1 & 3) != 0 ? 2 : flags & kExtended ? 24 : 8);
    if (!in.Ok())
        return std::nullopt;
    const auto& marker = flags & kMmr ? kMmrEnd : kArithmeticEnd;
    // The search starts behind the parameters, as adaptive pixels of -1 and -84 would look like
    // the arithmetic marker.
    const std::span<const std::uint8_t> coded = data.subspan(in.Position());
    const auto end = std::search(coded.begin(), coded.end(), std::begin(marker), std::end(marker));
    // With template 0 the coded data begin at 17 + 1 + 8 = 26; a marker 100 bytes further on gives
    // 26 + 100 + 2 + 4 = 132.
    const std::size_t length =
        in.Position() + (end - coded.begin()) + sizeof marker + sizeof(std::uint32_t);
    if (end == coded.end() || length > data.size())
        return std::nullopt;
    return length;
}

}  // namespace

std::optional<Jbig2SegmentReader> Jbig2SegmentReader::Open(std::span<const std::uint8_t> file) {
    ByteCursor in(file);
    if (!StartsWith(in.Take(kJbig2Signature.size()), kJbig2Signature))
        return std::nullopt;
    const std::uint8_t flags = in.U8();
    if (!(flags & kPageCountUnknown))
        ReadNumber(in);
    if (!in.Ok())
        return std::nullopt;
    const std::size_t headers = in.Position();
    if (flags & kJbig2Sequential)
        return Jbig2SegmentReader(file, headers, headers, true);
    // All headers come first, up to that of the end of the file; then all data.
    std::uint32_t length = 0;
    // Lengths are ignored here, as only the end of the headers matters. Without an end-of-file
    // header the walk runs into a failed read, and the file is refused.
    for (;;) {
        const std::optional<Jbig2SegmentHeader> header = ReadHeader(in, length);
        if (!header)
            return std::nullopt;
        if (header->type == Jbig2SegmentType::EndOfFile)
            break;
    }
    return Jbig2SegmentReader(file, headers, in.Position(), false);
}

std::optional<Jbig2SegmentHeader> Jbig2SegmentReader::Next() {
    if (m_failed || m_headers >= m_file.size())
        return std::nullopt;
    ByteCursor in(m_file);
    in.Seek(m_headers);
    std::uint32_t length = 0;
    std::optional<Jbig2SegmentHeader> header = ReadHeader(in, length);
    if (!header) {
        m_failed = true;
        return std::nullopt;
    }
    m_headers = in.Position();
    // In the other organisation data follow the last header, so m_headers jumps to the file's end
    // to keep the next call from parsing data as a header.
    if (m_sequential)
        m_data = m_headers;
    else if (header->type == Jbig2SegmentType::EndOfFile)
        m_headers = m_file.size();
    const std::span<const std::uint8_t> rest = m_file.subspan(std::min(m_data, m_file.size()));
    std::size_t size = length;
    if (length == kUnknownLength &&
        (header->type == Jbig2SegmentType::ImmediateGenericRegion ||
         header->type == Jbig2SegmentType::ImmediateLosslessGenericRegion)) {
        const std::optional<std::size_t> found = FindRegionEnd(rest);
        if (!found) {
            m_failed = true;
            return std::nullopt;
        }
        size = *found;
        header->endsWithRowCount = true;
    }
    if (size > rest.size()) {
        m_failed = true;
        return std::nullopt;
    }
    header->data = rest.first(size);
    m_data += size;
    if (m_sequential)
        m_headers = m_data;
    return header;
}

std::optional<Jbig2RegionInformation> ReadRegionInformation(std::span<const std::uint8_t> data) {
    ByteCursor in(data);
    Jbig2RegionInformation information;
    information.width = ReadNumber(in);
    information.height = ReadNumber(in);
    information.x = ReadNumber(in);
    information.y = ReadNumber(in);
    information.combination = in.U8() & 7;
    if (!in.Ok())
        return std::nullopt;
    return information;
}

}  // namespace tessel
