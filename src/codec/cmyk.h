// From the four inks of a press to screen colours.
#pragma once

#include <array>
#include <cstdint>

namespace tessel {

// The table samples each ink at 0, 32, 64 and so on, with full ink as the last level.
inline constexpr int kCmykLevels = 9;
inline constexpr int kCmykLevelStep = 32;
inline constexpr int kCmykEntries = kCmykLevels * kCmykLevels * kCmykLevels * kCmykLevels;

// A value for each of cyan, magenta, yellow and black.
using Inks = std::array<int, 4>;
using CmykLutEntry = std::array<std::uint8_t, 3>;

constexpr int CmykLutIndex(const Inks& levels) {
    int index = 0;
    for (const int level : levels)
        index = index * kCmykLevels + level;
    return index;
}

// The sRGB colour of every combination of levels, as R, G, B. The build generates it from a
// profile.
extern const std::array<CmykLutEntry, kCmykEntries> CA_CmykLut;

// Interpolates in the table. 0 is no ink.
void CA_CmykLutToRgb(unsigned char c, unsigned char m, unsigned char y, unsigned char k,
                     unsigned char* r, unsigned char* g, unsigned char* b);

// The row functions take samples as JPEG files store them, where 255 is no ink, and give B, G, R,
// 255. Without `useLut` each colour is the plain product of its sample and the black one.
void CA_CmykToBgrxInPlace(unsigned char* row, int count, int useLut);
// Converts the `count` pixels that SampledIndex() picks.
void CA_CmykRowToBgrx(std::uint32_t* dst, const unsigned char* src, int count, float step,
                      int useLut);

}  // namespace tessel
