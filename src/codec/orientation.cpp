#include "codec/orientation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tessel {
namespace {

// The tag's values name the sides at which the first stored row and the first stored column belong.
enum Sides : int {
    kTopRight = 2,
    kBottomRight,
    kBottomLeft,
    kLeftTop,
    kRightTop,
    kRightBottom,
    kLeftBottom,
};

// Rows become columns this many at a time, which keeps both sides in the cache.
constexpr int kRowsAtOnce = 32;

// Positions count bits from the start of a bitmap's buffer, whatever the size of a pixel.
template <int Bits>
void CopyPixel(const std::uint8_t* source, std::uint64_t from, std::uint8_t* target,
               std::uint64_t to) {
    if constexpr (Bits == 1)
        target[to / 8] |= (source[from / 8] << from % 8 & 0x80) >> to % 8;
    else
        std::memcpy(target + to / 8, source + from / 8, Bits / 8);
}

}  // namespace

Orientation::Orientation(int tagValue)
    : m_reversesX(tagValue == kTopRight || tagValue == kBottomRight || tagValue == kRightBottom ||
                  tagValue == kLeftBottom),
      m_reversesY(tagValue == kBottomRight || tagValue == kBottomLeft || tagValue == kRightTop ||
                  tagValue == kRightBottom),
      m_swapsAxes(tagValue >= kLeftTop && tagValue <= kLeftBottom) {}

CCA_Size Orientation::UprightSize(CCA_Size stored) const {
    return m_swapsAxes ? CCA_Size(stored.height, stored.width) : stored;
}

template <int Bits>
void Orientation::PlacePixels(const CCA_Dib& band, int top, CCA_Dib& upright) const {
    const int width = band.GetWidth();
    const int height = m_swapsAxes ? upright.GetWidth() : upright.GetHeight();
    const int rows = std::min(band.GetHeight(), height - top);
    const std::int64_t bandRow = std::int64_t{8} * band.GetPitch();
    const std::int64_t uprightRow = std::int64_t{8} * upright.GetPitch();

    // Where the band's first pixel goes, and how that moves with each stored x and y.
    std::int64_t xStep = m_swapsAxes ? uprightRow : Bits;
    std::int64_t yStep = m_swapsAxes ? Bits : uprightRow;
    const std::int64_t origin =
        (m_reversesX ? width - 1 : 0) * xStep + (m_reversesY ? height - 1 - top : top) * yStep;
    xStep *= m_reversesX ? -1 : 1;
    yStep *= m_reversesY ? -1 : 1;

    const std::uint8_t* source = band.GetBuffer();
    std::uint8_t* target = upright.GetBuffer();
    const int rowsAtOnce = m_swapsAxes ? kRowsAtOnce : 1;
    for (int first = 0; first < rows; first += rowsAtOnce) {
        const int end = std::min(first + rowsAtOnce, rows);
        for (std::int64_t x = 0; x < width; ++x) {
            for (int y = first; y < end; ++y)
                CopyPixel<Bits>(source, y * bandRow + x * Bits, target,
                                origin + x * xStep + y * yStep);
        }
    }
}

void Orientation::Place(const CCA_Dib& band, int top, CCA_Dib& upright) const {
    switch (band.GetBPP()) {
        case 1:
            return PlacePixels<1>(band, top, upright);
        case 8:
            return PlacePixels<8>(band, top, upright);
        case 24:
            return PlacePixels<24>(band, top, upright);
        default:
            return PlacePixels<32>(band, top, upright);
    }
}

DibPtr Orientation::Apply(DibPtr stored) const {
    if (!stored || IsUpright())
        return stored;
    const CCA_Size size = UprightSize({stored->GetWidth(), stored->GetHeight()});
    DibPtr upright = MakeDib(size.width, size.height, stored->GetFormat());
    if (!upright || (stored->GetPalette() && !HoldPalette(*upright, PaletteOf(*stored))))
        return nullptr;
    Place(*stored, 0, *upright);
    return upright;
}

}  // namespace tessel
