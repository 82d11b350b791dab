/*
 * Builds small GIF files record by record and checks the pixels and the exact messages that
 * decoding yields. A file is a Screen followed by any Control and Image records, and End where a
 * case needs it; decoding stops after the first frame, so most cases go without. Gif::Load decodes
 * such a file and keeps what was printed in `messages`, which therefore always belongs to the
 * latest call. Files from ImageMagick cover real compression, which the handmade ones avoid.
 */
#include "codec/codec_test.h"

namespace tessel::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kClearBlue = 0x000000FF;

// With red and blue as its colours, and blue as its background.
Bytes Screen(int width, int height) {
    // 0x80 announces a colour map of two entries, and the 1 behind it makes the second of them,
    // blue, the background.
    return Join({ToBytes("GIF89a"), Little16({width, height}), {0x80, 1, 0, 255, 0, 0, 0, 0, 255}});
}

Bytes Control(bool isTransparent, std::uint8_t index) {
    return {'!', 0xF9, 4, isTransparent, 0, 0, index, 0};
}

// Codes of eight bits, few enough for each to be the index itself.
Bytes Image(int left, int top, int width, int height, const Bytes& indices) {
    // Counts the clear code 0x80 and the end code 0x81 along with the indices: three indices give
    // 5. The zero after the end code closes the data.
    const auto size = static_cast<std::uint8_t>(indices.size() + 2);
    return Join(
        {{','}, Little16({left, top, width, height}), {0, 7, size, 0x80}, indices, {0x81, 0}});
}

Bytes End() {
    return {';'};
}

class Gif : public CodecTest {
protected:
    Picture Load(const Bytes& file) {
        DibPtr dib;
        messages = CaptureErrors([&] { dib = Decode(file, CA_ImageFormat_Gif); });
        // A null bitmap is allowed, as failing files pass through here too, but any picture must
        // come with alpha.
        EXPECT_TRUE(!dib || dib->GetFormat() == CA_DibFormat_Bgra32);
        return ToPicture(dib);
    }

    std::string messages;
};

TEST_F(Gif, DecodesTheFirstFrameOfWhatImageMagickWrites) {
    for (const std::string options :
         {"gif87:-", "-interlace GIF gif:-", "-fuzz 30% -transparent red -comment hello gif:-",
          "\\( rose: -negate \\) gif:-"}) {
        SCOPED_TRACE(options);
        const Bytes file = Magick("rose: " + options);
        EXPECT_TRUE(LookAlike(Load(file), MagickDecode(file, "gif")));
        // Only one image is reported, even for the last file, which holds two frames.
        EXPECT_EQ(messages, "\nGIF-LIB: Image 1 at (0, 0) [70x46]:     ");
    }
}

TEST_F(Gif, ColoursTheScreen) {
    // Covers the second and the third pixel of the screen. Index 9 lies beyond the map of two
    // colours and comes out as opaque black.
    const Bytes frame = Image(1, 0, 2, 1, {0, 9});
    const Bytes localMap =
        Join({{','}, Little16({0, 0, 1, 1}), {0x80, 1, 2, 3, 4, 5, 6}, {7, 3, 0x80, 0, 0x81, 0}});
    // The background takes its colour from the map of the frame, so a local map changes it as
    // well. It turns transparent when its index, 1, is the transparent one. Of several control
    // blocks the last one counts: after Control(true, 9) the blue is opaque again and the pixel of
    // index 9 becomes clear.
    const std::pair<Bytes, std::vector<std::uint32_t>> cases[] = {
        {End(), {kBlue, kBlue, kBlue}},
        {frame, {kBlue, kRed, 0xFF000000}},
        {localMap, {0xFF010203, 0xFF040506, 0xFF040506}},
        {Image(3, 0, 0, 1, {}), {kBlue, kBlue, kBlue}},
        {Join({Control(true, 1), frame}), {kClearBlue, kRed, 0xFF000000}},
        {Join({Control(true, 1), Control(true, 9), frame}), {kBlue, kRed, 0}},
        {Join({Control(true, 1), Control(false, 1), frame}), {kBlue, kRed, 0xFF000000}},
        // Control blocks too short for an index do not borrow one from the comment before.
        {Join({{'!', 0xFE, 4, 1, 1, 1, 1, 0, '!', 0xF9, 0, '!', 0xF9, 1, 1, 0}, frame}),
         {kBlue, kRed, 0xFF000000}},
    };
    for (const auto& [records, pixels] : cases)
        EXPECT_EQ(Load(Join({Screen(3, 1), records})), (Picture{3, 1, pixels}));
}

TEST_F(Gif, ShowsTheBackgroundWhereTheDataIsMissing) {
    // The end code comes after three of six pixels, in the middle of the second row, and the cut
    // takes away the closing zero.
    const Bytes file = Truncated(Join({Screen(2, 3), Image(0, 0, 2, 3, {0, 0, 0})}), 1);
    EXPECT_THAT(Load(file).pixels, ElementsAre(kRed, kRed, kRed, kBlue, kBlue, kBlue));
    EXPECT_EQ(messages,
              "\nGIF-LIB: Image 1 at (0, 0) [2x3]:     "
              "GIF-LIB error: Image EOF detected before image complete.\n");
}

TEST_F(Gif, SaysWhyItFails) {
    // A square of this side at four bytes a pixel is 2^30 bytes. One more row is refused for its
    // size, while the square itself gets as far as its frame in the last two cases.
    constexpr int kLarge = 16384;
    const Bytes noColours = Join({ToBytes("GIF89a"), Little16({kLarge, kLarge}), Bytes(3)});
    const Bytes descriptor = Join({{','}, Little16({0, 0, kLarge, kLarge}), {0}});
    const char* const outside = "Image 1 is not confined to screen dimension, aborted.\n";
    const std::pair<Bytes, const char*> cases[] = {
        {ToBytes("not a GIF file"), "GIF-LIB error: Data is not in GIF format.\n"},
        {Screen(0, 1), "\nGIF-LIB: invalid image size\n"},
        {Join({Screen(kLarge, kLarge + 1), End()}),
         "\nGIF-LIB: Failed to allocate memory required, aborted.\n"},
        {Screen(1, 1), "GIF-LIB error: Failed to read from given file.\n"},
        {Join({Screen(1, 1), {'?'}}), "GIF-LIB error: Wrong record type detected.\n"},
        {Join({Screen(2, 2), Image(1, 0, 2, 1, {0, 0})}), outside},
        {Join({Screen(2, 2), Image(0, 2, 2, 1, {0, 0})}), outside},
        {Join({noColours, Image(0, 0, 1, 1, {0})}), "Gif Image does not have a colormap\n"},
        // A frame without a single row of data is no picture, and costs no screen.
        {Join({Screen(kLarge, kLarge), descriptor}), "GIF-LIB undefined error 0.\n"},
        {Join({Screen(kLarge, kLarge), descriptor, {7, 0}, End()}), "decoding aborted.\n"},
    };
    for (const auto& [file, message] : cases) {
        EXPECT_EQ(Load(file), Picture());
        // Compares only the end, since the line that announces the image may come first.
        EXPECT_THAT(messages, EndsWith(message));
    }
    // Under 1 MiB for all cases together, although some declare a screen of 1 GiB: the screen must
    // not be allocated before a row has been decoded.
    EXPECT_LT(memory.LargestRequestSize(), 1U << 20);
}

}  // namespace
}  // namespace tessel::test
