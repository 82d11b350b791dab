// Text regions: symbols placed along strips (ITU-T T.88, 6.4), the procedure that text region
// segments and the aggregated symbols of dictionaries share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "codec/jbig2/arithmetic_decoder.h"
#include "codec/jbig2/arithmetic_integers.h"
#include "codec/jbig2/bit_reader.h"
#include "codec/jbig2/bitmap.h"
#include "codec/jbig2/generic_region.h"
#include "codec/jbig2/huffman.h"

namespace tessel {

// The symbols that a text region can draw: those of other dictionaries, then those decoded so far
// by the dictionary that is being decoded, if any.
struct Jbig2SymbolList {
    std::span<const Jbig2Bitmap* const> imported;
    const Jbig2Bitmap* added = nullptr;
    std::size_t addedCount = 0;

    std::size_t size() const { return imported.size() + addedCount; }
    const Jbig2Bitmap& operator[](std::size_t index) const {
        return index < imported.size() ? *imported[index] : added[index - imported.size()];
    }
};

// How much a segment may make its loops and its bitmaps do, in proportion to its data: a file of a
// few hundred bytes cannot ask for millions of symbols or instances, however well its data
// compress.
class Jbig2WorkBudget {
public:
    explicit Jbig2WorkBudget(std::size_t dataSize)
        : m_values(kValuesAhead + kValuesPerByte * std::uint64_t{dataSize}),
          m_pixels(kPixelsAhead + kPixelsPerByte * std::uint64_t{dataSize}) {}

    // False once the segment has decoded more numbers than its data can reasonably code.
    [[nodiscard]] bool SpendValues(std::uint64_t count) { return Spend(m_values, count); }
    bool HasValues(std::uint64_t count) const { return count <= m_values; }
    // The same for the pixels of the symbols that it decodes or refines.
    [[nodiscard]] bool SpendPixels(std::uint64_t count) { return Spend(m_pixels, count); }

private:
    static constexpr std::uint64_t kValuesAhead = 1 << 16;
    static constexpr std::uint64_t kValuesPerByte = 1 << 10;
    static constexpr std::uint64_t kPixelsAhead = 1 << 24;
    static constexpr std::uint64_t kPixelsPerByte = 1 << 16;

    static bool Spend(std::uint64_t& left, std::uint64_t count) {
        if (count > left)
            return false;
        left -= count;
        return true;
    }

    std::uint64_t m_values;
    std::uint64_t m_pixels;
};

// The learnt statistics of an arithmetic text region, which a dictionary keeps for all its
// aggregated symbols.
struct Jbig2TextContexts {
    ArithmeticInteger dt, fs, ds, it, ri, rdw, rdh, rdx, rdy;
    ArithmeticSymbolId id;
    Buffer<MqContext> refinement;
};

// The Huffman tables of a text region; all are set when it is Huffman-coded.
struct Jbig2TextTables {
    const HuffmanTable* fs = nullptr;
    const HuffmanTable* ds = nullptr;
    const HuffmanTable* dt = nullptr;
    const HuffmanTable* rdw = nullptr;
    const HuffmanTable* rdh = nullptr;
    const HuffmanTable* rdx = nullptr;
    const HuffmanTable* rdy = nullptr;
    const HuffmanTable* rsize = nullptr;
    // The symbol numbers; null where they are plain numbers of `symbolCodeLength` bits.
    const HuffmanTable* symbolIds = nullptr;
};

enum class Jbig2Corner : std::uint8_t {
    BottomLeft = 0,
    TopLeft = 1,
    BottomRight = 2,
    TopRight = 3
};

struct Jbig2TextParams {
    bool huffman = false;
    bool refine = false;
    std::uint64_t instances = 0;
    int logStrips = 0;
    Jbig2SymbolList symbols;
    int symbolCodeLength = 0;
    Jbig2Combination combination = Jbig2Combination::Or;
    bool transposed = false;
    Jbig2Corner corner = Jbig2Corner::TopLeft;
    int dsOffset = 0;
    std::uint8_t refinementTemplate = 0;
    std::array<Jbig2Offset, 2> refinementAdaptive = {{{-1, -1}, {-1, -1}}};
    Jbig2TextTables tables;
};

// Where the numbers of a text region come from: an arithmetic decoder with its contexts, or bits
// read with Huffman tables.
struct Jbig2TextSource {
    MqDecoder* decoder = nullptr;
    Jbig2TextContexts* contexts = nullptr;
    BitReader* bits = nullptr;
};

// Draws the region's instances into `region`, which holds its default pixel already. The arithmetic
// data may run out, which ends the region early; Huffman data may not.
// @return False for a symbol number beyond the symbols, numbers that do not fit, data that T.88
// does
//         not allow, work beyond the budget, or memory that runs out.
[[nodiscard]] bool DecodeTextInstances(const Jbig2TextParams& params, Jbig2TextSource source,
                                       Jbig2WorkBudget& budget, Jbig2Bitmap& region);

// The bits of a symbol number among `count` symbols: 0 for one symbol, or for none.
int Jbig2SymbolCodeLength(std::uint64_t count);

}  // namespace tessel
