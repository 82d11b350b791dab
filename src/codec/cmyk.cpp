#include "codec/cmyk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "codec/subsampling.h"
#include "graphics/colour.h"

namespace tessel {
namespace {

constexpr int kMaxSample = 255;
constexpr int kPixelBytes = 4;

// How far apart the entries of neighbouring levels lie.
constexpr Inks kStrides = {CmykLutIndex({1, 0, 0, 0}), CmykLutIndex({0, 1, 0, 0}),
                           CmykLutIndex({0, 0, 1, 0}), CmykLutIndex({0, 0, 0, 1})};

// Starts at the nearest entry, and adds for each ink its share of the way to the next nearest.
CmykLutEntry Interpolate(const Inks& amounts) {
    Inks levels;
    for (std::size_t ink = 0; ink < levels.size(); ++ink)
        levels[ink] = (amounts[ink] + kCmykLevelStep / 2) / kCmykLevelStep;
    const int index = CmykLutIndex(levels);
    const CmykLutEntry& nearest = CA_CmykLut[index];

    std::array<int, 3> sums = {};
    for (std::size_t ink = 0; ink < levels.size(); ++ink) {
        const int offset = amounts[ink] - levels[ink] * kCmykLevelStep;
        const CmykLutEntry& next = CA_CmykLut[index + (offset < 0 ? -1 : 1) * kStrides[ink]];
        for (std::size_t channel = 0; channel < sums.size(); ++channel)
            sums[channel] += (next[channel] - nearest[channel]) * std::abs(offset);
    }

    CmykLutEntry colour;
    for (std::size_t channel = 0; channel < sums.size(); ++channel) {
        const int value = (nearest[channel] * kCmykLevelStep + sums[channel]) / kCmykLevelStep;
        colour[channel] = static_cast<std::uint8_t>(std::clamp(value, 0, kMaxSample));
    }
    return colour;
}

Colour ByTable(const Inks& samples) {
    const auto [c, m, y, k] = samples;
    unsigned char r, g, b;
    CA_CmykLutToRgb(kMaxSample - c, kMaxSample - m, kMaxSample - y, kMaxSample - k, &r, &g, &b);
    return MakeColour(r, g, b);
}

Colour ByProducts(const Inks& samples) {
    const auto [c, m, y, k] = samples;
    return MakeColour(MultiplyChannels(c, k), MultiplyChannels(m, k), MultiplyChannels(y, k));
}

// Printed matter is mostly flat, so a run of equal pixels is converted once.
template <auto Convert>
void ConvertRow(std::uint8_t* pixel, int count) {
    std::uint32_t previous = 0;
    Colour colour = Convert({});
    for (int x = 0; x < count; ++x, pixel += kPixelBytes) {
        std::uint32_t samples;
        std::memcpy(&samples, pixel, kPixelBytes);
        if (std::exchange(previous, samples) != samples)
            colour = Convert({pixel[0], pixel[1], pixel[2], pixel[3]});
        std::memcpy(pixel, &colour, kPixelBytes);
    }
}

}  // namespace

void CA_CmykLutToRgb(unsigned char c, unsigned char m, unsigned char y, unsigned char k,
                     unsigned char* r, unsigned char* g, unsigned char* b) {
    const CmykLutEntry colour = Interpolate({c, m, y, k});
    *r = colour[0];
    *g = colour[1];
    *b = colour[2];
}

void CA_CmykToBgrxInPlace(unsigned char* row, int count, int useLut) {
    if (useLut)
        ConvertRow<ByTable>(row, count);
    else
        ConvertRow<ByProducts>(row, count);
}

void CA_CmykRowToBgrx(std::uint32_t* dst, const unsigned char* src, int count, float step,
                      int useLut) {
    auto* row = reinterpret_cast<unsigned char*>(dst);
    PickPixels(row, src, count, kPixelBytes, [step](int x) { return SampledIndex(x, step); });
    CA_CmykToBgrxInPlace(row, count, useLut);
}

}  // namespace tessel
