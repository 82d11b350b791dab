// Refinement: a bitmap coded as the changes to a reference bitmap (ITU-T T.88, 6.3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "codec/jbig2/arithmetic_decoder.h"
#include "codec/jbig2/bitmap.h"
#include "codec/jbig2/generic_region.h"
#include "foundation/buffer.h"

namespace tessel {

struct RefinementParams {
    // 0 (13 neighbours, two of them adaptive) or 1 (10 neighbours).
    std::uint8_t templateId = 0;
    // Rows where the reference predicts every pixel are coded as one bit (TPGRON).
    bool typicalPrediction = false;
    // The bitmap that is refined, placed so that its pixel (x - dx, y - dy) lies under the region's
    // pixel (x, y) (GRREFERENCEDX and GRREFERENCEDY). Pixels beyond it are 0.
    const Jbig2Bitmap* reference = nullptr;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    // The part of the reference that counts, in its own pixels; those outside it are 0. All of it
    // when not given.
    std::optional<Jbig2Rect> referenceArea;
    // In the region and in the reference; template 0 only.
    std::array<Jbig2Offset, 2> adaptive = {{{-1, -1}, {-1, -1}}};
};

[[nodiscard]] Buffer<MqContext> MakeRefinementContexts(const RefinementParams& params);
std::size_t RefinementContextCount(const RefinementParams& params);

// Decodes into `region`, whose every pixel must be 0 beforehand and which gives the size.
// `contexts` has RefinementContextCount() entries. Like a generic region, it is decoded to its last
// row however early the data end. False only when memory runs out.
[[nodiscard]] bool DecodeRefinementRegion(const RefinementParams& params, MqDecoder& decoder,
                                          MqContext* contexts, Jbig2Bitmap& region);

}  // namespace tessel
