/*
 * Checks the CMYK table and the conversion built on it, against known colours and against a second
 * implementation. Ink amounts of 0 to 255 go through Convert, while the table itself is indexed by
 * levels of 0 to 8, which lie 32 amounts apart. FixedPointConvert reads the same table, so its
 * agreement vouches only for the arithmetic; the fixed colours vouch for the table.
 */
#include "codec/cmyk.h"

#include <algorithm>

#include "codec/codec_test.h"

namespace tessel::test {
namespace {

using Cmyk = CodecTest;

CmykLutEntry Convert(const Inks& inks) {
    CmykLutEntry rgb;
    CA_CmykLutToRgb(inks[0], inks[1], inks[2], inks[3], &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
}

// The interpolation in fixed point with eight bits of fraction, as other readers do it.
CmykLutEntry FixedPointConvert(const Inks& inks) {
    Inks nearest;
    // Rounds to the nearest level, halves upwards: 15 gives 0, 16 gives 1, and 240 to 255 give 8.
    std::ranges::transform(inks, nearest.begin(), [](int ink) { return (ink * 256 + 4096) >> 13; });
    CmykLutEntry rgb;
    for (std::size_t channel = 0; channel < rgb.size(); ++channel) {
        const int base = CA_CmykLut.at(CmykLutIndex(nearest))[channel];
        int sum = base * 256;
        for (std::size_t i = 0; i < inks.size(); ++i) {
            Inks other = nearest;
            // The level on the far side of the ink: 47 lies between 1 and 2, so with 1 nearest
            // this is 2. It cannot pass 8, because no ink reaches 256.
            other[i] = inks[i] >> 5 == nearest[i] ? nearest[i] + 1 : inks[i] >> 5;
            // Zero or negative, as the two factors have opposite signs. For 47 it is (12032 -
            // 8192) * -1 = -3840, which / 32 turns into 120/256 of the step towards `other`.
            const int rate = (inks[i] * 256 - nearest[i] * 8192) * (nearest[i] - other[i]);
            sum += (base - CA_CmykLut.at(CmykLutIndex(other))[channel]) * rate / 32;
        }
        // Every ink adds its own step to the same base, so the sum of four can leave the range of
        // a channel.
        rgb[channel] = std::clamp(sum >> 8, 0, 255);
    }
    return rgb;
}

TEST_F(Cmyk, TableHasTheFixedColoursOfPaperAndSolidInks) {
    const std::pair<Inks, CmykLutEntry> cases[] = {
        {{0, 0, 0, 0}, {255, 255, 255}}, {{8, 0, 0, 0}, {0, 174, 239}},
        {{0, 8, 0, 0}, {237, 0, 140}},   {{0, 0, 8, 0}, {255, 241, 0}},
        {{0, 0, 0, 8}, {34, 30, 31}},    {{8, 8, 8, 8}, {0, 0, 0}},
    };
    for (const auto& [levels, colour] : cases)
        EXPECT_EQ(CA_CmykLut[CmykLutIndex(levels)], colour);
}

TEST_F(Cmyk, TableMixesInksAsAPressDoes) {
    const auto isMostly = [](const Inks& inks, std::size_t channel) {
        const CmykLutEntry rgb = Convert(inks);
        return rgb[channel] > rgb[(channel + 1) % 3] + 40 &&
               rgb[channel] > rgb[(channel + 2) % 3] + 40;
    };
    EXPECT_TRUE(isMostly({0, 255, 255, 0}, 0));
    EXPECT_TRUE(isMostly({255, 0, 255, 0}, 1));
    EXPECT_TRUE(isMostly({255, 255, 0, 0}, 2));
    for (int black = 32; black < 256; black += 32)
        EXPECT_LT(Convert({0, 0, 0, black})[1], Convert({0, 0, 0, black - 32})[1]);
}

TEST_F(Cmyk, InterpolationMatchesFixedPointAndStaysInRange) {
    // 15 to 17 and 239 to 240 straddle the points where the nearest level changes; 32 falls
    // exactly on a level.
    constexpr int kAmounts[] = {0, 1, 15, 16, 17, 32, 47, 100, 176, 239, 240, 255};
    for (const int c : kAmounts) {
        for (const int m : kAmounts) {
            for (const int y : kAmounts) {
                for (const int k : kAmounts)
                    ASSERT_EQ(Convert({c, m, y, k}), FixedPointConvert({c, m, y, k}));
            }
        }
    }
}

}  // namespace
}  // namespace tessel::test
