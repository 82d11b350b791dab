/*
 * Brings bitmaps, encoded files and the output of ImageMagick into two plain forms, Picture and
 * Bytes, which tests compare by value. Decode and Encode run the library over in-memory streams,
 * and ToPicture then reads a bitmap pixel by pixel. MagickDecode builds the same kind of Picture
 * with an outside tool, for LookAlike to hold against the first. Failures travel as a null bitmap,
 * an empty Picture, no bytes or kRefused, so they can be compared like results.
 */
#include "codec/codec_test.h"

#include <cstdlib>
#include <iomanip>
#include <sstream>

namespace tessel::test {
namespace {

constexpr std::size_t kPixelsToPrint = 32;

std::string Hex(std::uint32_t colour) {
    std::ostringstream text;
    text << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << colour;
    return text.str();
}

std::uint32_t ColourAt(const CCA_Dib& dib, int x, int y) {
    const std::uint8_t* pixel = dib.GetScanline(x, y);
    // The leftmost pixel is the highest bit of its byte: x = 10 reads bit 5 of the byte that
    // GetScanline points to.
    if (dib.GetBPP() == 1)
        return dib.GetPaletteEntry(*pixel >> (7 - x % 8) & 1);
    if (dib.GetBPP() == 8)
        return dib.GetPaletteEntry(*pixel);
    // Bytes lie in memory as blue, green, red. The fourth byte counts only in a format with alpha;
    // otherwise the pixel is opaque.
    return MakeColour(pixel[2], pixel[1], pixel[0], dib.HasAlpha() ? pixel[3] : 255);
}

bool ColoursAlike(std::uint32_t a, std::uint32_t b, int tolerance) {
    // Zero only if both alphas are zero. With one pixel transparent and the other not, the loop
    // compares all four channels, alpha included.
    if ((a | b) >> 24 == 0)
        return true;
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

Bytes Pack(std::initializer_list<std::int64_t> numbers, std::initializer_list<int> shifts) {
    Bytes bytes;
    for (const std::int64_t number : numbers) {
        // The order of the shifts is the byte order: 0x1234 with {0, 8} gives 34 12. Bits above
        // the highest shift are dropped, so 0xFFFFFFFF and -1 give the same four bytes.
        for (const int shift : shifts)
            bytes.push_back(static_cast<std::uint8_t>(number >> shift));
    }
    return bytes;
}

}  // namespace

void PrintTo(const Picture& picture, std::ostream* out) {
    *out << picture.width << " x " << picture.height << ":";
    for (std::size_t i = 0; i < std::min(picture.pixels.size(), kPixelsToPrint); ++i)
        *out << " " << Hex(picture.pixels[i]);
}

Picture ToPicture(const DibPtr& dib) {
    // A failed decode becomes an empty Picture, which tests can compare with `Picture()`.
    if (!dib)
        return {};
    Picture picture = {dib->GetWidth(), dib->GetHeight(), {}};
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back(ColourAt(*dib, x, y));
    }
    return picture;
}

testing::AssertionResult LookAlike(const Picture& actual, const Picture& expected, int tolerance) {
    // Two empty pictures do not count as alike, so a decoder and an oracle that both fail cannot
    // pass a test.
    if (actual.pixels.empty() || actual.width != expected.width ||
        actual.height != expected.height) {
        return testing::AssertionFailure()
               << "the size is " << actual.width << " x " << actual.height << ", expected "
               << expected.width << " x " << expected.height;
    }
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            if (!ColoursAlike(actual.At(x, y), expected.At(x, y), tolerance)) {
                return testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << Hex(actual.At(x, y))
                       << ", expected " << Hex(expected.At(x, y));
            }
        }
    }
    return testing::AssertionSuccess();
}

DibPtr MakeGradient(int width, int height, CA_DibFormat format) {
    DibPtr dib = MakeDib(width, height, format);
    for (int i = 0; !dib->IsMask() && i < dib->GetPaletteSize(); ++i) {
        // Spreads the entries over 0 to 255 whatever the size: two entries get 0 and 255, and with
        // 256 each gets its own index.
        const int level = i * 255 / (dib->GetPaletteSize() - 1);
        dib->SetPaletteEntry(i, MakeColour(level, 32 + level / 2, 255 - level));
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int across = x * 256 / width;
            const int down = y * 256 / height;
            // Weighs x twice as much as y, so that swapping the axes changes the picture.
            const int level = (2 * across + down) / 3;
            // `down` is at most 255, so the alpha is at least 255 - 127 = 128 and no pixel escapes
            // LookAlike as fully transparent.
            const std::uint32_t colour = MakeColour(across, down, 255 - level, 255 - down / 2);
            std::uint8_t* pixel = dib->GetScanline(x, y);
            if (dib->GetBPP() == 1)
                *pixel |= (level >= 96) << (7 - x % 8);
            else if (dib->GetBPP() == 8)
                *pixel = level;
            else
                dib->SetPixel(CCA_Point(x, y), colour);
        }
    }
    return dib;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes whole;
    for (const Bytes& part : parts)
        whole.insert(whole.end(), part.begin(), part.end());
    return whole;
}

Bytes Little16(std::initializer_list<std::int64_t> numbers) {
    return Pack(numbers, {0, 8});
}

Bytes Little32(std::initializer_list<std::int64_t> numbers) {
    return Pack(numbers, {0, 8, 16, 24});
}

Bytes Big32(std::initializer_list<std::int64_t> numbers) {
    return Pack(numbers, {24, 16, 8, 0});
}

Bytes Patched(Bytes file, std::size_t offset, const Bytes& bytes) {
    // `at` throws past the end: a patch never makes the file longer.
    for (const std::uint8_t byte : bytes)
        file.at(offset++) = byte;
    return file;
}

Bytes Truncated(Bytes file, std::size_t bytesToDrop) {
    // `bytesToDrop` must not exceed the size, or the unsigned difference wraps around.
    file.resize(file.size() - bytesToDrop);
    return file;
}

DecoderPtr NewDecoder(CA_ImageFormat format) {
    return DecoderPtr(CCA_Context::Get()->GetCodecFactory()->CreateImageDecoder(format));
}

EncoderPtr NewEncoder(CA_ImageFormat format) {
    return EncoderPtr(CCA_Context::Get()->GetCodecFactory()->CreateImageEncoder(format));
}

DibPtr Decode(const Bytes& file, CA_ImageFormat format) {
    FakeReader reader(file);
    return DibPtr(CA_LoadBitmapFromStream(&reader, format));
}

Bytes Encode(const DibPtr& dib, CA_ImageFormat format, int quality) {
    const EncoderPtr encoder = NewEncoder(format);
    if (!encoder)
        return {};
    encoder->SetQuality(quality);
    FakeWriter writer;
    // Drops whatever was written before a failure, so that half a file is not taken for a result.
    return encoder->Encode(dib.get(), &writer) ? writer.bytes : Bytes();
}

std::pair<int, int> SizeOf(const Bytes& file, CA_ImageFormat format) {
    // Declared before the decoder and thus destroyed after it, since the decoder is opened on a
    // pointer to this reader.
    FakeReader reader(file);
    const DecoderPtr decoder = NewDecoder(format);
    if (!decoder->Open(&reader, 0))
        return kRefused;
    return {decoder->GetWidth(), decoder->GetHeight()};
}

std::pair<int, int> DpiOf(const Bytes& file, CA_ImageFormat format) {
    FakeReader reader(file);
    const DecoderPtr decoder = NewDecoder(format);
    // Keeps this value when the file is refused, because GetDPI is then not called.
    std::pair dpi = kRefused;
    if (decoder->Open(&reader, 0))
        decoder->GetDPI(&dpi.first, &dpi.second);
    return dpi;
}

std::string CaptureErrors(const std::function<void()>& work) {
    // GoogleTest allows one capture of the stream at a time, so `work` must not call CaptureErrors
    // itself.
    testing::internal::CaptureStderr();
    work();
    return testing::internal::GetCapturedStderr();
}

Bytes CodecTest::Magick(const std::string& arguments) const {
    return ToBytes(folder.Run("convert " + arguments));
}

Picture CodecTest::MagickDecode(const Bytes& file, const std::string& type,
                                const std::string& operations) const {
    WriteFile(folder / "oracle", file);
    // The type prefix is needed because the name `oracle` has no extension. The pixels go to a
    // file through -write, which leaves the standard output to the size alone.
    std::istringstream size(folder.Run("convert '" + type + ":oracle[0]' " + operations +
                                       " -depth 8 -write rgba:oracle.rgba -format '%w %h' info:"));
    Picture picture;
    size >> picture.width >> picture.height;
    const Bytes rgba = ReadFile(folder / "oracle.rgba");
    // Takes whole groups of four bytes only. If ImageMagick wrote nothing, the picture stays
    // without pixels and LookAlike rejects it.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        picture.pixels.push_back(MakeColour(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]));
    return picture;
}

}  // namespace tessel::test
