// Turning a stored picture upright.
#pragma once

#include "graphics/dib_util.h"

namespace tessel {

// One of the eight ways in which TIFF and EXIF let a picture be stored. Each is undone by moving
// pixels, so none is lost or changed.
class Orientation {
public:
    static constexpr int kUpright = 1;

    // A value outside 1 to 8 counts as upright.
    explicit Orientation(int tagValue = kUpright);

    bool IsUpright() const { return !m_reversesX && !m_reversesY && !m_swapsAxes; }
    CCA_Size UprightSize(CCA_Size stored) const;

    // Copies a band of stored rows, the first of them row `top`, into a bitmap of the upright
    // size, so that a decoder need not hold the picture twice. Rows below the picture's last are
    // ignored. A bitmap of one bit a pixel must have started as zeros.
    void Place(const CCA_Dib& band, int top, CCA_Dib& upright) const;

    // The whole picture upright, with its palette; null for null and when memory runs out.
    [[nodiscard]] DibPtr Apply(DibPtr stored) const;

private:
    template <int Bits>
    void PlacePixels(const CCA_Dib& band, int top, CCA_Dib& upright) const;

    // The stored coordinates are reversed first, and swapped after that.
    bool m_reversesX;
    bool m_reversesY;
    bool m_swapsAxes;
};

}  // namespace tessel
