// Stand-ins for the decoders of symbols, text and tables until they land: such segments fail.
#include "codec/jbig2/segment_decoders.h"

namespace tessel {

std::unique_ptr<Jbig2Result> DecodeSymbolDictionary(const Jbig2SegmentInput&) {
    return nullptr;
}

std::unique_ptr<Jbig2Result> DecodeTableSegment(const Jbig2SegmentInput&) {
    return nullptr;
}

bool DecodeTextRegion(const Jbig2SegmentInput&, const Jbig2RegionInformation&,
                      std::span<const std::uint8_t>, Jbig2Bitmap&) {
    return false;
}

}  // namespace tessel
