/*
 * Makes bitmaps from random bytes or from a function of the position, and reads and compares them
 * pixel by pixel. A pixel travels as one 32-bit number: Drawn splits it with ByteOf, and ValueAt
 * joins it again with FromBytes. Shows compares a bitmap with a function, and Same uses it with
 * another bitmap as that function. Palettes stay apart from the values, and Same compares them
 * through HeldPalette.
 */
#include "pictures.h"

#include <algorithm>
#include <random>

bool operator==(const CCA_Rect& a, const CCA_Rect& b) {
    return a.EqualRect(b);
}

bool operator==(const CCA_GRect& a, const CCA_GRect& b) {
    return a.EqualRect(b);
}

void PrintTo(const CCA_Rect& rect, std::ostream* out) {
    *out << testing::PrintToString(std::tie(rect.left, rect.top, rect.right, rect.bottom));
}

void PrintTo(const CCA_GRect& rect, std::ostream* out) {
    *out << testing::PrintToString(std::tie(rect.left, rect.top, rect.right, rect.bottom));
}

namespace tessel::test {

DibPtr Noise(int width, int height, CA_DibFormat format) {
    // Seeded alike in each run but shared by all calls, so what a call returns depends on the
    // calls before it.
    static std::mt19937 random;
    // Takes any arguments, since std::generate_n calls it with none and FromBytes with an index.
    const auto byte = [](auto...) {
        // The range -32 to 287 is clamped, so 33 of the 320 remainders give 0 and another 33 give
        // 255. The cast comes before the subtraction, which would wrap around in unsigned
        // arithmetic.
        return std::clamp(static_cast<int>(random() % 320) - 32, 0, 255);
    };
    DibPtr dib = MakeDib(width, height, format);
    // Fills whole rows, with any padding after the last pixel.
    std::generate_n(dib->GetBuffer(), dib->GetPitch() * height, byte);
    for (int index = 0; !dib->IsMask() && index < dib->GetPaletteSize(); ++index)
        dib->SetPaletteEntry(index, FromBytes(byte));
    return dib;
}

DibPtr Drawn(int width, int height, CA_DibFormat format, const PixelFunction& valueAt) {
    DibPtr dib = MakeDib(width, height, format);
    // This is 0 for the formats of 1 bit, which take the branch for single bits below.
    const int bytes = dib->GetBPP() / 8;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = dib->GetScanline(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t value = valueAt(x, y);
            // Bits are only set, never cleared, so the new bitmap has to start out as zeros. The
            // leftmost pixel is the highest bit: x = 10 is 0x20 in byte 1.
            if (bytes == 0 && value != 0)
                row[x / 8] |= 0x80 >> x % 8;
            for (int index = 0; index < bytes; ++index)
                row[x * bytes + index] = ByteOf(value, index);
        }
    }
    return dib;
}

DibPtr Picture(int width, CA_DibFormat format, const Values& values) {
    // The values run row by row and should fill whole rows, as a remainder would be dropped by the
    // division.
    return Drawn(width, static_cast<int>(values.size()) / width, format,
                 [&](int x, int y) { return values[y * width + x]; });
}

std::uint32_t ValueAt(const CCA_Dib& dib, int x, int y) {
    const unsigned char* row = dib.GetScanline(y);
    const int bytes = dib.GetBPP() / 8;
    if (bytes == 0)
        return row[x / 8] >> (7 - x % 8) & 1;
    return FromBytes([&](int index) { return index < bytes ? row[x * bytes + index] : 0; });
}

Values ValuesOf(const CCA_Dib& dib) {
    Values values;
    for (int y = 0; y < dib.GetHeight(); ++y) {
        for (int x = 0; x < dib.GetWidth(); ++x)
            values.push_back(ValueAt(dib, x, y));
    }
    return values;
}

Colour ColourAt(const CCA_Dib& dib, int x, int y) {
    const std::uint32_t value = ValueAt(dib, x, y);
    if (dib.GetBPP() <= 8)
        return dib.GetPaletteEntry(static_cast<int>(value));
    // Whatever the fourth byte of a kBgrx pixel holds is overlaid with 255.
    return dib.HasAlpha() ? value : value | 0xFF000000;
}

std::uint32_t Stored(Colour colour, CA_DibFormat format) {
    if (format == kBgr)
        return colour & 0xFFFFFF;
    return format == kBgrx ? colour | 0xFF000000 : colour;
}

Values HeldPalette(const CCA_Dib& dib) {
    const unsigned int* entries = dib.GetPalette();
    // A bitmap without entries of its own gives an empty list, so it differs from one that holds
    // the same colours explicitly.
    return entries ? Values(entries, entries + dib.GetPaletteSize()) : Values();
}

std::uint32_t FromBytes(const std::function<int(int)>& byteAt) {
    std::uint32_t value = 0;
    // The cast comes before the shift because a byte of 128 or more, moved up by 24, does not fit
    // an int. Bytes outside 0 to 255 would spill into their neighbours.
    for (int index = 0; index < 4; ++index)
        value |= static_cast<std::uint32_t>(byteAt(index)) << 8 * index;
    return value;
}

int ByteOf(std::uint32_t value, int index) {
    return static_cast<int>(value >> 8 * index & 0xFF);
}

bool Covers(const CCA_Rect& box, int x, int y) {
    return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

testing::AssertionResult Shows(const CCA_Dib* dib, CCA_Size size, CA_DibFormat format,
                               const PixelFunction& valueAt) {
    if (!dib)
        return testing::AssertionFailure() << "no bitmap";
    // Comes before the loops, which read pixels by the expected size.
    if (CCA_Size(dib->GetWidth(), dib->GetHeight()) != size || dib->GetFormat() != format) {
        return testing::AssertionFailure() << dib->GetWidth() << " by " << dib->GetHeight()
                                           << " in format " << dib->GetFormat();
    }
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            // A mismatch calls valueAt again for the message, so it should give the same answer
            // twice.
            if (ValueAt(*dib, x, y) != valueAt(x, y)) {
                return testing::AssertionFailure(testing::Message()
                                                 << "format " << format << " at " << x << ", " << y
                                                 << ": " << std::hex << ValueAt(*dib, x, y)
                                                 << ", not " << valueAt(x, y));
            }
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult Same(const CCA_Dib* dib, const CCA_Dib& expected) {
    // Shows ignores palettes, so they are compared here. A null bitmap is left for Shows to
    // report.
    if (dib && HeldPalette(*dib) != HeldPalette(expected))
        return testing::AssertionFailure() << "another palette";
    return Shows(dib, {expected.GetWidth(), expected.GetHeight()}, expected.GetFormat(),
                 [&](int x, int y) { return ValueAt(expected, x, y); });
}

testing::Matcher<CCA_GRect> IsCloseTo(const CCA_GRect& expected, float tolerance) {
    using testing::FloatNear;
    // Matches the four members by their order of declaration, which has to be left, top, right,
    // bottom.
    return testing::FieldsAre(
        FloatNear(expected.left, tolerance), FloatNear(expected.top, tolerance),
        FloatNear(expected.right, tolerance), FloatNear(expected.bottom, tolerance));
}

}  // namespace tessel::test
