/*
 * Converts runs of pixels between three packed bytes and four-byte colours, in blocks of four and
 * then one by one. The loops of a function share one index, so each carries on where the last
 * stopped.
 */
#include "graphics/pixel_types.h"

#include "graphics/vectorise.h"

namespace tessel {

namespace {

// Four colours, or five and a third pixels of three bytes.
using Block = std::uint8_t __attribute__((vector_size(16)));

constexpr std::ptrdiff_t kBlockPixels = sizeof(Block) / sizeof(Colour);
// A block reaches into the two pixels after its own four, so the last ones go one by one.
constexpr std::ptrdiff_t kBlockReach = kBlockPixels + 2;

}  // namespace

void BgrPixel::LoadRun(const std::uint8_t* pixels, std::span<Colour> colours) {
    RunVectorised([=] {
        // Only element 0 is set. Index 16 in the shuffle picks it as the alpha of each colour.
        constexpr Block kAlphas = {kChannelMax};
        std::ptrdiff_t x = 0;
        // With ten colours, blocks start at 0 and 4, and the last loop takes pixels 8 and 9.
        for (; x + kBlockReach <= std::ssize(colours); x += kBlockPixels) {
            Block block;
            std::memcpy(&block, pixels + kChannels * x, sizeof block);
            block = __builtin_shufflevector(block, kAlphas,  //
                                            0, 1, 2, 16, 3, 4, 5, 16, 6, 7, 8, 16, 9, 10, 11, 16);
            std::memcpy(&colours[x], &block, sizeof block);
        }
        for (; x < std::ssize(colours); ++x)
            colours[x] = Load(pixels, x);
    });
}

void BgrPixel::StoreRun(std::uint8_t* pixels, std::span<const Colour> colours) {
    RunVectorised([=]<LoopSet kSet>(LoopSetTag<kSet>) {
        std::ptrdiff_t x = 0;
#if defined(__x86_64__)
        // Without a byte shuffle, whole numbers do better: four pixels are eight bytes and four.
        if constexpr (kSet == LoopSet::kBaseline) {
            // Alpha left in the first two colours would mix into the next pixel's blue. The third
            // gives `head` its blue and green, as the shift by 48 drops the rest, and `tail` its
            // red.
            constexpr Colour kColour = ~kBlack;
            for (; x + kBlockPixels <= std::ssize(colours); x += kBlockPixels) {
                const std::uint64_t head = (colours[x] & kColour) |
                                           std::uint64_t{colours[x + 1] & kColour} << 24 |
                                           std::uint64_t{colours[x + 2]} << 48;
                const std::uint32_t tail = (colours[x + 2] >> 16 & kChannelMax) | colours[x + 3]
                                                                                      << 8;
                std::memcpy(pixels + kChannels * x, &head, sizeof head);
                std::memcpy(pixels + kChannels * x + sizeof head, &tail, sizeof tail);
            }
        }
#endif
        for (; x + kBlockReach <= std::ssize(colours); x += kBlockPixels) {
            Block block;
            std::memcpy(&block, &colours[x], sizeof block);
            block = __builtin_shufflevector(block, block,  //
                                            0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
            // Writes 12 bytes of pixels and 4 of filler. The filler lands on later pixels of the
            // same run, which the next block or the last loop overwrites, so x must go upwards.
            std::memcpy(pixels + kChannels * x, &block, sizeof block);
        }
        for (; x < std::ssize(colours); ++x)
            Store(pixels, x, colours[x]);
    });
}

}  // namespace tessel
