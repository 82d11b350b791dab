// Source-over blending. Whatever is drawn is first expressed as a paint: a function that takes the
// number of a row in the box and gives a function from a pixel's number in that row to a colour,
// whose alpha is the pixel's coverage.

#include <algorithm>
#include <optional>

#include <tessel/dib.h>
#include <tessel/region.h>

#include "graphics/dib_impl.h"
#include "graphics/pixel_types.h"

using namespace tessel;

namespace {

// part * 255 / whole, truncated, and 0 for no whole. Vector units divide only floats, whose
// quotient of numbers this small never rounds up to the next integer.
std::uint32_t ShareOf(std::uint32_t part, std::uint32_t whole) {
    const auto dividend = static_cast<float>(static_cast<int>(part * kChannelMax));
    const auto divisor = static_cast<float>(std::max(static_cast<int>(whole), 1));
    return static_cast<int>(dividend / divisor);
}

// Needs no special cases: a coverage of 0 gives `under` exactly, and 255 gives `over`.
template <class Target>
Colour BlendPixel(Colour under, Colour over) {
    const std::uint32_t coverage = AlphaOf(over);
    if constexpr (kHoldsAlpha<Target>) {
        const std::uint32_t alpha = UniteAlphas(AlphaOf(under), coverage);
        return WithAlpha(Mix(under, over, ShareOf(coverage, alpha)), alpha);
    } else {
        return Mix(under, over, coverage);
    }
}

void Blend(CCA_Dib& target, const CCA_Rect& box, auto paint) {
    WithColourType(target.GetFormat(), [&]<class Target>(Target) {
        UpdateBox<Target>(target, box, [&](int row) {
            return [colours = paint(row)](std::ptrdiff_t i, Colour under) {
                return BlendPixel<Target>(under, colours(i));
            };
        });
    });
}

// What Blend comes to for a paint that covers every pixel wholly.
void Cover(CCA_Dib& target, const CCA_Rect& box, auto paint) {
    WithColourType(target.GetFormat(),
                   [&]<class Target>(Target) { WriteBox<Target>(target, box, paint); });
}

// Where a source is drawn through a region, and the region's mask if it has one.
struct Clip : Placement {
    const CCA_Dib* regionMask = nullptr;
    CCA_Point regionFrom;

    auto RegionCoverage(int row) const {
        return ValuesFrom<BytePixel>(*regionMask, regionFrom.x, regionFrom.y + row);
    }
};

std::optional<Clip> ClipThrough(const CCA_Region* region, const CCA_Dib& target,
                                const CCA_Rect& rect, const CCA_Dib* source,
                                const CCA_Point& point) {
    CCA_Rect box = rect;
    const CCA_Rect regionBox = region ? region->GetBBox() : rect;
    const CCA_Dib* mask = region ? region->GetMaskF() : nullptr;
    // A derived region may claim a larger box than its mask covers.
    if (!box.IntersectRect(regionBox) ||
        (mask && !box.IntersectRect(PlacedAt(regionBox.left, regionBox.top, *mask))))
        return std::nullopt;
    const std::optional<Placement> placement =
        CCA_DibImpl(target).ClipComposite(box, source, FollowCorner(point, rect, box));
    if (!placement)
        return std::nullopt;
    return Clip{*placement, mask, FollowCorner({}, regionBox, placement->box)};
}

template <class Source>
void CompositeBitmapRows(CCA_Dib& target, const Clip& clip, const CCA_Dib& source) {
    const auto paint = [&](int row) {
        const auto colours = ColoursFrom<Source>(source, clip.from.x, clip.from.y + row);
        return
            [=](std::ptrdiff_t i) { return kHoldsAlpha<Source> ? colours(i) : Opaque(colours(i)); };
    };
    if (clip.regionMask) {
        Blend(target, clip.box, [&](int row) {
            return [colours = paint(row), region = clip.RegionCoverage(row)](std::ptrdiff_t i) {
                return Faded(colours(i), region(i));
            };
        });
    } else if constexpr (kHoldsAlpha<Source>) {
        Blend(target, clip.box, paint);
    } else {
        Cover(target, clip.box, paint);
    }
}

void CompositeMaskRows(CCA_Dib& target, const Clip& clip, const CCA_Dib& mask, Colour colour) {
    const auto maskRow = [&](int row) {
        return ValuesFrom<BytePixel>(mask, clip.from.x, clip.from.y + row);
    };
    if (!clip.regionMask) {
        return Blend(target, clip.box, [&](int row) {
            return [colour, coverage = maskRow(row)](std::ptrdiff_t i) {
                return Faded(colour, coverage(i));
            };
        });
    }
    Blend(target, clip.box, [&](int row) {
        return
            [colour, coverage = maskRow(row), region = clip.RegionCoverage(row)](std::ptrdiff_t i) {
                const std::uint32_t product = region(i) * coverage(i) * AlphaOf(colour);
                return WithAlpha(colour, product / (kChannelMax * kChannelMax));
            };
    });
}

void CompositeRectRows(CCA_Dib& target, const CCA_Rect& box, Colour colour) {
    const auto paint = [=](int) { return [=](std::ptrdiff_t) { return colour; }; };
    if (AlphaOf(colour) == kChannelMax)
        Cover(target, box, paint);
    else
        Blend(target, box, paint);
}

}  // namespace

int CCA_Dib::CompositeBitmap(const CCA_Rect& rect, const CCA_Dib* source, const CCA_Point& point,
                             CA_BlendMode, const CCA_Region* region) {
    const std::optional<Clip> clip = ClipThrough(region, *this, rect, source, point);
    if (clip && !source->IsMask()) {
        WithPixelType(source->m_format, [&]<class Source>(Source) {
            CompositeBitmapRows<Source>(*this, *clip, *source);
        });
    }
    return clip.has_value();
}

int CCA_Dib::CompositeMask(const CCA_Rect& rect, const CCA_Dib* mask, unsigned int colour,
                           const CCA_Point& point, CA_BlendMode, const CCA_Region* region) {
    if (!HasBytePixels(mask))
        return 0;
    const std::optional<Clip> clip = ClipThrough(region, *this, rect, mask, point);
    if (clip)
        CompositeMaskRows(*this, *clip, *mask, colour);
    return clip.has_value();
}

int CCA_Dib::CompositeRect(const CCA_Rect& rect, unsigned int colour, CA_BlendMode) {
    const std::optional<CCA_Rect> box = CCA_DibImpl(*this).GetClipBox(&rect);
    if (box)
        CompositeRectRows(*this, *box, colour);
    return box.has_value();
}
