// Finding the pixels that an operation works on.

#include <cstdint>

#include "foundation/checked.h"
#include "graphics/dib_impl.h"

namespace tessel {

// Moves the point by as much as the cut moved the corner: 10 with a left edge cut from 0 to 5
// gives 15. The sum is formed in 64 bits and then limited to int.
CCA_Point FollowCorner(const CCA_Point& point, const CCA_Rect& whole, const CCA_Rect& cut) {
    return {SaturateToInt(std::int64_t{point.x} + cut.left - whole.left),
            SaturateToInt(std::int64_t{point.y} + cut.top - whole.top)};
}

// No area means the whole bitmap.
std::optional<CCA_Rect> CCA_DibImpl::GetClipBox(const CCA_Rect* area) const {
    CCA_Rect box(0, 0, m_dib.GetWidth(), m_dib.GetHeight());
    if (!m_dib.GetBuffer() || (area && !box.IntersectRect(*area)) || box.IsEmpty())
        return std::nullopt;
    return box;
}

std::optional<Placement> CCA_DibImpl::ClipComposite(CCA_Rect& rect, const CCA_Dib* source,
                                                    const CCA_Point& point) const {
    if (!source || !source->GetBuffer() || !source->IsInside(point.x, point.y) ||
        !m_dib.GetBuffer())
        return std::nullopt;
    const CCA_Rect whole = rect;
    if (!rect.IntersectRect(PlacedAt(0, 0, m_dib)))
        return std::nullopt;

    const CCA_Point from = FollowCorner(point, whole, rect);
    // What is left of the source from `from` on, laid at the box. A box from -10 to 200 on a
    // target 150 wide becomes 0 to 150, starting at source pixel 10; a source 100 wide has 90
    // left, so it ends at 90.
    CCA_Rect restOfSource(0, 0, source->GetWidth() - from.x, source->GetHeight() - from.y);
    restOfSource.OffsetRect(rect.left, rect.top);
    if (!rect.IntersectRect(restOfSource))
        return std::nullopt;
    return Placement{rect, from};
}

}  // namespace tessel
