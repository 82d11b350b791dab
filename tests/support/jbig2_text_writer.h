// Writes JBIG2 files of text: one page made of symbol dictionaries and a text region that places
// their symbols, with or without refinement. For tests and benchmarks; the library itself writes no
// text.
#pragma once

#include <cstdint>
#include <vector>

namespace tessel::test {

// A bitmap with one byte a pixel, row after row: 1 for black.
struct Jbig2Glyph {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// A glyph's top left pixel on the page.
struct Jbig2Placement {
    std::uint32_t glyph = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct Jbig2TextPage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Jbig2Glyph> glyphs;
    std::vector<Jbig2Placement> placements;
};

// How a file codes its text. The defaults are those of a plain scanned page.
struct Jbig2TextCoding {
    // The corner of the glyphs by which they are placed: 0 bottom left, 1 top left, 2 bottom right,
    // 3 top right.
    int corner = 0;
    // Whether the strips run down the page rather than across.
    bool transposed = false;
    // What the coded gaps between glyphs leave out, -16 to 15.
    int gapOffset = 0;
    // The strips are 1 << logStrips pixels tall.
    int logStrips = 2;
    // How each glyph goes onto the text: 0 OR, 1 AND, 2 XOR, 3 XNOR.
    int combination = 0;
    // Whether the text is drawn on black rather than white.
    bool blackBackground = false;
    // The glyphs come from two dictionaries: the second refers to the first, takes its symbols in,
    // carries on with what its coding has learnt, and exports only the glyphs, not the other
    // symbols that the first one holds.
    bool twoDictionaries = false;
    // Huffman coding with tables of table segments, uncompressed bitmaps of the symbols, and symbol
    // numbers coded in a table of their own.
    bool huffman = false;
    // The glyphs after the first half come from a dictionary of its own that refers to the one of
    // the first half, passes its symbols on, and codes every glyph through refinement: the even
    // ones as one earlier symbol refined, the odd ones as two parts side by side, each refined from
    // an earlier symbol; and any glyph that begins with an earlier symbol as that symbol and the
    // refined rest. With `twoDictionaries` as well, that dictionary is two, the second carrying on
    // with what the refinement of the first has learnt. Under Huffman coding, the last of them
    // counts the parts of its symbols with a custom table.
    bool refineDictionary = false;
    // Only the first half of the glyphs go into the dictionaries; the text codes the others as
    // symbols of those refined to them. Under Huffman coding, some of the tables of the
    // refinements are custom ones and others standard.
    bool refineText = false;
    // Under Huffman coding, those refinements take standard tables only.
    bool standardRefinementTables = false;
    // Refinement template 0 or 1; template 0 takes `refinementAdaptive`: the pixel in the bitmap
    // (x, y) and the pixel in the reference (x, y).
    int refinementTemplate = 0;
    std::int8_t refinementAdaptive[4] = {-1, -1, -1, -1};
    // Symbols that the text does not use, in the first dictionary among the glyphs. Huffman coding
    // gives them no code, with runs of zero lengths in the table of symbol codes.
    int unusedSymbols = 0;
};

// A standalone file of the page, in sequential organisation. The glyphs are drawn with OR.
std::vector<std::uint8_t> WriteJbig2TextFile(const Jbig2TextPage& page,
                                             const Jbig2TextCoding& coding = {});

// The page drawn directly, one byte a pixel, for comparing with what a decoder makes of the file.
std::vector<std::uint8_t> DrawJbig2TextPage(const Jbig2TextPage& page,
                                            const Jbig2TextCoding& coding = {});

// A page of `width` by `height` pixels set with lines of text in made-up glyphs of about 9 points
// at 300 dpi, the same for the same seed.
Jbig2TextPage MakeJbig2TextPage(std::uint32_t width, std::uint32_t height, unsigned int seed = 1);

}  // namespace tessel::test
