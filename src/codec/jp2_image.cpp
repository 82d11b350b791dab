/*
 * Turns decoded OpenJPEG components, each a plane of integers, into interleaved 8-bit bitmap rows.
 * The number of components picks a layout, which the size estimates and the conversion share. The
 * conversion first checks that the shown components match the first one, then fills each row with
 * 0xFF and writes the samples over it, one component at a time or, for three of plain bytes, all
 * together. The row writers rely on that check for equal widths.
 */
#include "codec/jp2_image.h"

#include <algorithm>
#include <cstring>

#include "graphics/vectorise.h"

namespace tessel {
namespace {

constexpr int kByteBits = 8;
constexpr int kMaxByte = 255;
constexpr std::size_t kRedByte = 2;
constexpr std::size_t kAlphaByte = 3;
constexpr std::uint32_t kMostShownComponents = 4;
constexpr std::uint32_t kColours = 3;

struct Layout {
    CA_DibFormat format;
    std::int64_t width;
    std::size_t pixelBytes;
};

// No format has more than four channels, so of more components only the colour is shown.
std::uint32_t ShownComponents(std::uint32_t components, bool isGray) {
    // The result never exceeds `components`, so CA_OpjImageToDib can take that many from the front
    // of the span.
    if (components <= kMostShownComponents)
        return components;
    return isGray ? 1 : kColours;
}

// Expects a count from ShownComponents, so the default case stands for three. Two components need
// four bytes a pixel, because gray goes to blue, green and red alike, with alpha after it.
Layout LayoutFor(std::int64_t width, std::uint32_t shown) {
    switch (shown) {
        case 1:
            return {CA_DibFormat_Palette8, width, 1};
        case 2:
            return {CA_DibFormat_Bgra32, width, 4};
        case 4:
            return {CA_DibFormat_Bgrx32, width, 4};
        default:
            return {CA_DibFormat_Bgr24, width, kColours};
    }
}

// Writes a row of a component to every `step`th byte.
void StoreRow(const opj_image_comp_t& component, int y, std::uint8_t* target, std::size_t step) {
    // Without samples the bytes keep the 0xFF that CA_OpjImageToDib put there: full colour, or
    // opaque alpha.
    if (!component.data)
        return;
    const std::span<const OPJ_INT32> row(component.data + std::size_t{component.w} * y,
                                         component.w);
    const std::int64_t offset = SignOffset(component);
    const int excess = static_cast<int>(component.prec) - kByteBits;
    const auto store = [&](auto toByte) {
        for (std::size_t x = 0; x < row.size(); ++x)
            target[x * step] = static_cast<std::uint8_t>(toByte(row[x] + offset));
    };
    if (excess == 0) {
        // The offset alone is enough here: signed samples of -128 to 127 become 0 to 255.
        store([](std::int64_t value) { return value; });
    } else if (excess < 0) {
        // Stretched over the whole range, so that the brightest sample is white.
        const std::int64_t max = MaxSample(component);
        // At 4 bits, 8 becomes (8 * 255 + 7) / 15 = 136. The clamp keeps samples beyond the
        // nominal range from wrapping in the byte.
        store([max](std::int64_t value) {
            return Rescale(std::clamp<std::int64_t>(value, 0, max), max, kMaxByte);
        });
    } else {
        const std::int64_t half = std::int64_t{1} << (excess - 1);
        // Rounding can carry past the top: at 12 bits, 4095 becomes (4095 + 8) >> 4 = 256, which
        // the clamp brings back to 255.
        store([&](std::int64_t value) {
            return std::clamp<std::int64_t>((value + half) >> excess, 0, kMaxByte);
        });
    }
}

// AreAlike compares neither data nor sign, so each component has to be asked.
bool HoldsPlainBytes(const opj_image_comp_t& component) {
    return component.data && component.prec == kByteBits && !component.sgnd;
}

// The common case, in one pass.
void StorePlainRgb(std::span<const opj_image_comp_t> rgb, int y, std::uint8_t* row) {
    const std::size_t first = std::size_t{rgb[0].w} * y;
    const OPJ_INT32* red = rgb[0].data + first;
    const OPJ_INT32* green = rgb[1].data + first;
    const OPJ_INT32* blue = rgb[2].data + first;
    ForEachIndex(rgb[0].w, [=](std::ptrdiff_t x) {
        row[3 * x] = static_cast<std::uint8_t>(blue[x]);
        row[3 * x + 1] = static_cast<std::uint8_t>(green[x]);
        row[3 * x + 2] = static_cast<std::uint8_t>(red[x]);
    });
}

void StorePixels(std::span<const opj_image_comp_t> components, int y, std::uint8_t* row,
                 std::size_t pixelBytes) {
    if (components.size() == 3 &&
        std::all_of(components.begin(), components.end(), HoldsPlainBytes))
        return StorePlainRgb(components, y, row);
    const bool isGray = components.size() <= 2;
    for (std::size_t byte = 0; byte < pixelBytes; ++byte) {
        // Bytes 0, 1, 2 and 3 take components 2, 1, 0 and 3.
        const std::size_t colour = byte <= kRedByte ? kRedByte - byte : byte;
        const std::size_t gray = byte == kAlphaByte ? 1 : 0;
        StoreRow(components[isGray ? gray : colour], y, row + byte, pixelBytes);
    }
}

}  // namespace

bool AreAlike(const opj_image_comp_t& a, const opj_image_comp_t& b) {
    return a.dx == b.dx && a.dy == b.dy && a.w == b.w && a.h == b.h && a.prec == b.prec;
}

bool OpjImageFitsDib(const opj_image_comp_t& first, std::uint32_t count) {
    // For five or more components, false gives three bytes a pixel where a gray image takes one,
    // so the estimate errs upwards.
    const Layout layout = LayoutFor(first.w, ShownComponents(count, false));
    return FitsDibLimit(layout.width, first.h, layout.format);
}

double OpjImageDibBytes(const opj_image_comp_t& first, std::uint32_t count) {
    const Layout layout = LayoutFor(first.w, ShownComponents(count, false));
    return static_cast<double>(layout.width) * first.h * static_cast<double>(layout.pixelBytes);
}

DibPtr CA_OpjImageToDib(const opj_image_t* image, bool hasAlpha) {
    const bool isGray = image->color_space == OPJ_CLRSPC_GRAY;
    const auto components = ComponentsOf(*image).first(ShownComponents(image->numcomps, isGray));
    const opj_image_comp_t& first = components.front();
    const auto isLikeFirst = [&](const opj_image_comp_t& other) { return AreAlike(first, other); };
    // Precision comes first because MidSample shifts by it; likeness then extends the result to
    // the other components.
    if (!HasUsablePrecision(first) ||
        !std::all_of(components.begin(), components.end(), isLikeFirst))
        return nullptr;

    const Layout layout = LayoutFor(first.w, static_cast<std::uint32_t>(components.size()));
    DibPtr dib =
        MakeDibForOverwrite(layout.width, first.h, hasAlpha ? CA_DibFormat_Bgra32 : layout.format);
    for (int y = 0; dib && y < dib->GetHeight(); ++y) {
        std::memset(dib->GetScanline(y), kMaxByte, dib->GetPitch());
        StorePixels(components, y, dib->GetScanline(y), layout.pixelBytes);
    }
    return dib;
}

}  // namespace tessel
