/*
 * Turns a pattern dictionary segment into one wide bitmap, with the cell width and count needed to
 * find each pattern in it. A seven-byte header gives the flags, cell size and highest pattern
 * index; the rest is a single coded region, read by the MMR or the arithmetic decoder.
 */
#include "codec/jbig2/pattern_dictionary.h"

#include "codec/byte_order.h"
#include "codec/jbig2/generic_region.h"
#include "foundation/checked.h"

namespace tessel {

std::unique_ptr<Jbig2Patterns> DecodePatternDictionary(std::span<const std::uint8_t> data,
                                                       Jbig2PixelBudget& budget) {
    constexpr std::uint8_t kMmr = 0x01;
    ByteCursor in(data);
    const std::uint8_t flags = in.U8();
    const std::uint8_t width = in.U8();
    const std::uint8_t height = in.U8();
    const std::uint32_t grayMax = BigEndian(in.Take(4));
    if (!in.Ok() || width == 0 || height == 0)
        return nullptr;
    // The patterns lie side by side in one bitmap.
    const auto count = CheckedAdd<std::uint32_t>(grayMax, 1);
    // With grayMax 15 and width 8 this is 16 patterns in 128 columns; grayMax 0xFFFFFFFF has no
    // 32-bit count and is refused.
    const auto allWidth = count ? CheckedMul<std::uint32_t>(*count, width) : std::nullopt;
    // Charged before the bitmap is made, so a huge declared size fails early; the 64-bit product
    // cannot overflow.
    if (!allWidth || !budget.Spend(std::uint64_t{*allWidth} * height))
        return nullptr;
    std::optional<Jbig2Bitmap> bitmap = Jbig2Bitmap::Make(*allWidth, height);
    std::unique_ptr<Jbig2Patterns> patterns = MakeUnique<Jbig2Patterns>();
    if (!bitmap || !patterns)
        return nullptr;
    const std::span<const std::uint8_t> coded = data.subspan(in.Position());
    if (flags & kMmr) {
        if (!DecodeMmrRegion(coded, *bitmap))
            return nullptr;
    } else {
        GenericRegionParams params;
        // Bits 1 and 2 hold the template: flags 0x06 give 3.
        params.templateId = flags >> 1 & 3;
        params.adaptive = GenericRegionParams::NominalAdaptive(params.templateId);
        // The pixel a pattern to the left tells most about the next pattern.
        params.adaptive[0] = {-static_cast<std::int32_t>(width), 0};
        Buffer<MqContext> contexts = MakeGenericContexts(params);
        MqDecoder decoder(coded);
        if (!contexts || !DecodeGenericRegion(params, decoder, contexts.data(), *bitmap))
            return nullptr;
    }
    patterns->bitmap = std::move(*bitmap);
    patterns->width = width;
    // Set here, since allWidth has a value only if count has.
    patterns->count = *count;
    return patterns;
}

}  // namespace tessel
