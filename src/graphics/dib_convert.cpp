#include <optional>
#include <type_traits>

#include <tessel/dib.h>

#include "graphics/dib_impl.h"
#include "graphics/pixel_types.h"

using namespace tessel;

namespace {

bool CanConvert(const CCA_Dib& source, CA_DibFormat format) {
    return !source.IsMask() && (format == CA_DibFormat_Palette8 || BitsPerPixel(format) > 8);
}

// The function from i to the value that the target stores for source pixel (left + i, y).
template <class Target, class Source>
auto ConvertedFrom(const CCA_Dib& source, int left, int y) {
    if constexpr (!kHoldsColour<Target> && !kHoldsColour<Source>) {
        const auto bits = ValuesFrom<Source>(source, left, y);
        return [=](std::ptrdiff_t i) { return bits(i) * kChannelMax; };
    } else {
        const auto colours = ColoursFrom<Source>(source, left, y);
        return [=](std::ptrdiff_t i) {
            const Colour colour = kHoldsAlpha<Source> ? OverWhite(colours(i)) : colours(i);
            return kHoldsColour<Target> ? colour : GrayOf(colour);
        };
    }
}

template <class Target>
void ConvertRows(CCA_Dib& target, const CCA_Dib& source, const CCA_Rect& box) {
    WithPixelType(source.GetFormat(), [&]<class Source>(Source) {
        if constexpr (!std::is_same_v<Target, Source>) {
            WriteRows<Target>(target, [&](int y) {
                return ConvertedFrom<Target, Source>(source, box.left, box.top + y);
            });
        }
    });
}

// The gray ramp, with the two colours of a one-bit source at its ends.
bool HoldConvertedPalette(CCA_Dib& target, const CCA_Dib& source) {
    if (!HoldPalette(target))
        return false;
    if (source.GetBPP() == 1) {
        target.SetPaletteEntry(0, source.GetPaletteEntry(0));
        target.SetPaletteEntry(kChannelMax, source.GetPaletteEntry(1));
    }
    return true;
}

}  // namespace

CCA_Dib* CCA_Dib::CloneConvert(CA_DibFormat format, const CCA_Rect* area) const {
    if (format == m_format)
        return Clone(area);
    const std::optional<CCA_Rect> box = CCA_DibImpl(*this).GetClipBox(area);
    if (!box || !CanConvert(*this, format))
        return nullptr;
    DibPtr target = MakeDibForOverwrite(box->Width(), box->Height(), format);
    if (!target)
        return nullptr;
    if (format == CA_DibFormat_Palette8) {
        if (!HoldConvertedPalette(*target, *this))
            return nullptr;
        ConvertRows<BytePixel>(*target, *this, *box);
    } else {
        WithColourType(format,
                       [&]<class Target>(Target) { ConvertRows<Target>(*target, *this, *box); });
    }
    return target.release();
}
