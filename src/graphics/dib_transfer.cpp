// Drawing that replaces pixels instead of blending them.

#include <cstring>
#include <optional>
#include <type_traits>

#include <tessel/dib.h>

#include "graphics/dib_impl.h"
#include "graphics/pixel_types.h"

using namespace tessel;

namespace {

// Both bitmaps must have the same format with whole bytes per pixel, because the byte count is
// worked out from the target alone.
void CopyRows(CCA_Dib& target, const Placement& place, const CCA_Dib& source) {
    // Ten pixels at 24 bits make 10 * 3 = 30 bytes; the padding of the row is left alone.
    const std::size_t bytes = static_cast<std::size_t>(place.box.Width()) * (target.GetBPP() / 8);
    for (int row = 0; row < place.box.Height(); ++row) {
        // memmove allows the two spans to overlap, as they can when a bitmap is copied within its
        // own rows.
        std::memmove(target.GetScanline(place.box.left, place.box.top + row),
                     source.GetScanline(place.from.x, place.from.y + row), bytes);
    }
}

template <class Target>
void TransferBitmapRows(CCA_Dib& target, const Placement& place, const CCA_Dib& source) {
    // TransferBitmap has already picked Target, so this second choice settles both types and the
    // branch below is decided at compile time.
    WithPixelType(source.GetFormat(), [&]<class Source>(Source) {
        // Pixels with a spare byte are never just copied, because that byte must become 255.
        if constexpr (std::is_same_v<Target, Source> && !std::is_same_v<Target, BgrxPixel>) {
            CopyRows(target, place, source);
        } else {
            WriteBox<Target>(target, place.box, [&](int row) {
                return ColoursFrom<Source>(source, place.from.x, place.from.y + row);
            });
        }
    });
}

template <class Target>
void TransferMaskRows(CCA_Dib& target, const Placement& place, const CCA_Dib& mask,
                      std::uint32_t value) {
    UpdateBox<Target>(target, place.box, [&](int row) {
        const auto coverage = ValuesFrom<BytePixel>(mask, place.from.x, place.from.y + row);
        // Nothing is blended: a coverage of 1 replaces the pixel just as 255 does. The captures
        // are copies because the returned function outlives this call.
        return [=](std::ptrdiff_t i, std::uint32_t old) { return coverage(i) != 0 ? value : old; };
    });
}

}  // namespace

int CCA_Dib::TransferBitmap(CCA_Rect& rect, const CCA_Dib* source, const CCA_Point& point) {
    const std::optional<Placement> place = CCA_DibImpl(*this).ClipComposite(rect, source, point);
    // The source is read only once there is a placement. A mask as source changes no pixel, though
    // the result still tells that a placement was found.
    if (place && !source->IsMask()) {
        WithColourType(m_format, [&]<class Target>(Target) {
            TransferBitmapRows<Target>(*this, *place, *source);
        });
    }
    return place.has_value();
}

int CCA_Dib::TransferMask(CCA_Rect& rect, const CCA_Dib* mask, unsigned int colour,
                          const CCA_Point& point) {
    const CCA_DibImpl impl(*this);
    // The test for byte pixels comes first, so a null mask or one of another depth gives 0 without
    // any clipping.
    const std::optional<Placement> place =
        HasBytePixels(mask) ? impl.ClipComposite(rect, mask, point) : std::nullopt;
    if (!place)
        return 0;
    // 32-bit pixels go as whole words, so that an unmasked one keeps even its spare byte.
    if (m_bpp == 32)
        TransferMaskRows<BgraPixel>(*this, *place, *mask, HasAlpha() ? colour : Opaque(colour));
    else if (m_format == CA_DibFormat_Bgr24)
        TransferMaskRows<BgrPixel>(*this, *place, *mask, colour);
    else if (m_format == CA_DibFormat_Palette8)
        TransferMaskRows<BytePixel>(*this, *place, *mask, impl.FindPaletteIndex(colour));
    return 1;
}
