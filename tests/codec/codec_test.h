// What the tests of all image formats share: pictures to compare, and ImageMagick as the oracle.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <tessel/codec_factory.h>
#include <tessel/image_codec.h>

#include "codec/image_decoder.h"
#include "codec/image_encoder.h"
#include "support/fake_streams.h"
#include "support/library_test.h"
#include "support/shell.h"

namespace tessel::test {

// Rows of 0xAARRGGBB, whatever the format they came from. An empty one stands for a failure.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels.at(y * width + x); }
    bool operator==(const Picture&) const = default;
};

void PrintTo(const Picture& picture, std::ostream* out);

// What a bitmap shows; a mask shows as gray. It allocates nothing from the memory manager.
Picture ToPicture(const DibPtr& dib);

// Whether both have the same size, which is not empty, and no channel differs by more than
// `tolerance`. The colour of a pixel that is fully transparent in both does not count.
testing::AssertionResult LookAlike(const Picture& actual, const Picture& expected,
                                   int tolerance = 0);

inline constexpr CA_DibFormat kAllDibFormats[] = {
    CA_DibFormat_Mask1, CA_DibFormat_Palette1, CA_DibFormat_Mask8, CA_DibFormat_Palette8,
    CA_DibFormat_Bgr24, CA_DibFormat_Bgrx32,   CA_DibFormat_Bgra32};

// Smooth gradients that survive lossy coding, and that no flip or turn maps onto themselves. The
// palette formats get a colourful palette, and CA_DibFormat_Bgra32 an alpha of at least 128.
DibPtr MakeGradient(int width, int height, CA_DibFormat format);

// For putting files together by hand.
Bytes Join(std::initializer_list<Bytes> parts);
Bytes Little16(std::initializer_list<std::int64_t> numbers);
Bytes Little32(std::initializer_list<std::int64_t> numbers);
Bytes Big32(std::initializer_list<std::int64_t> numbers);
// `file` with `bytes` written over it at `offset`.
Bytes Patched(Bytes file, std::size_t offset, const Bytes& bytes);
Bytes Truncated(Bytes file, std::size_t bytesToDrop);

DecoderPtr NewDecoder(CA_ImageFormat format);
EncoderPtr NewEncoder(CA_ImageFormat format);

// CA_LoadBitmapFromStream over the bytes.
DibPtr Decode(const Bytes& file, CA_ImageFormat format = CA_ImageFormat_Unknown);
// No bytes on failure.
Bytes Encode(const DibPtr& dib, CA_ImageFormat format, int quality = 75);

// What a decoder tells once it has opened the file; -1 for both when it refuses it.
std::pair<int, int> SizeOf(const Bytes& file, CA_ImageFormat format);
std::pair<int, int> DpiOf(const Bytes& file, CA_ImageFormat format);
inline constexpr std::pair kRefused(-1, -1);

// What `work` prints to the standard error.
std::string CaptureErrors(const std::function<void()>& work);

class CodecTest : public LibraryTest {
protected:
    // Runs `convert` in the folder and gives its output: Magick("rose: -depth 4 png:-").
    Bytes Magick(const std::string& arguments) const;
    // The first frame as ImageMagick reads a file of that type, after its `operations`.
    Picture MagickDecode(const Bytes& file, const std::string& type,
                         const std::string& operations = "") const;

    TempDir folder;
};

}  // namespace tessel::test
