#include <cstring>

#include <tessel/region.h>

#include "graphics/dib_util.h"
#include "graphics/pixel_types.h"

using namespace tessel;

namespace {

// A box that is covered through a mask at its top left corner, or wholly if there is none.
struct Patch {
    CCA_Rect box;
    const CCA_Dib* mask = nullptr;
};

// All zero when they do not meet; empty but in place when they only touch.
CCA_Rect Overlap(const CCA_Rect& a, const CCA_Rect& b) {
    CCA_Rect overlap;
    overlap.IntersectRect(a, b);
    return overlap;
}

// Where `inner` lies in a mask over `outer`, which encloses it.
CCA_Rect Within(const CCA_Rect& outer, const CCA_Rect& inner) {
    return {inner.left - outer.left, inner.top - outer.top, inner.right - outer.left,
            inner.bottom - outer.top};
}

// The part of a patch's mask that lies over `box`.
DibPtr Cut(const Patch& patch, const CCA_Rect& box) {
    const CCA_Rect area = Within(patch.box, box);
    return DibPtr(patch.mask->Clone(&area));
}

// The function from i to the patch's coverage of the i-th pixel in the given row of `box`.
auto CoverageOver(const Patch& patch, const CCA_Rect& box, int row) {
    const CCA_Rect area = Within(patch.box, box);
    return ValuesFrom<BytePixel>(*patch.mask, area.left, area.top + row);
}

DibPtr Multiply(const Patch& first, const Patch& second, const CCA_Rect& box) {
    DibPtr product = MakeDibForOverwrite(box.Width(), box.Height(), first.mask->GetFormat());
    if (!product)
        return nullptr;
    WriteRows<BytePixel>(*product, [&](int y) {
        const auto a = CoverageOver(first, box, y);
        const auto b = CoverageOver(second, box, y);
        return [=](std::ptrdiff_t i) { return MultiplyChannels(a(i), b(i)); };
    });
    return product;
}

// Adds a patch to `mask`, which lies over `box`. The box encloses the patch unless that is empty.
void Merge(CCA_Dib& mask, const CCA_Rect& box, const Patch& patch) {
    if (patch.box.IsEmpty())
        return;
    const CCA_Rect area = Within(box, patch.box);
    for (int y = 0; y < area.Height(); ++y) {
        std::uint8_t* row = mask.GetScanline(area.left, area.top + y);
        if (patch.mask) {
            const auto added = CoverageOver(patch, patch.box, y);
            UpdateRow<BytePixel>(row, area.Width(), [=](std::ptrdiff_t i, std::uint32_t old) {
                return old | added(i);
            });
        } else {
            std::memset(row, kChannelMax, area.Width());
        }
    }
}

CCA_Rect BoxAround(const Patch& first, const Patch& second) {
    CCA_Rect box;
    box.UnionRect(first.box, second.box);
    return box;
}

// A mask over the box around both.
DibPtr Unite(const Patch& first, const Patch& second) {
    const CCA_Rect box = BoxAround(first, second);
    DibPtr united = MakeDib(box.Width(), box.Height(), CA_DibFormat_Mask8);
    if (united) {
        Merge(*united, box, first);
        Merge(*united, box, second);
    }
    return united;
}

}  // namespace

CCA_Region::~CCA_Region() {
    delete m_mask;
}

CCA_Region& CCA_Region::operator=(const CCA_Region& other) {
    if (&other != this)
        Copy(other);
    return *this;
}

void CCA_Region::Copy(const CCA_Region& other) {
    if (other.m_mask)
        BecomeMask(other.m_box, other.m_mask->Clone());
    else
        Become(other.m_type, other.m_box);
}

CCA_Rect CCA_Region::GetBBox() const {
    return m_box;
}

int CCA_Region::IsEmpty() const {
    return m_box.IsEmpty();
}

int CCA_Region::IsVisible(int x, int y) const {
    if (!m_box.PtInRect(x, y))
        return 0;
    if (m_type == CA_ClipType_Rect)
        return 1;
    return m_mask && x < m_box.right && y < m_box.bottom &&
           *m_mask->GetScanline(x - m_box.left, y - m_box.top) != 0;
}

void CCA_Region::IntersectRect(const CCA_Rect& rect) {
    if (m_type == CA_ClipType_Mask && m_box.EqualRect(rect))
        return;
    CCA_Rect box;
    if (!box.IntersectRect(m_box, rect) || m_type == CA_ClipType_Rect)
        Become(CA_ClipType_Rect, box);
    else if (box.IsEmpty())
        Become(CA_ClipType_Mask, box);
    else
        BecomeMask(box, Cut({m_box, m_mask}, box).release());
}

void CCA_Region::IntersectMaskF(int x, int y, const CCA_Dib* mask) {
    if (!HasBytePixels(mask))
        return;
    const Patch patch{PlacedAt(x, y, *mask), mask};
    CCA_Rect box;
    if (!box.IntersectRect(m_box, patch.box))
        Become(CA_ClipType_Rect, box);
    else if (box.IsEmpty())
        Become(CA_ClipType_Mask, box);
    else if (m_type == CA_ClipType_Rect)
        BecomeMask(box, Cut(patch, box).release());
    else
        BecomeMask(box, Multiply({m_box, m_mask}, patch, box).release());
}

// A mask region that has no mask is empty, and must narrow this one to nothing too.
void CCA_Region::IntersectRegion(const CCA_Region* other) {
    if (other && other->m_mask)
        IntersectMaskF(other->m_box.left, other->m_box.top, other->m_mask);
    else if (other)
        IntersectRect(other->m_box);
}

void CCA_Region::UnionRect(const CCA_Rect& rect) {
    const Patch own{m_box, m_mask};
    const CCA_Rect overlap = Overlap(m_box, rect);
    if (overlap.EqualRect(m_box))
        Become(CA_ClipType_Rect, rect);
    else if (!overlap.EqualRect(rect))
        BecomeMask(BoxAround(own, {rect}), Unite(own, {rect}).release());
    else if (m_mask)
        Merge(*m_mask, m_box, {rect});
}

void CCA_Region::UnionMaskF(int x, int y, const CCA_Dib* mask) {
    if (!HasBytePixels(mask))
        return;
    const Patch own{m_box, m_mask};
    const Patch patch{PlacedAt(x, y, *mask), mask};
    const CCA_Rect overlap = Overlap(m_box, patch.box);
    if (m_mask && m_box.EqualRect(patch.box)) {
        Merge(*m_mask, m_box, patch);
    } else if (m_type == CA_ClipType_Rect && overlap.EqualRect(m_box)) {
        DibPtr copy = Cut(patch, patch.box);
        if (copy)
            Merge(*copy, patch.box, own);
        BecomeMask(patch.box, copy.release());
    } else if (m_type == CA_ClipType_Mask || !overlap.EqualRect(patch.box)) {
        BecomeMask(BoxAround(own, patch), Unite(own, patch).release());
    }
}

void CCA_Region::UnionRegion(const CCA_Region* other) {
    if (other && other->m_type == CA_ClipType_Rect)
        UnionRect(other->m_box);
    else if (other)
        UnionMaskF(other->m_box.left, other->m_box.top, other->m_mask);
}

// Takes the mask over.
void CCA_Region::Become(CA_ClipType type, const CCA_Rect& box, CCA_Dib* mask) {
    delete m_mask;
    m_type = type;
    m_box = box;
    m_mask = mask;
}

// A mask that could not be made leaves the region as it was.
void CCA_Region::BecomeMask(const CCA_Rect& box, CCA_Dib* mask) {
    if (mask)
        Become(CA_ClipType_Mask, box, mask);
}
