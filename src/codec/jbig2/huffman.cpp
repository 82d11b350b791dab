/*
 * Builds prefix-code tables from lists of lines and decodes integers with them one code at a time.
 * Built-in tables and tables read from a segment both pass through FromLines, which assigns the
 * codes from the prefix lengths alone, so nothing stores the codes themselves. Failure on the way
 * gives an empty table, which callers test as false. A segment's table is kept as a result that
 * later segments refer to; Jbig2TableChoice then picks, for a field, either a standard table or
 * the next referred one.
 */
#include "codec/jbig2/huffman.h"

#include "codec/byte_order.h"
#include "codec/jbig2/segment_decoders.h"

namespace tessel {

HuffmanTable HuffmanTable::FromLines(std::span<const HuffmanLine> lines) {
    HuffmanTable table;
    std::size_t coded = 0;
    for (const HuffmanLine& line : lines) {
        // The length indexes m_count and m_firstCode below, so it must be checked before it is
        // used.
        if (line.prefixLength > kLongestCode || line.rangeLength > 32)
            return {};
        // A line of length 0 has no code and can never be decoded; m_count[0] thus stays 0, which
        // the first step of the loop below relies on.
        if (line.prefixLength == 0)
            continue;
        ++table.m_count[line.prefixLength];
        table.m_longest = std::max<int>(table.m_longest, line.prefixLength);
        table.m_hasOutOfBand |= line.range == HuffmanRange::OutOfBand;
        ++coded;
    }
    // The codes of each length follow on from twice the codes that the shorter ones left free.
    std::uint64_t first = 0;
    std::uint32_t line = 0;
    // Lengths 1, 2, 3, 3 give first codes 0, 2 (10) and 6 (110, 111): (0 + 1) * 2 = 2, then (2 +
    // 1) * 2 = 6.
    for (int length = 1; length <= table.m_longest; ++length) {
        first = (first + table.m_count[length - 1]) * 2;
        // More codes than the length has room for would make some ambiguous. Above, 6 + 2 = 8 just
        // fits three bits; codes left over are allowed.
        if (first + table.m_count[length] > std::uint64_t{1} << length)
            return {};
        table.m_firstCode[length] = static_cast<std::uint32_t>(first);
        table.m_firstLine[length] = line;
        line += table.m_count[length];
    }
    table.m_lines = Buffer<HuffmanLine>::Allocate(coded);
    if (!table.m_lines)
        return {};
    // Sorts the lines by length and keeps their given order within one, since that order decides
    // which code each line has.
    std::array<std::uint32_t, kLongestCode + 1> next = table.m_firstLine;
    for (const HuffmanLine& each : lines) {
        if (each.prefixLength != 0)
            table.m_lines[next[each.prefixLength]++] = each;
    }
    return table;
}

HuffmanTable HuffmanTable::Standard(int number) {
    const std::span<const HuffmanLine> lines = StandardHuffmanLines(number);
    return lines.empty() ? HuffmanTable() : FromLines(lines);
}

// Flags, the least and the highest value, then the lines packed in bits (7.4.13).
HuffmanTable HuffmanTable::FromSegment(std::span<const std::uint8_t> data) {
    constexpr std::uint8_t kHasOutOfBand = 0x01;
    constexpr std::size_t kHeaderSize = 9;
    if (data.size() < kHeaderSize)
        return {};
    ByteCursor header(data);
    const std::uint8_t flags = header.U8();
    // Both widths are 1 to 8: flags of 0x42 give 2 bits for a prefix length and 5 for a range
    // length.
    const int prefixBits = (flags >> 1 & 7) + 1;
    const int rangeBits = (flags >> 4 & 7) + 1;
    const auto low = static_cast<std::int32_t>(BigEndian(header.Take(4)));
    const auto high = static_cast<std::int32_t>(BigEndian(header.Take(4)));
    // The lower closing line starts at low - 1, which would overflow here.
    if (low == std::numeric_limits<std::int32_t>::min())
        return {};

    BitReader in(data.subspan(kHeaderSize));
    // Each line takes some bits, and covers at least one value; three lines follow them.
    constexpr std::uint64_t kClosingLines = 3;
    // Bounding the lines by the bits left as well keeps a wide claimed range from forcing a large
    // allocation: 100 bits at 7 a line allow 14, however far apart low and high lie.
    const std::uint64_t values = high > low ? std::uint64_t(std::int64_t{high} - low) : 0;
    const std::uint64_t capacity =
        std::min(in.BitsLeft() / (prefixBits + rangeBits), values) + kClosingLines;
    Buffer<HuffmanLine> lines = Buffer<HuffmanLine>::Allocate(capacity);
    if (!lines)
        return {};
    std::size_t count = 0;
    for (std::int64_t rangeLow = low; rangeLow < high;) {
        const auto prefixLength = static_cast<std::uint8_t>(in.Read(prefixBits));
        const auto rangeLength = static_cast<std::uint8_t>(in.Read(rangeBits));
        // A range length read from 8 bits can reach 255, so it is checked before it serves as a
        // shift below.
        if (in.Overran() || count + kClosingLines >= capacity || rangeLength >= 32)
            return {};
        lines[count++] = {prefixLength, rangeLength, static_cast<std::int32_t>(rangeLow)};
        // Lines with prefix length 0 advance the range too, so they can mark gaps in the values.
        rangeLow += std::int64_t{1} << rangeLength;
        if (rangeLow - 1 > std::numeric_limits<std::int32_t>::max())
            return {};
    }
    const auto lowerLength = static_cast<std::uint8_t>(in.Read(prefixBits));
    lines[count++] = {lowerLength, 32, low - 1, HuffmanRange::Lower};
    const auto upperLength = static_cast<std::uint8_t>(in.Read(prefixBits));
    lines[count++] = {upperLength, 32, high, HuffmanRange::Upper};
    if (flags & kHasOutOfBand) {
        const auto outOfBandLength = static_cast<std::uint8_t>(in.Read(prefixBits));
        lines[count++] = {outOfBandLength, 0, 0, HuffmanRange::OutOfBand};
    }
    if (in.Overran())
        return {};
    return FromLines(lines.span().first(count));
}

// Lengthens the code bit by bit until it falls among the codes of its length. Bits are only peeked
// until then, so an unmatched code consumes none.
std::optional<std::int64_t> HuffmanTable::Decode(BitReader& in) const {
    const std::uint32_t bits = in.Peek(kLongestCode);
    std::uint32_t code = 0;
    for (int length = 1; length <= m_longest; ++length) {
        code = code << 1 | (bits >> (kLongestCode - length) & 1);
        // Wraps around when the code is below the first one; the comparison that follows catches
        // that case before the index is used.
        const std::uint32_t index = code - m_firstCode[length];
        if (code < m_firstCode[length] || index >= m_count[length])
            continue;
        in.Skip(length);
        const HuffmanLine& line = m_lines[m_firstLine[length] + index];
        const std::int64_t offset = line.rangeLength ? in.Read(line.rangeLength) : 0;
        switch (line.range) {
            case HuffmanRange::Lower:
                // This range runs downwards: with rangeLow -6, an offset of 3 gives -9.
                return line.rangeLow - offset;
            case HuffmanRange::OutOfBand:
                return kOutOfBand;
            default:
                return line.rangeLow + offset;
        }
    }
    return std::nullopt;
}

// The position is kept between calls, so each call moves on to a further table, and fields must be
// chosen in the order in which the segment refers to their tables. The pointer is into the
// referred result, which keeps ownership.
const HuffmanTable* Jbig2CustomTables::Next() {
    while (m_next < m_referred.size()) {
        Jbig2Result* result = m_referred[m_next++];
        if (result && result->GetKind() == Jbig2Result::Kind::Table)
            return &static_cast<Jbig2Table*>(result)->table;
    }
    return nullptr;
}

// An entry of `standards` is a standard table's number, 0 for a custom table, or negative for a
// value that is not allowed. With {1, 0, -1}, field 1 takes the next custom table and field 2
// fails.
bool Jbig2TableChoice::Choose(unsigned int field, std::span<const int> standards,
                              Jbig2CustomTables& custom) {
    if (field >= standards.size() || standards[field] < 0)
        return false;
    if (standards[field] == 0) {
        m_table = custom.Next();
        return m_table != nullptr;
    }
    m_standard = HuffmanTable::Standard(standards[field]);
    m_table = m_standard ? &m_standard : nullptr;
    return m_table != nullptr;
}

std::unique_ptr<Jbig2Result> DecodeTableSegment(const Jbig2SegmentInput& input) {
    std::unique_ptr<Jbig2Table> result = MakeUnique<Jbig2Table>();
    if (!result)
        return nullptr;
    result->table = HuffmanTable::FromSegment(input.header.data);
    if (!result->table)
        return nullptr;
    return result;
}

}  // namespace tessel
