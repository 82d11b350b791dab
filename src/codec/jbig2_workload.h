// The work that jbig2dec may do for a page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/jbig2_format.h"

namespace tessel {

// The arithmetic decoder goes on for ever once its data has run out, so a few bytes can keep
// jbig2dec busy for hours, and it cannot be asked how far it is. This follows it by its messages
// and allocations, and allows it many times what a real page of that size, in a file of that size,
// takes.
class Jbig2Workload {
public:
    explicit Jbig2Workload(const Jbig2Page& page);

    // The bytes that jbig2dec may hold at a time.
    std::uint64_t MemoryBudget() const;

    void CountMessage(const char* text);
    void CountAllocation(std::size_t size);
    bool IsExcessive() const;

private:
    // Symbols or halftone patterns. Placing one costs time by its size, and next to no data.
    struct Stamps {
        void AllowFor(std::uint64_t width, std::uint64_t height);

        std::uint64_t count = 0;
        std::uint64_t largestBytes = 1;
    };

    const std::uint64_t m_fileBytes;
    const std::uint64_t m_pageBytes;
    const std::uint64_t m_pagePixels;
    // Messages, allocations, and the parts of symbols that are made of other symbols.
    std::uint64_t m_steps = 0;
    // Of every bitmap so far, as each is decoded pixel by pixel.
    std::uint64_t m_bitmapBytes = 0;
    bool m_rowsComeNext = false;
    // The share of them that was made for dictionaries.
    std::uint64_t m_symbolBytes = 0;
    bool m_inDictionary = false;
    Stamps m_symbols;
    Stamps m_patterns;
    // Text may not have more symbols than the page has pixels.
    std::uint64_t m_textSymbols = 0;
};

}  // namespace tessel
