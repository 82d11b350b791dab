// Bitmaps for tests, and a plain way to read them that shares no code with the library's loops.
#pragma once

#include <array>
#include <climits>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

#include <tessel/dib.h>
#include <tessel/region.h>

#include "graphics/dib_util.h"
#include "support/library_test.h"

// Let GoogleTest compare and show geometry.
bool operator==(const CCA_Rect& a, const CCA_Rect& b);
bool operator==(const CCA_GRect& a, const CCA_GRect& b);
void PrintTo(const CCA_Rect& rect, std::ostream* out);
void PrintTo(const CCA_GRect& rect, std::ostream* out);

namespace tessel::test {

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr CCA_Rect kEverywhere(INT_MIN, INT_MIN, INT_MAX, INT_MAX);

inline constexpr CA_DibFormat kMask1 = CA_DibFormat_Mask1;
inline constexpr CA_DibFormat kPalette1 = CA_DibFormat_Palette1;
inline constexpr CA_DibFormat kMask8 = CA_DibFormat_Mask8;
inline constexpr CA_DibFormat kPalette8 = CA_DibFormat_Palette8;
inline constexpr CA_DibFormat kBgr = CA_DibFormat_Bgr24;
inline constexpr CA_DibFormat kBgrx = CA_DibFormat_Bgrx32;
inline constexpr CA_DibFormat kBgra = CA_DibFormat_Bgra32;
inline constexpr std::array kFormats = {kMask1, kPalette1, kMask8, kPalette8, kBgr, kBgrx, kBgra};

using Values = std::vector<std::uint32_t>;
using PixelFunction = std::function<std::uint32_t(int x, int y)>;

class Region : public CCA_Region {
public:
    using CCA_Region::CCA_Region;

    void VirtualSlot4() override {}
    void VirtualSlot5() override {}
};

// Random bytes, often 0 or 255, and a random palette for the two palette formats.
DibPtr Noise(int width, int height, CA_DibFormat format);
// A bitmap that stores the given values, and holds no palette.
DibPtr Drawn(int width, int height, CA_DibFormat format, const PixelFunction& valueAt);
DibPtr Picture(int width, CA_DibFormat format, const Values& values);

// The bit, or the pixel's bytes as a little-endian number.
std::uint32_t ValueAt(const CCA_Dib& dib, int x, int y);
Values ValuesOf(const CCA_Dib& dib);
// The palette entry or the colour, opaque if the format has no alpha.
Colour ColourAt(const CCA_Dib& dib, int x, int y);
// The value that a format of 24 or 32 bits stores for a colour.
std::uint32_t Stored(Colour colour, CA_DibFormat format);
// The entries that the bitmap holds; none for the implicit palette.
Values HeldPalette(const CCA_Dib& dib);

// The value whose four bytes are byteAt(0) to byteAt(3), lowest first.
std::uint32_t FromBytes(const std::function<int(int index)>& byteAt);
int ByteOf(std::uint32_t value, int index);

bool Covers(const CCA_Rect& box, int x, int y);

// Whether the bitmap exists, has that size and format, and stores the given values.
testing::AssertionResult Shows(const CCA_Dib* dib, CCA_Size size, CA_DibFormat format,
                               const PixelFunction& valueAt);
// Whether two bitmaps agree in size, format, values and held palette.
testing::AssertionResult Same(const CCA_Dib* dib, const CCA_Dib& expected);

testing::Matcher<CCA_GRect> IsCloseTo(const CCA_GRect& expected, float tolerance = 1e-4F);

}  // namespace tessel::test
