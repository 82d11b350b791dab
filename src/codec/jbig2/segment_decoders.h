// The decoders of the segments that carry symbols, text and Huffman tables, which the page decoder
// calls for each such segment of the page in the order of the file.
#pragma once

#include <memory>

#include "codec/jbig2/bitmap.h"
#include "codec/jbig2/segments.h"

namespace tessel {

// A symbol dictionary segment (7.4.3): its exported symbols and, where they may be used again, its
// coding contexts. Null for a segment that cannot be decoded or when memory runs out; the page then
// fails.
std::unique_ptr<Jbig2Result> DecodeSymbolDictionary(const Jbig2SegmentInput& input);

// A table segment (7.4.13). Null as above.
std::unique_ptr<Jbig2Result> DecodeTableSegment(const Jbig2SegmentInput& input);

// A text region segment (7.4.4). `data` is what follows the region information, `information` tells
// the size, and `region` is a bitmap of that size, all 0 and holding no memory, that the text is
// drawn into (it may be cleared to 1 first). False when the segment cannot be decoded or memory
// runs out.
bool DecodeTextRegion(const Jbig2SegmentInput& input, const Jbig2RegionInformation& information,
                      std::span<const std::uint8_t> data, Jbig2Bitmap& region);

}  // namespace tessel
