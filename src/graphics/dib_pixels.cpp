// Reading and writing single pixels, and the changes that treat every pixel alike.

#include <algorithm>
#include <cstring>
#include <optional>

#include <tessel/dib.h>

#include "graphics/dib_impl.h"
#include "graphics/pixel_types.h"

using namespace tessel;

namespace {

// Masks hold no colour, and an indexed bitmap counts only once it stores its own palette: while it
// relies on the implicit one, GetPixel returns 0 and SetPixel does nothing.
bool HasColourAt(const CCA_Dib& dib, const CCA_Point& point) {
    return dib.GetBuffer() && dib.IsInside(point.x, point.y) && !dib.IsMask() &&
           (dib.GetPalette() || dib.GetPaletteSize() == 0);
}

// What a pixel of the bitmap stores to show the colour.
std::uint32_t ValueFor(const CCA_Dib& dib, Colour colour) {
    switch (dib.GetFormat()) {
        case CA_DibFormat_Mask1:
            // An alpha of 127 clears the bit and 128 sets it.
            return AlphaOf(colour) > kChannelMax / 2;
        case CA_DibFormat_Mask8:
            return AlphaOf(colour);
        case CA_DibFormat_Palette1:
        case CA_DibFormat_Palette8:
            return CCA_DibImpl(dib).FindPaletteIndex(colour);
        default:
            return colour;
    }
}

std::optional<int> ShiftOf(CA_DibChannel channel) {
    switch (channel) {
        case CA_DibChannel_Alpha:
            return kAlphaShift;
        case CA_DibChannel_Red:
            return kRedShift;
        case CA_DibChannel_Green:
            return kGreenShift;
        case CA_DibChannel_Blue:
            return kBlueShift;
        default:
            return std::nullopt;
    }
}

// Pixel must match the bitmap's depth, which is not checked here; callers test m_bpp first.
template <class Pixel>
void ChangeEveryPixel(CCA_Dib& dib, auto change) {
    if (!dib.GetBuffer())
        return;
    for (int y = 0; y < dib.GetHeight(); ++y) {
        UpdateRow<Pixel>(dib.GetScanline(y), dib.GetWidth(),
                         [=](std::ptrdiff_t, Colour colour) { return change(colour); });
    }
}

}  // namespace

unsigned int CCA_Dib::GetPixel(const CCA_Point& point) const {
    Colour colour = 0;
    if (HasColourAt(*this, point)) {
        WithPixelType(m_format, [&]<class Pixel>(Pixel) {
            colour = ColoursFrom<Pixel>(*this, point.x, point.y)(0);
        });
    }
    return colour;
}

void CCA_Dib::SetPixel(const CCA_Point& point, unsigned int colour) {
    if (!HasColourAt(*this, point))
        return;
    WithPixelType(m_format, [&]<class Pixel>(Pixel) {
        Pixel::Store(GetScanline(point.y), point.x, ValueFor(*this, colour));
    });
}

void CCA_Dib::Fill(unsigned int colour) {
    if (!m_buffer)
        return;
    // The value is worked out once, so an indexed bitmap costs a single palette search. Without
    // the test in HasColourAt, masks are filled too, from the colour's alpha, and a bitmap with no
    // stored palette is matched against its implicit one.
    const std::uint32_t value = ValueFor(*this, colour);
    WithPixelType(m_format, [&]<class Pixel>(Pixel) {
        WriteRow<Pixel>(m_buffer, m_width, [=](std::ptrdiff_t) { return value; });
    });
    // The buffer starts with row 0, just written, which serves as the pattern for the other rows.
    for (int y = 1; y < m_height; ++y)
        std::memcpy(GetScanline(y), m_buffer, RowBytes(*this));
}

void CCA_Dib::SetChannel(CA_DibChannel channel, int value) {
    const std::optional<int> shift = ShiftOf(channel);
    // An unknown channel, or alpha in a format without it, leaves the bitmap unchanged.
    if (!shift || (channel == CA_DibChannel_Alpha && !HasAlpha()))
        return;
    // The value keeps its low eight bits and is not clamped: 256 stores 0 and -1 stores 255.
    const auto set = [shift = *shift, byte = static_cast<std::uint8_t>(value)](Colour colour) {
        return WithChannelAt(colour, shift, byte);
    };
    if (m_bpp == 24)
        ChangeEveryPixel<BgrPixel>(*this, set);
    else if (m_bpp == 32)
        ChangeEveryPixel<BgraPixel>(*this, set);
}

void CCA_Dib::MultiplyAlpha(int factor) {
    if (m_bpp != 32)
        return;
    // Clamping comes before the conversion, as a negative factor would otherwise become a huge
    // unsigned one. So -5 counts as 0 and 300 as 255.
    const auto limited = static_cast<std::uint32_t>(std::clamp<int>(factor, 0, kChannelMax));
    ChangeEveryPixel<BgraPixel>(*this, [=](Colour colour) { return Faded(colour, limited); });
}

void GetRGBAValue(unsigned int colour, unsigned char& r, unsigned char& g, unsigned char& b,
                  unsigned char& a) {
    // The arguments go in as b, g, r because GetRGBValue hands out blue first.
    GetRGBValue(colour, b, g, r);
    a = static_cast<unsigned char>(AlphaOf(colour));
}

// The outputs run from the lowest byte up, so 0xFF102030 gives 0x30, 0x20 and 0x10, and the alpha
// is dropped.
void GetRGBValue(unsigned int colour, unsigned char& first, unsigned char& second,
                 unsigned char& third) {
    first = static_cast<unsigned char>(BlueOf(colour));
    second = static_cast<unsigned char>(GreenOf(colour));
    third = static_cast<unsigned char>(RedOf(colour));
}
