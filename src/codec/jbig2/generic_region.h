// Generic regions: a bitmap coded pixel by pixel from its neighbours (ITU-T T.88, 6.2).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "codec/jbig2/arithmetic_decoder.h"
#include "codec/jbig2/bitmap.h"
#include "foundation/buffer.h"

namespace tessel {

// An adaptive pixel: where it lies from the pixel that is decoded.
struct Jbig2Offset {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct GenericRegionParams {
    // 0 to 3: 16, 13, 10 or 10 neighbours. MMR coding has none.
    std::uint8_t templateId = 0;
    // Template 0 with twelve adaptive pixels in place of four (EXTTEMPLATE).
    bool extendedTemplate = false;
    // Rows that repeat the one above are coded as one bit (TPGDON).
    bool typicalPrediction = false;
    // The first 4 are used, or 12 with the extended template, or 1 for templates 1 to 3.
    std::array<Jbig2Offset, 12> adaptive = {};
    // Where it has a set pixel, the region's pixel is 0 and not coded (USESKIP). Of the region's
    // size when given.
    const Jbig2Bitmap* skip = nullptr;

    // The places of the adaptive pixels that T.88 suggests for a template.
    static std::array<Jbig2Offset, 12> NominalAdaptive(int templateId);
};

// The contexts that a region, or a run of symbols, learns in: as many as its template needs.
[[nodiscard]] Buffer<MqContext> MakeGenericContexts(const GenericRegionParams& params);
std::size_t GenericContextCount(const GenericRegionParams& params);

// Decodes an arithmetic-coded region into `region`, whose every pixel must be 0 beforehand, and
// which gives the size. `contexts` has GenericContextCount() entries. Data that end early are
// read on to the last row, as T.88 asks; what that costs is the region's area, which the caller
// answers for. False only when memory runs out.
[[nodiscard]] bool DecodeGenericRegion(const GenericRegionParams& params, MqDecoder& decoder,
                                       MqContext* contexts, Jbig2Bitmap& region);

// Decodes an MMR-coded region into `region`, whose every pixel must be 0 beforehand.
// @return The bytes of `data` that the region took; nothing for data that T.88 does not allow, or
//         when memory runs out.
std::optional<std::size_t> DecodeMmrRegion(std::span<const std::uint8_t> data, Jbig2Bitmap& region);

}  // namespace tessel
