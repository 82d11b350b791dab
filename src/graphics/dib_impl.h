#pragma once

#include <cstdint>
#include <optional>

#include <tessel/dib.h>

#include "graphics/colour.h"
#include "graphics/dib_util.h"

namespace tessel {

// Where a source is drawn: the pixels of the target, and the source pixel for the first of them.
struct Placement {
    CCA_Rect box;
    CCA_Point from;
};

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

    // What is drawn when `point` of `source` lands on the top left corner of `rect`; nothing when
    // that is no pixel. Cuts `rect` step by step, and leaves it where a step fails.
    std::optional<Placement> ClipComposite(CCA_Rect& rect, const CCA_Dib* source,
                                           const CCA_Point& point) const;

    // A bitmap to be overwritten, in this one's format and with a copy of a palette that it holds.
    DibPtr CreateAlike(std::int64_t width, std::int64_t height) const;

    // Fills `target`, of the same format, with the pixels of `box` stretched by their stored
    // values, whatever those stand for; false when memory runs out.
    [[nodiscard]] bool StretchValues(CCA_Dib& target, const CCA_Rect& box) const;

    // The first of the entries nearest to the colour, whatever their alpha; 0 when there are none.
    std::uint8_t FindPaletteIndex(Colour colour) const;

private:
    const CCA_Dib& m_dib;
};

// The source point for `cut`, given the one for the rectangle that it was cut from.
CCA_Point FollowCorner(const CCA_Point& point, const CCA_Rect& whole, const CCA_Rect& cut);

}  // namespace tessel
