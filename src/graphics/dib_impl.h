#pragma once

#include <cstdint>
#include <optional>

#include <tessel/dib.h>

#include "graphics/colour.h"
#include "graphics/dib_util.h"

namespace tessel {

// The companion of a bitmap, with the steps that its operations share. It holds nothing but the way
// back to the bitmap, so it is made where it is needed and can never fail to exist.
class CCA_DibImpl {
public:
    explicit CCA_DibImpl(const CCA_Dib& dib) : m_dib(dib) {}

    // CCA_Dib::Create with rows that are allocated but not cleared.
    [[nodiscard]] static bool CreateUncleared(CCA_Dib& dib, int width, int height,
                                              CA_DibFormat format);

    // The pixels inside `area`, or all of them for null; nothing when there are none.
    std::optional<CCA_Rect> GetClipBox(const CCA_Rect* area) const;

    // A bitmap to be overwritten, in this one's format and with a copy of a palette that it holds.
    DibPtr CreateAlike(std::int64_t width, std::int64_t height) const;

    // The first of the entries nearest to the colour, whatever their alpha; 0 when there are none.
    std::uint8_t FindPaletteIndex(Colour colour) const;

private:
    const CCA_Dib& m_dib;
};

}  // namespace tessel
