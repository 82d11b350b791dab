// Each way of storing a pixel is a small type that loads and stores the value of pixel x in a row:
// a bit, a byte or a colour. An operation is one template over them, chosen once per call. It says
// what each pixel becomes, as a function of its number in the row, and the loops at the end of this
// file run that function in vectorised form.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include <tessel/dib.h>

#include "graphics/colour.h"
#include "graphics/dib_util.h"
#include "graphics/vectorise.h"

namespace tessel {

static_assert(std::endian::native == std::endian::little,
              "a 32-bit pixel is loaded and stored as one word");

struct BitPixel {
    static constexpr int kChannels = 1;

    static std::uint32_t Load(const std::uint8_t* row, std::ptrdiff_t x) {
        return row[x >> 3] >> Shift(x) & 1U;
    }
    static void Store(std::uint8_t* row, std::ptrdiff_t x, std::uint32_t value) {
        const std::uint32_t others = row[x >> 3] & ~(1U << Shift(x));
        row[x >> 3] = static_cast<std::uint8_t>(others | std::uint32_t{value != 0} << Shift(x));
    }

private:
    static int Shift(std::ptrdiff_t x) { return static_cast<int>(~x & 7); }
};

struct BytePixel {
    static constexpr int kChannels = 1;

    static std::uint32_t Load(const std::uint8_t* row, std::ptrdiff_t x) { return row[x]; }
    static void Store(std::uint8_t* row, std::ptrdiff_t x, std::uint32_t value) {
        row[x] = static_cast<std::uint8_t>(value);
    }
};

struct BgrPixel {
    static constexpr int kChannels = 3;

    static Colour Load(const std::uint8_t* row, std::ptrdiff_t x) {
        return MakeColour(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
    static void Store(std::uint8_t* row, std::ptrdiff_t x, Colour colour) {
        row[3 * x] = static_cast<std::uint8_t>(BlueOf(colour));
        row[3 * x + 1] = static_cast<std::uint8_t>(GreenOf(colour));
        row[3 * x + 2] = static_cast<std::uint8_t>(RedOf(colour));
    }

    // The same for many pixels, and much faster than what compilers make of a loop over the above.
    static void LoadRun(const std::uint8_t* pixels, std::span<Colour> colours);
    static void StoreRun(std::uint8_t* pixels, std::span<const Colour> colours);
};

// A caller's rows need not be aligned, hence the copying.
struct BgraPixel {
    static constexpr int kChannels = 4;

    static Colour Load(const std::uint8_t* row, std::ptrdiff_t x) {
        Colour colour = 0;
        std::memcpy(&colour, row + 4 * x, sizeof colour);
        return colour;
    }
    static void Store(std::uint8_t* row, std::ptrdiff_t x, Colour colour) {
        std::memcpy(row + 4 * x, &colour, sizeof colour);
    }
};

struct BgrxPixel {
    static constexpr int kChannels = 3;

    static Colour Load(const std::uint8_t* row, std::ptrdiff_t x) {
        return Opaque(BgraPixel::Load(row, x));
    }
    static void Store(std::uint8_t* row, std::ptrdiff_t x, Colour colour) {
        BgraPixel::Store(row, x, Opaque(colour));
    }
};

// Whether the value is a colour, and not an index or a coverage.
template <class Pixel>
inline constexpr bool kHoldsColour = Pixel::kChannels > 1;

template <class Pixel>
inline constexpr bool kHoldsAlpha = Pixel::kChannels == BgraPixel::kChannels;

// Calls `visit` with the pixel type of a format of 24 or 32 bits; does nothing for the others.
void WithColourType(CA_DibFormat format, auto visit) {
    if (format == CA_DibFormat_Bgr24)
        visit(BgrPixel());
    else if (format == CA_DibFormat_Bgrx32)
        visit(BgrxPixel());
    else if (format == CA_DibFormat_Bgra32)
        visit(BgraPixel());
}

// Calls `visit` with the pixel type of any format.
void WithPixelType(CA_DibFormat format, auto visit) {
    if (BitsPerPixel(format) == 1)
        visit(BitPixel());
    else if (BitsPerPixel(format) == 8)
        visit(BytePixel());
    else
        WithColourType(format, visit);
}

// The function from i to the value of pixel (left + i, y).
template <class Pixel>
auto ValuesFrom(const CCA_Dib& dib, int left, int y) {
    return
        [row = dib.GetScanline(y), left](std::ptrdiff_t i) { return Pixel::Load(row, left + i); };
}

// The same for the pixel's colour, which may come from the palette.
template <class Pixel>
auto ColoursFrom(const CCA_Dib& dib, int left, int y) {
    const auto values = ValuesFrom<Pixel>(dib, left, y);
    if constexpr (kHoldsColour<Pixel>)
        return values;
    else
        return [values, palette = PaletteOf(dib).data()](std::ptrdiff_t i) {
            return palette[values(i)];
        };
}

// Three-byte pixels fit vectors badly, so they are worked on as runs of whole words:
// fill(colours, the number of the first) leaves the colours to be stored.
void StoreInRuns(std::uint8_t* row, int count, auto fill) {
    constexpr std::ptrdiff_t kRunLength = 512;
    Colour storage[kRunLength];
    for (std::ptrdiff_t first = 0; first < count; first += kRunLength) {
        const std::span<Colour> colours(storage, std::min(kRunLength, count - first));
        fill(colours, first);
        BgrPixel::StoreRun(row + BgrPixel::kChannels * first, colours);
    }
}

// Stores valueAt(i) in each of the row's first `count` pixels.
template <class Pixel>
void WriteRow(std::uint8_t* row, int count, auto valueAt) {
    if constexpr (std::is_same_v<Pixel, BgrPixel>) {
        StoreInRuns(row, count, [&](std::span<Colour> colours, std::ptrdiff_t first) {
            ForEachIndex(std::ssize(colours),
                         [=](std::ptrdiff_t i) { colours[i] = valueAt(first + i); });
        });
    } else {
        ForEachIndex(count, [=](std::ptrdiff_t i) { Pixel::Store(row, i, valueAt(i)); });
    }
}

// Stores change(i, the value so far) in each of the row's first `count` pixels.
template <class Pixel>
void UpdateRow(std::uint8_t* row, int count, auto change) {
    if constexpr (std::is_same_v<Pixel, BgrPixel>) {
        StoreInRuns(row, count, [&](std::span<Colour> colours, std::ptrdiff_t first) {
            BgrPixel::LoadRun(row + BgrPixel::kChannels * first, colours);
            ForEachIndex(std::ssize(colours),
                         [=](std::ptrdiff_t i) { colours[i] = change(first + i, colours[i]); });
        });
    } else {
        WriteRow<Pixel>(row, count,
                        [=](std::ptrdiff_t i) { return change(i, Pixel::Load(row, i)); });
    }
}

// WriteRow on each row of `box`, with the values that valuesFor(the row's number in the box) gives.
template <class Pixel>
void WriteBox(CCA_Dib& dib, const CCA_Rect& box, auto valuesFor) {
    const int width = box.Width();
    for (int y = box.top; y < box.bottom; ++y)
        WriteRow<Pixel>(dib.GetScanline(box.left, y), width, valuesFor(y - box.top));
}

// The same for the whole bitmap.
template <class Pixel>
void WriteRows(CCA_Dib& dib, auto valuesFor) {
    WriteBox<Pixel>(dib, PlacedAt(0, 0, dib), valuesFor);
}

// UpdateRow on each row of `box`, with the change that changeFor(the row's number in the box)
// gives.
template <class Pixel>
void UpdateBox(CCA_Dib& dib, const CCA_Rect& box, auto changeFor) {
    const int width = box.Width();
    for (int y = box.top; y < box.bottom; ++y)
        UpdateRow<Pixel>(dib.GetScanline(box.left, y), width, changeFor(y - box.top));
}

}  // namespace tessel
