// Giving a bitmap the shape of a mask.

#include <type_traits>

#include <tessel/dib.h>

#include "graphics/dib_impl.h"
#include "graphics/pixel_types.h"

using namespace tessel;

namespace {

// The mask with one value for each pixel of `dib`: itself if it is that already, else a bitmap that
// is left in `made`. Null on failure.
const CCA_Dib* FitMask(const CCA_Dib* mask, const CCA_Dib& dib, DibPtr& made) {
    if (mask->GetBPP() > 8) {
        made.reset(mask->CloneConvert(CA_DibFormat_Palette8));
        mask = made.get();
    }
    if (!mask || (mask->GetWidth() == dib.GetWidth() && mask->GetHeight() == dib.GetHeight()))
        return mask;
    DibPtr stretched = MakeDibForOverwrite(dib.GetWidth(), dib.GetHeight(), mask->GetFormat());
    if (stretched && !CCA_DibImpl(*mask).StretchValues(*stretched, PlacedAt(0, 0, *mask)))
        stretched.reset();
    made = std::move(stretched);
    return made.get();
}

template <class Mask>
void FadeThrough(CCA_Dib& dib, const CCA_Dib& mask) {
    static constexpr std::uint32_t kUnit = std::is_same_v<Mask, BitPixel> ? kChannelMax : 1;
    UpdateBox<BgraPixel>(dib, PlacedAt(0, 0, dib), [&](int y) {
        const auto values = ValuesFrom<Mask>(mask, 0, y);
        return [=](std::ptrdiff_t i, Colour colour) { return Faded(colour, values(i) * kUnit); };
    });
}

}  // namespace

void CCA_Dib::MultiplyAlpha(const CCA_Dib* mask) {
    if (!mask || !CCA_DibImpl(*mask).GetClipBox(nullptr) || !m_buffer || IsMask())
        return;
    DibPtr madeMask;
    const CCA_Dib* fitted = FitMask(mask, *this, madeMask);
    if (!fitted)
        return;
    const DibPtr converted(HasAlpha() ? nullptr : CloneConvert(CA_DibFormat_Bgra32));
    if (!HasAlpha() && !converted)
        return;

    // The conversion is taken over last, because the mask may be this very bitmap.
    CCA_Dib& faded = converted ? *converted : *this;
    if (fitted->m_bpp == 1)
        FadeThrough<BitPixel>(faded, *fitted);
    else
        FadeThrough<BytePixel>(faded, *fitted);
    TakeOver(converted.get());
}
