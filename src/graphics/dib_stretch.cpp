// Bilinear stretching. For a target of W by H pixels, and the source values
//
//     A B    with the target pixel fx / W of the way from A to B
//     C D    and fy / H of the way from A to C,
//
// a value is A + ((B - A) fx H + (C - A) fy W + (D - B - C + A) fx fy + W H / 2) / (W H), in
// integers and with the division truncating towards zero.

#include <algorithm>
#include <optional>
#include <span>
#include <type_traits>

#include <tessel/dib.h>

#include "graphics/dib_impl.h"
#include "graphics/pixel_types.h"

using namespace tessel;

namespace {

// The target is made in strips of columns, whose tables fit the stack and the fastest cache.
constexpr int kStripWidth = 256;

// Where a target column or row lies between two of the source's.
struct Tap {
    int before;
    int after;
    int fraction;  // Out of the target's size.
};

Tap TapAt(int position, int targetSize, int sourceBegin, int sourceEnd) {
    const std::int64_t scaled = std::int64_t{position} * (sourceEnd - sourceBegin);
    const int before = sourceBegin + static_cast<int>(scaled / targetSize);
    return {before, std::min(before + 1, sourceEnd - 1), static_cast<int>(scaled % targetSize)};
}

// Writes the rows of a strip from the source pixel in which each position falls.
class NearestStrip {
public:
    NearestStrip(const CCA_Dib& source, const CCA_Dib&, std::span<const Tap> columns)
        : m_source(source), m_columns(columns) {}

    void Write(std::uint8_t* out, const Tap& row) const {
        const std::uint8_t* in = m_source.GetScanline(row.before);
        for (const Tap& column : m_columns)
            *out++ = in[column.before];
    }

private:
    const CCA_Dib& m_source;
    std::span<const Tap> m_columns;
};

// Writes the rows of a strip by interpolation. Between two source rows the dividend is
// start + slope * fy, so those two are worked out once. They are integers far below 2^53, held in
// doubles because vector units multiply those exactly and have no integer division.
template <class Pixel>
class BilinearStrip {
public:
    BilinearStrip(const CCA_Dib& source, const CCA_Dib& target, std::span<const Tap> columns)
        : m_source(source), m_target(target), m_columns(columns) {
        const double height = m_target.GetHeight();
        for (std::ptrdiff_t i = 0; i < SampleCount(); ++i) {
            m_fractions[i] = columns[i / Lane::kChannels].fraction;
            m_scaledFractions[i] = m_fractions[i] * height;
        }
    }

    void Write(std::uint8_t* out, const Tap& row) {
        if (row.before != m_upper->y)
            MoveTo(row);
        // Pixels of whole bytes, one or four, are their own samples, and 255 stays so in a spare
        // byte; the others are made from the samples.
        if constexpr (!kStoredAsSamples) {
            Interpolate(m_values, row.fraction);
            WriteRow<Pixel>(
                out, static_cast<int>(m_columns.size()),
                [values = m_values](std::ptrdiff_t i) { return Lane::Load(values, i); });
        } else {
            Interpolate(out, row.fraction);
        }
    }

private:
    // Pixels of any type are worked on as one or four bytes, called samples.
    using Lane = std::conditional_t<kHoldsColour<Pixel>, BgraPixel, BytePixel>;
    static constexpr bool kStoredAsSamples =
        std::is_same_v<Pixel, Lane> || std::is_same_v<Pixel, BgrxPixel>;
    static constexpr int kMaxSamples = kStripWidth * Lane::kChannels;

    // The samples of one source row on either side of each target column.
    struct Neighbours {
        int y = -1;
        std::uint8_t left[kMaxSamples];
        std::uint8_t right[kMaxSamples];
    };

    std::ptrdiff_t SampleCount() const { return std::ssize(m_columns) * Lane::kChannels; }

    void Gather(Neighbours& into, int y) const {
        const std::uint8_t* in = m_source.GetScanline(y);
        std::ptrdiff_t i = 0;
        for (const Tap column : m_columns) {
            Lane::Store(into.left, i, Pixel::Load(in, column.before));
            Lane::Store(into.right, i++, Pixel::Load(in, column.after));
        }
        into.y = y;
    }

    void MoveTo(const Tap& row) {
        std::swap(m_upper, m_lower);
        if (m_upper->y != row.before)
            Gather(*m_upper, row.before);
        Gather(*m_lower, row.after);

        const double width = m_target.GetWidth();
        const auto half = static_cast<double>(Divisor() / 2);
        ForEachIndex(SampleCount(), [=, this, upper = m_upper, lower = m_lower](std::ptrdiff_t i) {
            const int across = upper->right[i] - upper->left[i];
            const int down = lower->left[i] - upper->left[i];
            const int twist = lower->right[i] - lower->left[i] - across;
            m_starts[i] = across * m_scaledFractions[i] + half;
            m_slopes[i] = down * width + twist * m_fractions[i];
        });
    }

    void Interpolate(std::uint8_t* out, double fy) {
        // Enough to lift an exact multiple over the rounding of the product, and far too little to
        // lift anything else: those lie at least 2^-33 below the next integer.
        constexpr double kLift = 1 + 0x1p-48;
        const double reciprocal = kLift / static_cast<double>(Divisor());
        ForEachIndex(SampleCount(), [=, this, corners = m_upper->left](std::ptrdiff_t i) {
            const auto step = static_cast<int>((m_starts[i] + m_slopes[i] * fy) * reciprocal);
            out[i] = static_cast<std::uint8_t>(corners[i] + step);
        });
    }

    std::int64_t Divisor() const {
        return std::int64_t{m_target.GetWidth()} * m_target.GetHeight();
    }

    const CCA_Dib& m_source;
    const CCA_Dib& m_target;
    std::span<const Tap> m_columns;
    Neighbours m_rows[2];
    Neighbours* m_upper = &m_rows[0];
    Neighbours* m_lower = &m_rows[1];
    double m_fractions[kMaxSamples];
    double m_scaledFractions[kMaxSamples];  // The fractions times the target's height.
    double m_starts[kMaxSamples];
    double m_slopes[kMaxSamples];
    std::uint8_t m_values[kMaxSamples];
};

template <class Strip>
void StretchInStrips(CCA_Dib& target, const CCA_Dib& source, const CCA_Rect& box) {
    const int width = target.GetWidth();
    const int height = target.GetHeight();
    Tap columns[kStripWidth];
    for (int left = 0, count = 0; left < width; left += count) {
        count = std::min(kStripWidth, width - left);
        for (int i = 0; i < count; ++i)
            columns[i] = TapAt(left + i, width, box.left, box.right);
        Strip strip(source, target, std::span(columns).first(count));
        for (int y = 0; y < height; ++y)
            strip.Write(target.GetScanline(left, y), TapAt(y, height, box.top, box.bottom));
    }
}

// Whether an index between two others stands for a colour between theirs.
bool IsGrayRamp(std::span<const Colour> palette) {
    const bool rising = BlueOf(palette.front()) == 0;
    const std::uint32_t alpha = AlphaOf(palette.front());
    for (std::uint32_t index = 0; index < palette.size(); ++index) {
        if (palette[index] != WithAlpha(MakeGray(rising ? index : kChannelMax - index), alpha))
            return false;
    }
    return true;
}

}  // namespace

void CCA_DibImpl::StretchValues(CCA_Dib& target, const CCA_Rect& box) const {
    WithPixelType(m_dib.GetFormat(), [&]<class Pixel>(Pixel) {
        StretchInStrips<BilinearStrip<Pixel>>(target, m_dib, box);
    });
}

CCA_Dib* CCA_Dib::StretchTo(int width, int height, const CCA_Rect* area) const {
    const CCA_DibImpl impl(*this);
    const std::optional<CCA_Rect> box = impl.GetClipBox(area);
    DibPtr target = box ? impl.CreateAlike(width, height) : nullptr;
    if (!target)
        return nullptr;
    if (m_format == CA_DibFormat_Palette8 && !IsGrayRamp(PaletteOf(*this)))
        StretchInStrips<NearestStrip>(*target, *this, *box);
    else
        impl.StretchValues(*target, *box);
    return target.release();
}
