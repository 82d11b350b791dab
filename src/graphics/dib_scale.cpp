// Scaling through Leptonica, whose rows are made of native words with the leftmost pixel, or the
// red of a colour, in the most significant byte.

#include <algorithm>
#include <bit>
#include <memory>
#include <mutex>

#include <allheaders.h>

#include <tessel/dib.h>

#include "graphics/coordinates.h"
#include "graphics/dib_impl.h"
#include "graphics/pixel_types.h"

using namespace tessel;

namespace {

// Leptonica finds source pixels in single precision, and beyond this it can miss the image.
constexpr int kMaxSide = 1'000'000;

constexpr int kColourDepth = 32;
constexpr int kSamplesWithAlpha = 4;
// XORed into the position of a byte in a row, this reverses the bytes of each word.
constexpr std::ptrdiff_t kWordReversal = 3;

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};

using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// Keeps Leptonica from printing, which it does even about some calls that succeed. The setting
// belongs to the whole process, so the last thread to leave puts the host's back.
class Silence {
public:
    Silence() {
        const std::lock_guard lock(s_mutex);
        if (s_holders++ == 0)
            s_severity = setMsgSeverity(L_SEVERITY_NONE);
    }

    ~Silence() {
        const std::lock_guard lock(s_mutex);
        if (--s_holders == 0)
            setMsgSeverity(s_severity);
    }

    Silence(const Silence&) = delete;
    Silence& operator=(const Silence&) = delete;

private:
    static constinit inline std::mutex s_mutex;
    static constinit inline int s_holders = 0;
    static constinit inline int s_severity = 0;
};

std::uint8_t* RowOf(PIX* pix, int y) {
    return reinterpret_cast<std::uint8_t*>(pixGetData(pix) + std::ptrdiff_t{y} * pixGetWpl(pix));
}

bool CopyPaletteToPix(PIX* pix, const CCA_Dib& dib) {
    PIXCMAP* map = pixcmapCreate(dib.GetBPP());
    if (!map)
        return false;
    for (const Colour entry : PaletteOf(dib))
        pixcmapAddRGBA(map, RedOf(entry), GreenOf(entry), BlueOf(entry), AlphaOf(entry));
    return pixSetColormap(pix, map) == 0;
}

bool CopyPaletteFromPix(CCA_Dib& dib, PIX* pix) {
    if (!HoldPalette(dib))
        return false;
    PIXCMAP* map = pixGetColormap(pix);
    for (int index = 0; map && index < pixcmapGetCount(map); ++index) {
        int red = 0;
        int green = 0;
        int blue = 0;
        int alpha = 0;
        pixcmapGetRGBA(map, index, &red, &green, &blue, &alpha);
        dib.SetPaletteEntry(index, MakeColour(red, green, blue, alpha));
    }
    return true;
}

PixPtr ToPix(const CCA_Dib& dib) {
    const bool indexed = dib.GetPaletteSize() > 0;
    PixPtr pix(pixCreate(dib.GetWidth(), dib.GetHeight(), indexed ? dib.GetBPP() : kColourDepth));
    if (!pix || (indexed && !CopyPaletteToPix(pix.get(), dib)))
        return nullptr;
    if (dib.HasAlpha())
        pixSetSpp(pix.get(), kSamplesWithAlpha);
    for (int y = 0; y < dib.GetHeight(); ++y) {
        std::uint8_t* out = RowOf(pix.get(), y);
        if (indexed) {
            const auto bytes = ValuesFrom<BytePixel>(dib, 0, y);
            WriteRow<BytePixel>(out, dib.GetPitch(),
                                [=](std::ptrdiff_t i) { return bytes(i ^ kWordReversal); });
        }
        WithColourType(dib.GetFormat(), [&]<class Pixel>(Pixel) {
            const auto colours = ColoursFrom<Pixel>(dib, 0, y);
            WriteRow<BgraPixel>(out, dib.GetWidth(),
                                [=](std::ptrdiff_t i) { return std::rotl(colours(i), 8); });
        });
    }
    return pix;
}

CA_DibFormat FormatOf(PIX* pix) {
    switch (pixGetDepth(pix)) {
        case 1:
            return CA_DibFormat_Palette1;
        case 8:
            return CA_DibFormat_Palette8;
        case kColourDepth:
            return pixGetSpp(pix) == kSamplesWithAlpha ? CA_DibFormat_Bgra32 : CA_DibFormat_Bgrx32;
        default:
            return CA_DibFormat_None;
    }
}

DibPtr FromPix(PIX* pix) {
    DibPtr dib = MakeDibForOverwrite(pixGetWidth(pix), pixGetHeight(pix), FormatOf(pix));
    if (!dib)
        return nullptr;
    if (dib->GetPaletteSize() > 0) {
        for (int y = 0; y < dib->GetHeight(); ++y) {
            WriteRow<BytePixel>(
                dib->GetScanline(y), static_cast<int>(RowBytes(*dib)),
                [in = RowOf(pix, y)](std::ptrdiff_t i) { return in[i ^ kWordReversal]; });
        }
        return CopyPaletteFromPix(*dib, pix) ? std::move(dib) : nullptr;
    }
    WithColourType(dib->GetFormat(), [&]<class Pixel>(Pixel) {
        WriteRows<Pixel>(*dib, [&](int y) {
            return [in = RowOf(pix, y)](std::ptrdiff_t i) {
                return std::rotr(BgraPixel::Load(in, i), 8);
            };
        });
    });
    return dib;
}

// The factor, raised to where it leaves one pixel.
float UsableFactor(float factor, int size) {
    const auto pixels = static_cast<float>(size);
    return pixels * factor < 1 ? 1 / pixels : factor;
}

// Leptonica widens an eight-bit image to colours unless its palette is opaque and gray.
CA_DibFormat WorkingFormat(const CCA_Dib& dib) {
    const std::span<const Colour> palette = PaletteOf(dib);
    const bool gray = std::all_of(palette.begin(), palette.end(),
                                  [](Colour entry) { return entry == MakeGray(BlueOf(entry)); });
    return dib.GetBPP() == 1 || (dib.GetBPP() == 8 && gray) ? dib.GetFormat() : CA_DibFormat_Bgra32;
}

int ScaledSize(int size, float factor) {
    return RoundToInt(factor * static_cast<float>(size));
}

// Asked before Leptonica is, which would allocate first and checks neither for overflow nor NaN.
bool FitsWhenScaled(const CCA_Dib& dib, float sx, float sy) {
    const int width = ScaledSize(dib.GetWidth(), sx);
    const int height = ScaledSize(dib.GetHeight(), sy);
    return width <= kMaxSide && height <= kMaxSide &&
           FitsDibLimit(width, height, WorkingFormat(dib));
}

bool HasAlpha(PIX* pix) {
    int opaque = 1;
    if (PIXCMAP* map = pixGetColormap(pix))
        pixcmapIsOpaque(map, &opaque);
    return !opaque || pixGetSpp(pix) == kSamplesWithAlpha;
}

// For the strongest reductions Leptonica averages, for each pixel, a square whose side goes by the
// smaller factor. Where the square does not fit the image, the result is one opaque pixel whatever
// was asked. Where it is huge, its sum overflows. Where the factors differ much, it takes minutes.
bool DefeatsSquareFilter(PIX* pix, float sx, float sy) {
    constexpr double kSmallerFactorBelow = 0.02;
    constexpr double kLargerFactorBelow = 0.7;
    constexpr int kMaxSquareSide = 2900;
    constexpr float kMaxUnevenness = 16;
    const auto [smaller, larger] = std::minmax(sx, sy);
    if (pixGetDepth(pix) == 1 || smaller >= kSmallerFactorBelow || larger >= kLargerFactorBelow)
        return false;
    const int side = RoundToInt(1 / smaller);
    if (side > pixGetWidth(pix) || side > pixGetHeight(pix)) {
        return HasAlpha(pix) || ScaledSize(pixGetWidth(pix), sx) > 1 ||
               ScaledSize(pixGetHeight(pix), sy) > 1;
    }
    return side > kMaxSquareSide || larger > smaller * kMaxUnevenness;
}

// pixScale, after as many milder reductions as it takes for that to work.
PixPtr ScalePix(PixPtr pix, float sx, float sy) {
    constexpr float kMildFactor = 1.0F / 32;
    const auto width = static_cast<float>(ScaledSize(pixGetWidth(pix.get()), sx));
    const auto height = static_cast<float>(ScaledSize(pixGetHeight(pix.get()), sy));
    while (DefeatsSquareFilter(pix.get(), sx, sy)) {
        pix.reset(pixScale(pix.get(), std::max(sx, kMildFactor), std::max(sy, kMildFactor)));
        if (!pix)
            return nullptr;
        sx = width / static_cast<float>(pixGetWidth(pix.get()));
        sy = height / static_cast<float>(pixGetHeight(pix.get()));
    }
    return PixPtr(pixScale(pix.get(), sx, sy));
}

DibPtr ScaleWhole(const CCA_Dib& dib, float sx, float sy) {
    sx = UsableFactor(sx, dib.GetWidth());
    sy = UsableFactor(sy, dib.GetHeight());
    if (!FitsWhenScaled(dib, 1, 1) || !FitsWhenScaled(dib, sx, sy))
        return nullptr;
    const Silence silence;
    PixPtr pix = ToPix(dib);
    if (pix)
        pix = ScalePix(std::move(pix), sx, sy);
    return pix ? FromPix(pix.get()) : nullptr;
}

}  // namespace

CCA_Dib* CCA_Dib::Scale(float sx, float sy, const CCA_Rect* area) const {
    if (!CCA_DibImpl(*this).GetClipBox(area))
        return nullptr;
    // Two colours scale more smoothly as bytes, but failing that they are scaled as bits.
    DibPtr copy(m_format == CA_DibFormat_Palette1 ? CloneConvert(CA_DibFormat_Palette8, area)
                                                  : nullptr);
    if (!copy && area) {
        copy.reset(Clone(area));
        if (!copy)
            return nullptr;
    }
    return ScaleWhole(copy ? *copy : *this, sx, sy).release();
}
