// The segments of a JBIG2 file (ITU-T T.88, 7.2 and 7.3), and what they leave for the segments that
// refer to them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <tessel/memory.h>

#include "codec/jbig2/bitmap.h"
#include "foundation/buffer.h"

namespace tessel {

// In the file header: each segment's data follows its header, rather than all headers.
inline constexpr std::uint8_t kJbig2Sequential = 0x01;

enum class Jbig2SegmentType : std::uint8_t {
    SymbolDictionary = 0,
    IntermediateTextRegion = 4,
    ImmediateTextRegion = 6,
    ImmediateLosslessTextRegion = 7,
    PatternDictionary = 16,
    IntermediateHalftoneRegion = 20,
    ImmediateHalftoneRegion = 22,
    ImmediateLosslessHalftoneRegion = 23,
    IntermediateGenericRegion = 36,
    ImmediateGenericRegion = 38,
    ImmediateLosslessGenericRegion = 39,
    IntermediateRefinementRegion = 40,
    ImmediateRefinementRegion = 42,
    ImmediateLosslessRefinementRegion = 43,
    PageInformation = 48,
    EndOfPage = 49,
    EndOfStripe = 50,
    EndOfFile = 51,
    Profiles = 52,
    Tables = 53,
    ColourPalette = 54,
    Extension = 62,
};

struct Jbig2SegmentHeader {
    std::uint32_t number = 0;
    Jbig2SegmentType type = Jbig2SegmentType::EndOfFile;
    // 0 for a segment that belongs to no page.
    std::uint32_t page = 0;
    // The numbers of the segments that it refers to, each below its own.
    Buffer<std::uint32_t> referredTo;
    // Bit 0 of the first byte for the segment itself, then one for each that it refers to: where
    // it is 0, no later segment refers to that one (7.2.4).
    std::span<const std::uint8_t> retainBits;
    // All of its data, inside the file.
    std::span<const std::uint8_t> data;
    // A generic region that did not tell its size: its data end with the marker and its row count.
    bool endsWithRowCount = false;

    // Whether a later segment may refer to the segment itself (0) or to the `i`-th one that it
    // refers to (i + 1). The short form keeps the count in the same byte as the bits.
    bool Retains(std::size_t index) const {
        return index / 8 < retainBits.size() && (retainBits[index / 8] >> (index % 8) & 1);
    }
};

// The segments of a file, one at a time in their order, in either organisation.
class Jbig2SegmentReader {
public:
    // Nothing for a file that does not begin as a JBIG2 file.
    [[nodiscard]] static std::optional<Jbig2SegmentReader> Open(std::span<const std::uint8_t> file);

    // Nothing at the end of the file, and for a segment that is damaged or runs past the end, after
    // which Failed() is true.
    std::optional<Jbig2SegmentHeader> Next();
    bool Failed() const { return m_failed; }

private:
    Jbig2SegmentReader(std::span<const std::uint8_t> file, std::size_t headers, std::size_t data,
                       bool sequential)
        : m_file(file), m_headers(headers), m_data(data), m_sequential(sequential) {}

    std::span<const std::uint8_t> m_file;
    // Where the next header and the next segment's data begin.
    std::size_t m_headers;
    std::size_t m_data;
    bool m_sequential;
    bool m_failed = false;
};

// What a segment leaves behind for the segments that refer to it: symbols, patterns, a Huffman
// table or a region that is not drawn on the page yet. Each kind derives from this.
class Jbig2Result : public CCA_Object {
public:
    enum class Kind : std::uint8_t { Symbols, Patterns, Table, Region };

    explicit Jbig2Result(Kind kind) : m_kind(kind) {}
    virtual ~Jbig2Result() = default;

    Kind GetKind() const { return m_kind; }

private:
    Kind m_kind;
};

// The patterns of a pattern dictionary: pattern i is the columns from i times `width` of `bitmap`.
class Jbig2Patterns final : public Jbig2Result {
public:
    Jbig2Patterns() : Jbig2Result(Kind::Patterns) {}

    Jbig2Bitmap bitmap;
    std::uint32_t width = 0;
    std::uint32_t count = 0;
};

// An intermediate region, kept for a refinement region to refine.
class Jbig2Region final : public Jbig2Result {
public:
    Jbig2Region() : Jbig2Result(Kind::Region) {}

    Jbig2Bitmap bitmap;
};

// What the regions of a page may make together, in pixels: a few times the page's area, and a
// constant for small pages. Every region procedure charges the pixels that it makes, rows that
// repeat the row above and pixels that a reference predicts included, since those cost no data;
// so does every plane of a halftone's gray values and every pattern dictionary. A file beyond it is
// refused, whatever the size of its data.
class Jbig2PixelBudget {
public:
    // For a page of `area` pixels.
    explicit Jbig2PixelBudget(std::uint64_t area)
        : m_left(kTimesThePage * std::min(area, kLargestArea) + kAnyPage) {}

    // False, and nothing spent, once `count` is more than is left.
    [[nodiscard]] bool Spend(std::uint64_t count) {
        if (count > m_left)
            return false;
        m_left -= count;
        return true;
    }

private:
    static constexpr std::uint64_t kTimesThePage = 4;
    static constexpr std::uint64_t kAnyPage = std::uint64_t{1} << 24;
    // No page has more pixels than a bitmap can hold bits.
    static constexpr std::uint64_t kLargestArea = std::uint64_t{1} << 40;

    std::uint64_t m_left;
};

// What a decoder of one segment gets.
struct Jbig2SegmentInput {
    const Jbig2SegmentHeader& header;
    // The results of the segments that it refers to, in the order of reference. A segment that left
    // nothing (a page's end, say) has null here. Decoders may take over what they need, such as the
    // coding contexts of a dictionary that are used again.
    std::span<Jbig2Result* const> referred;
};

// A region segment's place on the page and how it goes there (7.4.1).
struct Jbig2RegionInformation {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint8_t combination = 0;  // The low three bits of the flags.
};

inline constexpr std::size_t kJbig2RegionInformationBytes = 17;

// Nothing for data that are too short.
std::optional<Jbig2RegionInformation> ReadRegionInformation(std::span<const std::uint8_t> data);

}  // namespace tessel
