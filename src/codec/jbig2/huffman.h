// Huffman tables of JBIG2 (ITU-T T.88, annex B): the standard ones, those of table segments, and
// the decoding of values through them.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "codec/jbig2/bit_reader.h"
#include "codec/jbig2/segments.h"
#include "foundation/buffer.h"

namespace tessel {

enum class HuffmanRange : std::uint8_t {
    Plain,      // rangeLow plus the range bits
    Lower,      // rangeLow minus the range bits: everything below the table
    Upper,      // rangeLow plus the range bits: everything above it
    OutOfBand,  // no number: the end of a series
};

// One line of a table: the length of its code, and the values that follow the code.
struct HuffmanLine {
    std::uint8_t prefixLength;  // 0 for a line that has no code
    std::uint8_t rangeLength;   // 0 to 32
    std::int32_t rangeLow;
    HuffmanRange range = HuffmanRange::Plain;
};

class HuffmanTable {
public:
    // What Decode gives for the out-of-band line; no value comes near it.
    static constexpr std::int64_t kOutOfBand = std::numeric_limits<std::int64_t>::min();

    // Assigns the codes in the order of the lines. The table tests false when the lines ask for
    // more codes than their lengths allow, for a code longer than 32 bits, or when memory runs out.
    static HuffmanTable FromLines(std::span<const HuffmanLine> lines);
    // One of the standard tables B.1 to B.15; it tests false for another number.
    static HuffmanTable Standard(int number);
    // The data of a table segment. It tests false for a table whose ranges overflow 32 bits, or
    // whose lines the data do not hold.
    static HuffmanTable FromSegment(std::span<const std::uint8_t> data);

    explicit operator bool() const { return static_cast<bool>(m_lines); }
    bool HasOutOfBand() const { return m_hasOutOfBand; }

    // The next value, kOutOfBand, or nothing where the bits begin no code of the table. Past the
    // end of the data the reader makes up zeros; the caller tests it.
    std::optional<std::int64_t> Decode(BitReader& in) const;

private:
    static constexpr int kLongestCode = 32;

    // The lines with a code, by the length of their code and then in their order.
    Buffer<HuffmanLine> m_lines;
    // For each code length: the first code, how many there are, and the first of their lines.
    std::array<std::uint32_t, kLongestCode + 1> m_firstCode = {};
    std::array<std::uint32_t, kLongestCode + 1> m_count = {};
    std::array<std::uint32_t, kLongestCode + 1> m_firstLine = {};
    int m_longest = 0;
    bool m_hasOutOfBand = false;
};

// The table of a table segment, for the dictionaries and text regions that refer to it.
class Jbig2Table final : public Jbig2Result {
public:
    Jbig2Table() : Jbig2Result(Kind::Table) {}

    HuffmanTable table;
};

// The tables of the table segments that a segment refers to, handed out in the order of reference.
class Jbig2CustomTables {
public:
    explicit Jbig2CustomTables(std::span<Jbig2Result* const> referred) : m_referred(referred) {}

    // Null when they are used up.
    const HuffmanTable* Next();

private:
    std::span<Jbig2Result* const> m_referred;
    std::size_t m_next = 0;
};

// The table that a field of a segment's flags selects: a standard one or the next custom one.
class Jbig2TableChoice {
public:
    // `standards` holds the number of the standard table for each value of the field, 0 for the
    // value that asks for a custom table, and -1 for a value that selects nothing.
    // @return False for a value that selects nothing, a custom table that is not there, or memory
    //         that runs out.
    [[nodiscard]] bool Choose(unsigned int field, std::span<const int> standards,
                              Jbig2CustomTables& custom);

    const HuffmanTable* get() const { return m_table; }

private:
    HuffmanTable m_standard;
    const HuffmanTable* m_table = nullptr;
};

// The lines of standard table B.`number`, 1 to 15; none for another number.
std::span<const HuffmanLine> StandardHuffmanLines(int number);

}  // namespace tessel
