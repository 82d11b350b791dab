// The standard Huffman tables of ITU-T T.88, annex B, each line as prefix length, range length and
// the least value of the range.

#include "codec/jbig2/huffman.h"

namespace tessel {
namespace {

// These mark the open-ended lines, whose value is the bound nearest to zero: {8, 32, -257, kLower}
// covers -257 and below, just under the line that starts at -256.
constexpr HuffmanRange kLower = HuffmanRange::Lower;
constexpr HuffmanRange kUpper = HuffmanRange::Upper;
// Carries a prefix but no value. As a width step it ends a height class in a symbol dictionary,
// which is why tables 2 and 3 have such a line and the height tables 4 and 5 do not.
constexpr HuffmanLine OutOfBand(std::uint8_t prefixLength) {
    return {prefixLength, 0, 0, HuffmanRange::OutOfBand};
}

// A line covers 2 to the power of its range length values: {2, 8, 16} is a two-bit prefix and
// eight bits added to 16, so 16 to 271, and the next line starts at 272. The prefixes themselves
// are not stored; they follow from the lengths and, among equal lengths, from the order of the
// lines, which must therefore stay as it is.
constexpr HuffmanLine kTable1[] = {
    {1, 4, 0},
    {2, 8, 16},
    {3, 16, 272},
    {3, 32, 65808, kUpper},
};

constexpr HuffmanLine kTable2[] = {
    {1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 3, 3}, {5, 6, 11}, {6, 32, 75, kUpper}, OutOfBand(6),
};

constexpr HuffmanLine kTable3[] = {
    {8, 8, -256},          {1, 0, 0},           {2, 0, 1},    {3, 0, 2}, {4, 3, 3}, {5, 6, 11},
    {8, 32, -257, kLower}, {7, 32, 75, kUpper}, OutOfBand(6),
};

// The ranges of table 2 moved up by one. With no out-of-band line, the upper line gets by with a
// prefix of five bits instead of six.
constexpr HuffmanLine kTable4[] = {
    {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {5, 32, 76, kUpper},
};

constexpr HuffmanLine kTable5[] = {
    {7, 8, -255},          {1, 0, 1},           {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12},
    {7, 32, -256, kLower}, {6, 32, 76, kUpper},
};

constexpr HuffmanLine kTable6[] = {
    {5, 10, -2048},
    {4, 9, -1024},
    {4, 8, -512},
    {4, 7, -256},
    {5, 6, -128},
    {5, 5, -64},
    {4, 5, -32},
    {2, 7, 0},
    {3, 7, 128},
    {3, 8, 256},
    {4, 9, 512},
    {4, 10, 1024},
    {6, 32, -2049, kLower},
    {6, 32, 2048, kUpper},
};

constexpr HuffmanLine kTable7[] = {
    {4, 9, -1024},
    {3, 8, -512},
    {4, 7, -256},
    {5, 6, -128},
    {5, 5, -64},
    {4, 5, -32},
    {4, 5, 0},
    {5, 5, 32},
    {5, 6, 64},
    {4, 7, 128},
    {3, 8, 256},
    {3, 9, 512},
    {3, 10, 1024},
    {5, 32, -1025, kLower},
    {5, 32, 2048, kUpper},
};

constexpr HuffmanLine kTable8[] = {
    {8, 3, -15},
    {9, 1, -7},
    {8, 1, -5},
    {9, 0, -3},
    {7, 0, -2},
    {4, 0, -1},
    {2, 1, 0},
    {5, 0, 2},
    {6, 0, 3},
    {3, 4, 4},
    {6, 1, 20},
    {4, 4, 22},
    {4, 5, 38},
    {5, 6, 70},
    {5, 7, 134},
    {6, 7, 262},
    {7, 8, 390},
    {6, 10, 646},
    {9, 32, -16, kLower},
    {9, 32, 1670, kUpper},
    OutOfBand(2),
};

constexpr HuffmanLine kTable9[] = {
    {8, 4, -31},
    {9, 2, -15},
    {8, 2, -11},
    {9, 1, -7},
    {7, 1, -5},
    {4, 1, -3},
    {3, 1, -1},
    {3, 1, 1},
    {5, 1, 3},
    {6, 1, 5},
    {3, 5, 7},
    {6, 2, 39},
    {4, 5, 43},
    {4, 6, 75},
    {5, 7, 139},
    {5, 8, 267},
    {6, 8, 523},
    {7, 9, 779},
    {6, 11, 1291},
    {9, 32, -32, kLower},
    {9, 32, 3339, kUpper},
    OutOfBand(2),
};

constexpr HuffmanLine kTable10[] = {
    {7, 4, -21},
    {8, 0, -5},
    {7, 0, -4},
    {5, 0, -3},
    {2, 2, -2},
    {5, 0, 2},
    {6, 0, 3},
    {7, 0, 4},
    {8, 0, 5},
    {2, 6, 6},
    {5, 5, 70},
    {6, 5, 102},
    {6, 6, 134},
    {6, 7, 198},
    {6, 8, 326},
    {6, 9, 582},
    {6, 10, 1094},
    {7, 11, 2118},
    {8, 32, -22, kLower},
    {8, 32, 4166, kUpper},
    OutOfBand(2),
};

// This table and the next two start at 1, so they cannot express zero or a negative value.
constexpr HuffmanLine kTable11[] = {
    {1, 0, 1},
    {2, 1, 2},
    {4, 0, 4},
    {4, 1, 5},
    {5, 1, 7},
    {5, 2, 9},
    {6, 2, 13},
    {7, 2, 17},
    {7, 3, 21},
    {7, 4, 29},
    {7, 5, 45},
    {7, 6, 77},
    {7, 32, 141, kUpper},
};

constexpr HuffmanLine kTable12[] = {
    {1, 0, 1},  {2, 0, 2},  {3, 1, 3},  {5, 0, 5},  {5, 1, 6},  {6, 1, 8},           {7, 0, 10},
    {7, 1, 11}, {7, 2, 13}, {7, 3, 17}, {7, 4, 25}, {8, 5, 41}, {8, 32, 73, kUpper},
};

constexpr HuffmanLine kTable13[] = {
    {1, 0, 1},
    {3, 0, 2},
    {4, 0, 3},
    {5, 0, 4},
    {4, 1, 5},
    {3, 3, 7},
    {6, 1, 15},
    {6, 2, 17},
    {6, 3, 21},
    {6, 4, 29},
    {6, 5, 45},
    {7, 6, 77},
    {7, 32, 141, kUpper},
};

// There is no open-ended line, so -2 to 2 is all that this table can code.
constexpr HuffmanLine kTable14[] = {
    {3, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1}, {3, 0, 2},
};

// Symmetric around zero: the ordinary lines reach from -24 to 24 and the last two take over beyond
// that.
constexpr HuffmanLine kTable15[] = {
    {7, 4, -24},         {6, 2, -8}, {5, 1, -4}, {4, 0, -2}, {3, 0, -1}, {1, 0, 0},
    {3, 0, 1},           {4, 0, 2},  {5, 1, 3},  {6, 2, 5},  {7, 4, 9},  {7, 32, -25, kLower},
    {7, 32, 25, kUpper},
};

// The position gives the number, less one, so the order matters. The spans point at static arrays
// and stay valid.
constexpr std::span<const HuffmanLine> kTables[] = {
    kTable1, kTable2,  kTable3,  kTable4,  kTable5,  kTable6,  kTable7,  kTable8,
    kTable9, kTable10, kTable11, kTable12, kTable13, kTable14, kTable15,
};

}  // namespace

std::span<const HuffmanLine> StandardHuffmanLines(int number) {
    // Numbers start at 1; 0 and anything beyond the last table give an empty span.
    if (number < 1 || number > static_cast<int>(std::size(kTables)))
        return {};
    return kTables[number - 1];
}

}  // namespace tessel
