/*
 * Turns a picture into one bit per pixel. A one-bit source is only copied and put in order by its
 * palette. Anything else first becomes bytes that equal their gray, then one threshold for the
 * whole picture is chosen from those bytes, and values above it give a set bit. A null result from
 * a stage goes straight up to the caller.
 */
#include <algorithm>
#include <array>
#include <functional>

#include <tessel/image_codec.h>

#include "codec/otsu.h"
#include "graphics/dib_util.h"

namespace tessel {
namespace {

// For a picture of one gray, which has no two classes to tell apart.
constexpr int kLastDarkGray = 127;

// A gray is its own value, which the weighted sum misses by one now and then.
std::uint8_t BrightnessOf(Colour colour) {
    const auto level = static_cast<std::uint8_t>(BlueOf(colour));
    return Opaque(colour) == MakeGray(level) ? level : GrayOf(colour);
}

DibPtr NormaliseOneBit(const CCA_Dib& source) {
    DibPtr copy(source.Clone(nullptr));
    if (!copy || !HoldPalette(*copy))
        return nullptr;
    if (Opaque(copy->GetPaletteEntry(0)) == kBlack)
        return copy;
    // A set bit has to mean the lighter colour. With white in entry 0 and black in entry 1 the
    // bits are flipped, so that the palette set below still shows the same picture; two equally
    // bright entries leave them alone.
    if (BrightnessOf(copy->GetPaletteEntry(0)) > BrightnessOf(copy->GetPaletteEntry(1))) {
        // One row past the last is the end of the buffer, so padding bits are flipped along with
        // the pixels.
        std::uint8_t* const end = copy->GetScanline(copy->GetHeight());
        std::transform(copy->GetBuffer(), end, copy->GetBuffer(), std::bit_not());
    }
    copy->SetPaletteEntry(0, kBlack);
    copy->SetPaletteEntry(1, kWhite);
    return copy;
}

bool HoldsGrayBytes(const CCA_Dib& dib) {
    if (dib.GetBPP() != 8)
        return false;
    // A mask has no palette to ask: its bytes count as grays already.
    for (int i = 0; !dib.IsMask() && i < dib.GetPaletteSize(); ++i) {
        if (BrightnessOf(dib.GetPaletteEntry(i)) != i)
            return false;
    }
    return true;
}

DibPtr ToGrayBytes(const CCA_Dib& source) {
    if (source.GetBPP() != 8)
        return DibPtr(source.CloneConvert(CA_DibFormat_Palette8, nullptr));
    std::array<std::uint8_t, 256> grays;
    for (int i = 0; i < std::ssize(grays); ++i)
        grays[i] = BrightnessOf(source.GetPaletteEntry(i));
    DibPtr gray = MakeDib(source.GetWidth(), source.GetHeight(), CA_DibFormat_Palette8);
    for (int y = 0; gray && y < source.GetHeight(); ++y) {
        std::ranges::transform(std::span(source.GetScanline(y), RowBytes(source)),
                               gray->GetScanline(y),
                               [&](std::uint8_t index) { return grays[index]; });
    }
    return gray;
}

Histogram CountValues(const CCA_Dib& gray) {
    // A scan is mostly one value, and one counter for it would make each pixel wait for the last.
    std::array<Histogram, 4> lanes = {};
    const int width = gray.GetWidth();
    for (int y = 0; y < gray.GetHeight(); ++y) {
        const std::uint8_t* row = gray.GetScanline(y);
        // Neighbours go to different counters: eight equal pixels add two to each lane.
        for (int x = 0; x < width; ++x)
            ++lanes[x % lanes.size()][row[x]];
    }
    Histogram counts = {};
    for (const Histogram& lane : lanes)
        std::ranges::transform(counts, lane, counts.begin(), std::plus());
    return counts;
}

std::optional<int> ChooseThreshold(const CCA_Dib& gray, CA_BinaryAlgorithm algorithm) {
    const Histogram counts = CountValues(gray);
    // 255 empty counters mean a single gray. A picture all of 127 then comes out dark, and one of
    // 128 light.
    if (std::ranges::count(counts, 0) == std::ssize(counts) - 1)
        return kLastDarkGray;
    if (algorithm == CA_BinaryAlgorithm_Otsu2D)
        return CA_OtsuThreshold2D(gray);
    return CA_OtsuThreshold(counts);
}

// One bit for each of up to eight values, from the highest down.
std::uint8_t PackBits(const std::uint8_t* values, int count, int threshold) {
    int bits = 0;
    // The threshold itself counts as dark. Values 200, 10 and 130 against 127 give 0xA0, and the
    // five bits without a value stay 0.
    for (int i = 0; i < count; ++i)
        bits |= (values[i] > threshold) << (7 - i);
    return static_cast<std::uint8_t>(bits);
}

DibPtr Binarise(const CCA_Dib& gray, CA_BinaryAlgorithm algorithm) {
    const std::optional<int> threshold = ChooseThreshold(gray, algorithm);
    const int width = gray.GetWidth();
    DibPtr binary = MakeDib(width, gray.GetHeight(), CA_DibFormat_Palette1);
    if (!threshold || !binary || !HoldPalette(*binary))
        return nullptr;
    for (int y = 0; y < gray.GetHeight(); ++y) {
        const std::uint8_t* values = gray.GetScanline(y);
        std::uint8_t* bits = binary->GetScanline(y);
        for (int byte = 0; byte < width / 8; ++byte, values += 8)
            bits[byte] = PackBits(values, 8, *threshold);
        // A width of 19 has two full bytes and three pixels over. A multiple of 8 has no further
        // byte to fill.
        if (width % 8 != 0)
            bits[width / 8] = PackBits(values, width % 8, *threshold);
    }
    return binary;
}

}  // namespace
}  // namespace tessel

CCA_Dib* CA_ConvertToBinary(const CCA_Dib* source, CA_BinaryAlgorithm algorithm) {
    using namespace tessel;
    if (!source || !source->GetBuffer())
        return nullptr;
    // The algorithm plays no part here, because two colours need no threshold.
    if (source->GetBPP() == 1)
        return NormaliseOneBit(*source).release();
    if (HoldsGrayBytes(*source))
        return Binarise(*source, algorithm).release();
    const DibPtr gray = ToGrayBytes(*source);
    return gray ? Binarise(*gray, algorithm).release() : nullptr;
}
