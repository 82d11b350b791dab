/*
 * Builds Huffman tables from standard numbers, from segment bytes and from bare lines, and checks
 * what they decode or that they are refused. Bits written as text become bytes for a BitReader,
 * and DecodeAll collects the values for comparison. The standard tables are also checked line by
 * line, for complete codes and for ranges without gaps.
 */
#include "codec/jbig2/huffman.h"

#include <bitset>
#include <string>

#include "codec/jbig2/fixtures.h"

namespace tessel::test {
namespace {

class Huffman : public LibraryTest {};

constexpr std::int64_t kOob = HuffmanTable::kOutOfBand;

std::string Binary(std::uint32_t value, int bits) {
    return std::bitset<32>(value).to_string().substr(32 - bits);
}

// What the table reads from the bits, one value after another until they are used up.
std::vector<std::int64_t> DecodeAll(const HuffmanTable& table, const std::string& bits) {
    const Bytes bytes = Bits(bits);
    BitReader in(bytes);
    std::vector<std::int64_t> values;
    // Bits pads the last byte with zeros, which could read as codes: the 19 bits of the table 2
    // case leave 5 zeros, each a code for 0. Counting the written bits ends the loop before them.
    std::size_t count = 0;
    for (const char c : bits)
        count += c != ' ';
    while (8 * bytes.size() - in.BitsLeft() < count) {
        const std::optional<std::int64_t> value = table.Decode(in);
        if (!value)
            break;
        values.push_back(*value);
    }
    return values;
}

TEST_F(Huffman, StandardTablesAreWholePrefixCodesOverUnbrokenRanges) {
    for (int number = 1; number <= 15; ++number) {
        SCOPED_TRACE(number);
        double share = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
        for (const HuffmanLine& line : StandardHuffmanLines(number)) {
            // Code lengths that leave no code unused add up to 1: table 14 has one code of 1 bit
            // and four of 3, so 1/2 + 4/8. Such powers of two add without rounding, so the
            // comparison can be exact.
            share += 1.0 / (std::uint64_t{1} << line.prefixLength);
            if (line.range == HuffmanRange::Plain)
                ranges.emplace_back(line.rangeLow,
                                    line.rangeLow + (std::int64_t{1} << line.rangeLength));
        }
        EXPECT_EQ(share, 1.0);
        // Lines need not come in order of value. Once sorted, each half-open range must end where
        // the next begins.
        std::ranges::sort(ranges);
        for (std::size_t i = 1; i < ranges.size(); ++i)
            EXPECT_EQ(ranges[i - 1].second, ranges[i].first) << i;
        for (const HuffmanLine& line : StandardHuffmanLines(number)) {
            // A lower line counts down from its rangeLow, so that is the value just under the
            // plain ranges: in table 3, -257 below -256.
            if (line.range == HuffmanRange::Lower) {
                EXPECT_EQ(line.rangeLow + 1, ranges.front().first);
            }
            if (line.range == HuffmanRange::Upper) {
                EXPECT_EQ(line.rangeLow, ranges.back().second);
            }
        }
        EXPECT_TRUE(HuffmanTable::Standard(number));
    }
    EXPECT_FALSE(HuffmanTable::Standard(0));
    EXPECT_FALSE(HuffmanTable::Standard(16));
}

TEST_F(Huffman, DecodesEveryKindOfLine) {
    struct Case {
        int table;
        std::string bits;
        std::vector<std::int64_t> values;
    };
    const Case cases[] = {
        {1, "0 0101  10 00000000  110 1111111111111111", {5, 16, 272 + 65535}},
        {1, "111 " + Binary(0xFFFFFFFF, 32), {65808 + 0xFFFFFFFFLL}},
        {2, "0 10 110 1110 111 111111", {0, 1, 2, 3 + 7, kOob}},
        {3,
         "11111110 00000001  11111111 " + Binary(3, 32) + " 1111110 " + Binary(9, 32),
         {-255, -260, 84}},
        {3, "111110", {kOob}},
        {14, "100 101 0 110 111", {-2, -1, 0, 1, 2}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.bits);
        EXPECT_EQ(DecodeAll(HuffmanTable::Standard(each.table), each.bits), each.values);
    }
}

// Values from 0 to 7 in two lines, then the lower, upper and out-of-band lines.
Bytes TableSegment(std::int32_t low, std::int32_t high, const std::string& lines) {
    // Announces an out-of-band line, and 2-bit fields for prefix and range lengths, so 1010 is a
    // prefix of 2 bits and a range of 4 values.
    constexpr std::uint8_t kFlags = 0x01 | (2 - 1) << 1 | (2 - 1) << 4;
    return Join({{kFlags}, Big32({low, high}), Bits(lines)});
}

TEST_F(Huffman, ReadsTablesFromSegments) {
    // Prefix lengths 2, 2, 3, 3 and 2 give the codes 00, 01, 110, 111 and 10. The lower code 110
    // followed by 5 reads as -1 - 5 = -6.
    const HuffmanTable table = HuffmanTable::FromSegment(TableSegment(0, 8, "1010 1010 11 11 10"));
    ASSERT_TRUE(table);
    EXPECT_TRUE(table.HasOutOfBand());
    EXPECT_EQ(DecodeAll(table, "00 01  01 10  10  110 " + Binary(5, 32) + " 111 " + Binary(0, 32)),
              (std::vector<std::int64_t>{1, 6, kOob, -6, 8}));
}

TEST_F(Huffman, RefusesTablesThatOverflowOrAreCutShort) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const Bytes segments[] = {
        TableSegment(kMax - 1, kMax, "1011 11 11 10"),  // a range of 8 from just below the top
        TableSegment(kMin, 8, "1010 1010 11 11 10"),    // nothing below the least value
        TableSegment(0, 8, "1010 1010"),                // the last lines missing
        TableSegment(0, 8, "0110 0110 01 11 10"),       // more codes of one bit than there are
        // Four thousand million lines, in a few bytes.
        TableSegment(kMin + 1, kMax, "1000 1000 1000"),
    };
    for (const Bytes& segment : segments)
        EXPECT_FALSE(HuffmanTable::FromSegment(segment)) << &segment - segments;
    // The range that a segment claims must not drive allocation: even for almost 2^32 values, no
    // single request reaches 1024 bytes.
    EXPECT_LT(memory.LargestRequestSize(), 1U << 10);
}

TEST_F(Huffman, FindsNoValueWhereTheBitsBeginNoCode) {
    // The two codes are 0 and 10, which leaves 11 without a value, so decoding stops after three
    // values.
    const HuffmanLine lines[] = {{1, 0, 7}, {2, 0, 8}};
    const HuffmanTable table = HuffmanTable::FromLines(lines);
    EXPECT_EQ(DecodeAll(table, "0 10 0 11"), (std::vector<std::int64_t>{7, 8, 7}));
}

}  // namespace
}  // namespace tessel::test
