// Affine transformation: each target pixel looks up where its top left corner came from.

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include <tessel/dib.h>

#include "foundation/checked.h"
#include "graphics/coordinates.h"
#include "graphics/dib_impl.h"
#include "graphics/pixel_types.h"

using namespace tessel;

namespace {

// A position in the source: a pixel, and the way towards the next column and row. Truncation puts
// positions between -1 and 0 into pixel 0, with a negative fraction.
struct Position {
    int x;
    int y;
    double fx;
    double fy;
};

Position PositionOf(const CCA_Matrix& inverse, double x, double y) {
    MapPoint(inverse, x, y);
    const int column = SaturateToInt(x);
    const int row = SaturateToInt(y);
    return {column, row, x - column, y - row};
}

// Gives each pixel of `target`, which lies at `origin`, the value sample(its source position).
template <class Pixel>
void Resample(CCA_Dib& target, CCA_Point origin, const CCA_Matrix& inverse, auto sample) {
    WriteRows<Pixel>(target, [&](int y) {
        return [=](std::ptrdiff_t i) {
            return sample(PositionOf(inverse, static_cast<double>(origin.x + i), origin.y + y));
        };
    });
}

// A degenerate matrix can give NaN, which is nowhere.
bool IsInside(const Position& at, const CCA_Rect& box) {
    return at.x >= box.left && at.x < box.right && at.y >= box.top && at.y < box.bottom &&
           !std::isunordered(at.fx, at.fy);
}

// The value at a position between `a` and `b` in one row and `c` and `d` in the next. A negative
// fraction can take a channel out of its range.
template <class Pixel>
std::uint32_t Interpolate(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                          const Position& at) {
    std::uint32_t result = 0;
    for (int shift = 0; shift < Pixel::kChannels * CHAR_BIT; shift += CHAR_BIT) {
        const auto channel = [=](std::uint32_t value) {
            return static_cast<int>(ChannelAt(value, shift));
        };
        const int across = channel(b) - channel(a);
        const int down = channel(c) - channel(a);
        const int twist = channel(d) - channel(c) - across;
        const double value = channel(a) + across * at.fx + down * at.fy + twist * at.fx * at.fy;
        const int rounded = std::clamp<int>(SaturateToInt(value + 0.5), 0, kChannelMax);
        result |= static_cast<std::uint32_t>(rounded) << shift;
    }
    return result;
}

template <class Pixel>
auto BilinearSampler(const CCA_Dib& source, const CCA_Rect& box, std::uint32_t outside) {
    return [&source, box, outside](const Position& at) {
        if (!IsInside(at, box))
            return outside;
        const std::uint8_t* upper = source.GetScanline(at.y);
        if (at.fx == 0 && at.fy == 0)  // Quarter turns and mirror images need no more.
            return Pixel::Load(upper, at.x);
        const std::uint8_t* lower = source.GetScanline(std::min(at.y + 1, box.bottom - 1));
        const int next = std::min(at.x + 1, box.right - 1);
        return Interpolate<Pixel>(Pixel::Load(upper, at.x), Pixel::Load(upper, next),
                                  Pixel::Load(lower, at.x), Pixel::Load(lower, next), at);
    };
}

auto NearestSampler(const CCA_Dib& source) {
    return [&source](const Position& at) {
        return BytePixel::Load(source.GetScanline(std::clamp(at.y, 0, source.GetHeight() - 1)),
                               std::clamp(at.x, 0, source.GetWidth() - 1));
    };
}

// Infinity or NaN in the matrix maps the box to edges that are only cut to the coordinates: a
// bitmap of that size could be huge and would hold no picture.
bool IsFinite(const CCA_Matrix& matrix) {
    return std::isfinite(matrix.a) && std::isfinite(matrix.b) && std::isfinite(matrix.c) &&
           std::isfinite(matrix.d) && std::isfinite(matrix.e) && std::isfinite(matrix.f);
}

// The value of the pixels that the image leaves free.
std::uint32_t Background(const CCA_Dib& source) {
    if (source.IsMask())
        return 0;
    if (source.GetFormat() == CA_DibFormat_Palette1)
        return source.GetPaletteEntry(1) != 0;
    return WithAlpha(kWhite, 0);
}

}  // namespace

CCA_Dib* CCA_Dib::TransformTo(const CCA_Matrix* matrix, CCA_Point& origin,
                              const CCA_Rect* area) const {
    const CCA_DibImpl impl(*this);
    const std::optional<CCA_Rect> box = impl.GetClipBox(area);
    if (!matrix || !box)
        return nullptr;
    const CCA_Rect image = matrix->TransformRect(*box).GetIntRect();
    origin = {image.left, image.top};
    const std::int64_t width = std::int64_t{image.right} - image.left;
    const std::int64_t height = std::int64_t{image.bottom} - image.top;
    if (!area && matrix->IsTranslatedMatrix() && width == m_width && height == m_height)
        return Clone();

    DibPtr target =
        IsFinite(*matrix) && matrix->CanInverse() ? impl.CreateAlike(width, height) : nullptr;
    if (!target)
        return nullptr;
    const CCA_Matrix inverse = matrix->GetInverse();
    if (m_format == CA_DibFormat_Palette8) {
        Resample<BytePixel>(*target, origin, inverse, NearestSampler(*this));
    } else {
        WithPixelType(m_format, [&]<class Pixel>(Pixel) {
            Resample<Pixel>(*target, origin, inverse,
                            BilinearSampler<Pixel>(*this, *box, Background(*this)));
        });
    }
    return target.release();
}
