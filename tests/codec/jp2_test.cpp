/*
 * Checks how JPEG 2000 files and bare codestreams are loaded through OpenJPEG. Pictures come from
 * ImageMagick and opj_compress, or are built by hand as planes of samples; helpers then wrap a
 * codestream in boxes or patch its header to claim other sizes. Load runs the loader on the bytes
 * and gathers the bitmap, the partial flag and the messages, which the tests compare with
 * opj_decompress, with worked-out bytes or with expected errors. Two tests skip the file and hand
 * an OpenJPEG image straight to the conversion functions.
 */
#include <algorithm>
#include <array>

#include "codec/codec_test.h"
#include "codec/icc_profile.h"
#include "codec/jp2_image.h"

namespace tessel::test {
namespace {

using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr auto kJp2 = CA_ImageFormat_Jpeg2000;

// Offsets in a codestream.
constexpr std::size_t kImageSizeField = 8;
// Follows the width, the height and the two image offsets of four bytes each, which start at
// kImageSizeField.
constexpr std::size_t kTileSizeField = 24;

// A component of an image that is made by hand.
struct Plane {
    // Stored row by row. The width is not given but follows as the number of samples divided by
    // rows, so rows must divide it evenly.
    std::vector<int> samples;
    unsigned int precision = 8;
    bool isSigned = false;
    unsigned int rows = 1;
    unsigned int dx = 1;
    unsigned int dy = 1;
};

OpjImagePtr MakeImage(const std::vector<Plane>& planes) {
    std::vector<opj_image_cmptparm_t> descriptions;
    for (const Plane& plane : planes) {
        opj_image_cmptparm_t& description = descriptions.emplace_back();
        description.dx = plane.dx;
        description.dy = plane.dy;
        description.w = static_cast<unsigned int>(plane.samples.size()) / plane.rows;
        description.h = plane.rows;
        description.prec = plane.precision;
        description.sgnd = plane.isSigned;
    }
    OpjImagePtr image(opj_image_create(static_cast<unsigned int>(planes.size()),
                                       descriptions.data(), OPJ_CLRSPC_UNSPECIFIED));
    // OpenJPEG has allocated width x height samples for each component, which is exactly what the
    // plane holds, so the copy fills it.
    for (std::size_t i = 0; i < planes.size(); ++i)
        std::ranges::copy(planes[i].samples, image->comps[i].data);
    return image;
}

Bytes FirstRow(const DibPtr& dib) {
    // A null bitmap gives no bytes, so comparing the row with ASSERT_EQ ends a test before it asks
    // a null bitmap for its format.
    return dib ? Bytes(dib->GetBuffer(), dib->GetBuffer() + RowBytes(*dib)) : Bytes();
}

Bytes Saved(const IccProfile& profile) {
    cmsUInt32Number size = 0;
    // The first call has no buffer and only reports the size; the second one writes the profile.
    cmsSaveProfileToMem(profile.get(), nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
    return bytes;
}

// A profile whose values are in proportion to light, so that 40 of 255 is 110.3 in sRGB.
Bytes LinearProfile(bool isGray) {
    // White point and primaries are those of sRGB, so only the tone curve differs: 0 and 255 keep
    // their values, and those in between change.
    const cmsCIExyY white = {0.3127, 0.329, 1};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.3, 0.6, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1);
    // All three channels share one curve, which is therefore freed only once.
    cmsToneCurve* curves[] = {curve, curve, curve};
    const IccProfile profile(isGray ? cmsCreateGrayProfile(cmsD50_xyY(), curve)
                                    : cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return Saved(profile);
}

// A profile that takes luma for lightness, so that 200 of 255 is 194.1 in sRGB.
Bytes LumaProfile() {
    const IccProfile profile(cmsCreateLab4Profile(nullptr));
    // A Lab profile is relabelled as one for YCbCr. Luma is then read as lightness, and chroma of
    // 128 as the neutral middle of a and b, so the result is gray.
    cmsSetDeviceClass(profile.get(), cmsSigColorSpaceClass);
    cmsSetColorSpace(profile.get(), cmsSigYCbCrData);
    return Saved(profile);
}

Bytes Box(std::string_view type, const Bytes& content) {
    // The length of a box counts its own eight bytes of length and type as well.
    return Join({Big32({std::ssize(content) + 8}), ToBytes(type), content});
}

// A JP2 file around a codestream, with the colour and palette boxes of the caller's choice.
Bytes Jp2File(const Bytes& codestream, const Bytes& boxes) {
    // The low byte of a two-byte count, so the wrapped codestream can have up to 255 components.
    constexpr std::size_t kComponentCountField = 41;
    const auto size = codestream.begin() + kImageSizeField;
    // The box holds the height before the width, the other way round than the codestream, which is
    // why the second four bytes come first. The image must start at (0, 0), as the codestream's
    // fields are the far edges and equal the size only then.
    const Bytes header = Join({{size + 4, size + 8},
                               {size, size + 4},
                               {0, codestream.at(kComponentCountField), 255, 7, 0, 0}});
    return Join({Box("jP  ", ToBytes("\r\n\x87\n")),
                 Box("ftyp", Join({ToBytes("jp2 "), Bytes(4), ToBytes("jp2 ")})),
                 Box("jp2h", Join({Box("ihdr", header), boxes})), Box("jp2c", codestream)});
}

// A channel definition box: for each channel its number, its type (1 for opacity) and the colour
// that it belongs to (0 for the whole picture).
Bytes Cdef(const std::vector<std::array<std::uint8_t, 3>>& channels) {
    Bytes content = {0, static_cast<std::uint8_t>(channels.size())};
    // Each of the three numbers takes two bytes, of which the upper one is zero.
    for (const auto& [number, type, colour] : channels)
        content = Join({content, {0, number, 0, type, 0, colour}});
    return Box("cdef", content);
}

Bytes ProfileBox(const Bytes& profile) {
    return Box("colr", Join({{2, 0, 0}, profile}));
}

// A codestream that claims a square of that size, in one tile.
Bytes WithSize(const Bytes& codestream, int side) {
    // Image and tile get the same size, so there is still one tile. The data stay those of the
    // small picture; only the claim grows.
    const Bytes size = Big32({side, side});
    return Patched(Patched(codestream, kImageSizeField, size), kTileSizeField, size);
}

// A codestream of two tiles of 200 x 200 without data, each with a header of the caller's choice.
Bytes WithTileHeaders(const Bytes& codestream, const Bytes& first, const Bytes& second) {
    const Bytes startOfTile = {0xFF, 0x90, 0, 10};
    const auto tile = [&](std::uint8_t index, const Bytes& header) {
        // Counts the whole tile part: 12 bytes for the start marker and its fields, the header,
        // two for the start of the data and one byte of data.
        const Bytes length = Big32({std::ssize(header) + 15});
        return Join({startOfTile, {0, index}, length, {0, 1}, header, {0xFF, 0x93, 0}});
    };
    // Makes image and tiles 200 x 200 and then only the image 400 wide, which puts two tiles side
    // by side.
    Bytes main = Patched(WithSize(codestream, 200), kImageSizeField, Big32({400}));
    // Keeps the main header and drops the original tile, so that only the two made here follow.
    main.erase(std::search(main.begin(), main.end(), startOfTile.begin(), startOfTile.end()),
               main.end());
    return Join({main, tile(0, first), tile(1, second), {0xFF, 0xD9}});
}

struct Outcome {
    DibPtr dib;
    // The loader is expected to set 0 or 1, so -1 shows that it did not get that far.
    int partial = -1;
    std::string errors;
};

Outcome Load(const Bytes& file, CCA_Size size = {}, CCA_Rect rect = {}) {
    // Five bytes stand before the file and the reader starts behind them, so a loader that seeks
    // from the start of the stream instead of its current position would fail.
    FakeReader reader(Join({Bytes(5), file}));
    reader.SetPosition(5);
    Outcome outcome;
    testing::internal::CaptureStdout();
    outcome.errors = CaptureErrors([&] {
        outcome.dib.reset(CA_LoadBitmapFromStream(&reader, kJp2, &size, &rect, &outcome.partial));
    });
    // Messages have to come through the error output; whatever reaches standard output fails the
    // test.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    return outcome;
}

class Jp2 : public CodecTest {
protected:
    // ImageMagick's picture as a lossless file of that type.
    Bytes Compress(const std::string& picture, const std::string& type = "j2k",
                   const std::string& options = "") const {
        // Leaves in.tif in the folder, which tests read again as the uncompressed original of the
        // latest call.
        folder.Run("convert " + picture +
                   " -strip -compress None in.tif && opj_compress -i in.tif -o out." + type + " " +
                   options);
        return ReadFile(folder / ("out." + type));
    }

    // The same for planes of samples, laid out as opj_compress's option -F says.
    Bytes CompressRaw(const Bytes& samples, const std::string& layout) const {
        WriteFile(folder / "in.raw", samples);
        // A single resolution and no colour transform, so the components are stored as the caller
        // gave them. The layout is width, height, components, bits and u for unsigned, and the
        // samples come plane by plane.
        folder.Run("opj_compress -i in.raw -o out.j2k -n 1 -mct 0 -F " + layout);
        return ReadFile(folder / "out.j2k");
    }

    Picture Decompress(const Bytes& codestream, const std::string& options) const {
        WriteFile(folder / "in.j2k", codestream);
        folder.Run("opj_decompress -i in.j2k -o out.pnm " + options);
        return MagickDecode(ReadFile(folder / "out.pnm"), "pnm");
    }
};

TEST_F(Jp2, DecodesLosslessFilesAndCodestreamsExactly) {
    const std::pair<std::string, CA_DibFormat> cases[] = {
        {"rose: -colorspace Gray -depth 8", CA_DibFormat_Palette8},
        {"rose: -colorspace Gray -depth 8 -alpha set -channel A -fx i/w", CA_DibFormat_Bgra32},
        {"rose:", CA_DibFormat_Bgr24},
    };
    for (const auto& [picture, format] : cases) {
        for (const std::string type : {"jp2", "j2k"}) {
            // The rose is 70 x 46, so tiles of 32 x 32 make three columns and two rows, with cut
            // tiles at the right and the bottom.
            const Outcome outcome = Load(Compress(picture, type, "-n 3 -t 32,32"));
            ASSERT_TRUE(LookAlike(ToPicture(outcome.dib),
                                  MagickDecode(ReadFile(folder / "in.tif"), "tiff")))
                << picture << " as " << type;
            EXPECT_EQ(outcome.dib->GetFormat(), format);
            EXPECT_EQ(outcome.partial, 0);
            EXPECT_THAT(outcome.errors, HasSubstr("[INFO] Main header has been correctly decoded"));
        }
    }
}

TEST_F(Jp2, SkipsLargeBoxesAndNeverTakesAFailedReadForTheEnd) {
    Bytes file = Compress("rose:", "jp2");
    const Picture expected = ToPicture(Load(file).dib);
    // Larger than OpenJPEG's buffer, and put on both sides of the codestream.
    const Bytes large = Box("free", Bytes(3 << 19));
    // The name of a box follows its four bytes of length, so the box begins four bytes before the
    // match.
    const std::size_t codestreamBox = std::string(file.begin(), file.end()).find("jp2c") - 4;
    file.insert(file.begin() + codestreamBox, large.begin(), large.end());
    CaptureErrors([&] {
        SweepReadFailures(Join({file, large}), [&](FakeReader& reader) {
            const DibPtr dib(CA_LoadBitmapFromStream(&reader, kJp2));
            // As soon as a read has failed there must be no bitmap at all, not one that is cut
            // short.
            EXPECT_EQ(ToPicture(dib), reader.reads.HasStruck() ? Picture() : expected);
            return dib != nullptr;
        });
    });
}

TEST_F(Jp2, ReducesAsFarAsTheWantedSizeAndTheCodestreamAllow) {
    // Of the 70 x 46 picture, one halving leaves 35 x 23, enough for {35, 23} but not for a width
    // of 36, though a height of 1 would allow more. For {9, 6} two halvings are the limit, since
    // 70 / 8 is 8.75, even if it would round up to 9. A zero asks for no reduction, and n
    // resolutions allow n - 1 halvings.
    const struct {
        int resolutions;
        CCA_Size wanted;
        int halvings;
    } cases[] = {
        {4, {0, 5}, 0}, {4, {36, 1}, 0}, {4, {35, 23}, 1},
        {4, {9, 6}, 2}, {4, {1, 1}, 3},  {1, {5, 5}, 0},
    };
    for (const auto& [resolutions, wanted, halvings] : cases) {
        const Bytes file = Compress("rose:", "j2k", "-n " + std::to_string(resolutions));
        EXPECT_TRUE(LookAlike(ToPicture(Load(file, wanted).dib),
                              Decompress(file, "-r " + std::to_string(halvings))))
            << wanted.width << " x " << wanted.height;
    }
}

TEST_F(Jp2, DecodesOnlyTheWantedAreaOfALargeImage) {
    const Bytes file = Compress("rose: -colorspace Gray -depth 8 -extent 2049x2048");
    // The wanted size is twice the image, so the area is halved to that of the image: {21, 10,
    // 121, 80} becomes 10, 5, 60, 40, rounded down.
    const Outcome part = Load(file, {4098, 4096}, {21, 10, 121, 80});
    EXPECT_TRUE(LookAlike(ToPicture(part.dib), Decompress(file, "-d 10,5,60,40")));
    EXPECT_EQ(part.partial, 1);
    EXPECT_THAT(Load(file, {2049, 2048}, {3000, 0, 3010, 10}).errors,
                testing::EndsWith("ERROR -> opj_decompress: failed to set the decoded area\n"));

    const Outcome reduced = Load(file, {256, 256}, {1, 1, 9, 9});
    // 2049 / 8 rounded up, so the whole width is there: once the picture is reduced, the area is
    // ignored.
    EXPECT_EQ(reduced.dib->GetWidth(), 257);
    EXPECT_EQ(reduced.partial, 0);
    // At 2048 x 2048 the image does not count as large yet and is decoded whole; a single column
    // more makes the difference.
    const Outcome small = Load(WithSize(file, 2048), {2048, 2048}, {1, 1, 9, 9});
    EXPECT_EQ(small.partial, 0);
    EXPECT_EQ(Load(file, {0, 0}, {1, 1, 9, 9}).partial, 0);
}

TEST_F(Jp2, BringsEveryPrecisionAndNumberOfComponentsToBytes) {
    // Below 8 bits the values are stretched, 7 of 15 becoming 7 x 17 = 119. Above 8 bits they are
    // shifted with rounding, so that of 16 bits 127 gives 0, 128 gives 1 and 0x1280 gives 0x13,
    // while 65535 stops at 255. Signed samples are first moved up by half their range. Colour rows
    // are in the order blue, green, red.
    const struct {
        std::vector<Plane> planes;
        CA_DibFormat format;
        Bytes row;
    } cases[] = {
        {{{{0, 1, 7, 15}, 4}}, CA_DibFormat_Palette8, {0, 17, 119, 255}},
        {{{{0, 1}, 1}}, CA_DibFormat_Palette8, {0, 255}},
        {{{{-4, 3}, 3, true}}, CA_DibFormat_Palette8, {0, 255}},
        {{{{127, 128, 0x1280, 65535}, 16}}, CA_DibFormat_Palette8, {0, 1, 0x13, 255}},
        {{{{-2048, 0, 2047}, 12, true}}, CA_DibFormat_Palette8, {0, 128, 255}},
        {{{{1, 2}}, {{3, 4}}}, CA_DibFormat_Bgra32, {1, 1, 1, 3, 2, 2, 2, 4}},
        {{{{1}}, {{2}}, {{3}}, {{4}}}, CA_DibFormat_Bgrx32, {3, 2, 1, 4}},
        {{{{1, 6}}, {{2, 7}}, {{3, 8}}, {{4, 9}}, {{5, 10}}},
         CA_DibFormat_Bgr24,
         {3, 2, 1, 8, 7, 6}},
    };
    for (const auto& [planes, format, row] : cases) {
        const DibPtr dib = CA_OpjImageToDib(MakeImage(planes).get());
        ASSERT_EQ(FirstRow(dib), row);
        EXPECT_EQ(dib->GetFormat(), format);
    }
    // Components of different sizes, of different precisions, and of an impossible precision are
    // refused.
    EXPECT_FALSE(CA_OpjImageToDib(MakeImage({{{1, 2}}, {{1}}}).get()));
    EXPECT_FALSE(CA_OpjImageToDib(MakeImage({{{1}}, {{1}, 7}}).get()));
    EXPECT_FALSE(CA_OpjImageToDib(MakeImage({{{1}, 128}}).get()));
}

TEST_F(Jp2, ConvertsSyccWithEachChromaSampleServingItsBlock) {
    // Luma 100 with chroma 115 and 200: red is 100 + 1.402 x 72 = 200, green 100 - 46 = 54 and
    // blue 100 - 23 = 77, with each product cut to a whole number.
    constexpr Colour kRed = 0xFFC8364D;
    constexpr Colour kGray = 0xFF646464;
    const auto convert = [](const std::vector<bool>& isRed, unsigned rows, unsigned dx,
                            unsigned dy) {
        Plane cb = {{}, 8, false, rows, dx, dy};
        Plane cr = cb;
        for (const bool red : isRed) {
            cb.samples.push_back(red ? 115 : 128);
            cr.samples.push_back(red ? 200 : 128);
        }
        // Luma is always 3 x 3, so with two columns to a chroma sample the second sample serves
        // the last column alone.
        const OpjImagePtr image = MakeImage({{std::vector(9, 100), 8, false, 3}, cb, cr});
        EXPECT_TRUE(CA_OpjSyccToRgb(image.get()));
        return ToPicture(CA_OpjImageToDib(image.get())).pixels;
    };
    EXPECT_THAT(convert({1, 0, 0, 0, 1, 0, 0, 0, 1}, 3, 1, 1),
                ElementsAre(kRed, kGray, kGray, kGray, kRed, kGray, kGray, kGray, kRed));
    EXPECT_THAT(convert({1, 0, 0, 1, 0, 0}, 3, 2, 1),
                ElementsAre(kRed, kRed, kGray, kGray, kGray, kRed, kGray, kGray, kGray));
    EXPECT_THAT(convert({1, 0, 0, 1}, 2, 2, 2),
                ElementsAre(kRed, kRed, kGray, kRed, kRed, kGray, kGray, kGray, kRed));
    // What an image of 3 x 3 has when it starts at (1, 1).
    EXPECT_EQ(convert({1}, 1, 2, 2), std::vector(9, kRed));
}

TEST_F(Jp2, TakesSubsampledComponentsForSycc) {
    const auto sampled = [&](const std::string& chroma, std::size_t count) {
        const Bytes samples = Join({Bytes(16, 250), Bytes(count, 0), Bytes(count, 255)});
        return Load(CompressRaw(samples, "4,4,3,8,u@1x1:" + chroma + ":" + chroma));
    };
    // Far-off chroma tests the limits: red would be 428 and stops at 255, green is 250 - 46 = 204,
    // and blue 250 - 226 = 24.
    EXPECT_EQ(ToPicture(sampled("2x2", 4).dib).At(3, 3), 0xFFFFCC18);
    // Chroma for blocks of 4 x 4 is a layout that the conversion does not know, and the whole load
    // fails with it.
    const Outcome unknown = sampled("4x4", 1);
    EXPECT_FALSE(unknown.dib);
    EXPECT_THAT(unknown.errors, testing::EndsWith("color_sycc_to_rgb\n\tCAN NOT CONVERT\n"
                                                  "[ERROR] failed to decode image\n"));
}

TEST_F(Jp2, AppliesAProfileThatFitsAtAnyPrecision) {
    const Bytes gray = LinearProfile(true);
    const Bytes colour = LinearProfile(false);
    // The first six profiles fit their samples and turn 40 into 110, or 111 where the samples have
    // more than 8 bits; the opacity of 7 stays as it is. The last three are a colour profile for
    // gray, a gray one for colour and one that is no profile, and they leave the samples alone.
    const struct {
        std::string layout;
        Bytes samples;
        Bytes profile;
        Bytes row;
    } cases[] = {
        {"3,8,u", {40, 0, 255}, colour, {255, 0, 110}},
        {"3,12,u", {2, 0x82, 0, 0, 0x0F, 0xFF}, colour, {255, 0, 111}},
        {"3,8,u", {200, 128, 128}, LumaProfile(), {194, 194, 194}},
        {"1,8,u", {40}, gray, {110, 110, 110}},
        {"1,16,u", {0x28, 0x28}, gray, {111, 111, 111}},
        {"2,8,u", {40, 7}, gray, {110, 110, 110, 7}},
        {"1,8,u", {40}, colour, {40}},
        {"3,8,u", {40, 0, 255}, gray, {255, 0, 40}},
        {"1,8,u", {40}, Bytes(200, 1), {40}},
    };
    for (auto [layout, samples, profile, row] : cases) {
        const Bytes file = Jp2File(CompressRaw(samples, "1,1," + layout), ProfileBox(profile));
        const DibPtr dib = Load(file).dib;
        ASSERT_EQ(FirstRow(dib), row) << layout;
        EXPECT_EQ(dib->GetFormat() == CA_DibFormat_Bgra32, layout.starts_with("2,")) << layout;
    }
}

TEST_F(Jp2, ShowsTheColourOfFiveComponentsOrMore) {
    // Plane by plane: the two pixels are 10, 20, 30, 40, 50 and 11, 21, 31, 41, 51.
    const Bytes samples = {10, 11, 20, 21, 30, 31, 40, 41, 50, 51};
    const Bytes codestream = CompressRaw(samples, "2,1,5,8,u");
    // Method 1 means that the colour space is given by a number, which takes the last four bytes.
    // It marks the picture as gray, so the first component alone is shown.
    const Bytes grayColour = Box("colr", {1, 0, 0, 0, 0, 0, 17});
    const struct {
        Bytes file;
        CA_DibFormat format;
        Bytes row;
    } cases[] = {
        {codestream, CA_DibFormat_Bgr24, {30, 20, 10, 31, 21, 11}},
        {Jp2File(codestream, grayColour), CA_DibFormat_Palette8, {10, 11}},
    };
    for (const auto& [file, format, row] : cases) {
        const DibPtr dib = Load(file).dib;
        ASSERT_EQ(FirstRow(dib), row);
        EXPECT_EQ(dib->GetFormat(), format);
    }
}

TEST_F(Jp2, TakesTheComponentMarkedAsOpacityForAlpha) {
    const Bytes codestream = CompressRaw({10, 20, 30, 40}, "1,1,4,8,u");
    const Bytes srgb = Box("colr", {1, 0, 0, 0, 0, 0, 16});
    // The bytes are the same in all three cases. The fourth component is carried along anyway, but
    // the format calls it alpha only when a channel definition says so.
    const struct {
        Bytes file;
        CA_DibFormat format;
        Bytes row;
    } cases[] = {
        {codestream, CA_DibFormat_Bgrx32, {30, 20, 10, 40}},
        {Jp2File(codestream, srgb), CA_DibFormat_Bgrx32, {30, 20, 10, 40}},
        {Jp2File(codestream, Join({srgb, Cdef({{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 0}})})),
         CA_DibFormat_Bgra32,
         {30, 20, 10, 40}},
    };
    for (const auto& [file, format, row] : cases) {
        const DibPtr dib = Load(file).dib;
        ASSERT_EQ(FirstRow(dib), row);
        EXPECT_EQ(dib->GetFormat(), format);
    }
}

TEST_F(Jp2, SaysWhyItFails) {
    const Bytes file = Compress("rose:");
    // The cases fail at successive stages: bytes of no known kind, too few bytes to tell the kind,
    // a header cut short, and picture data cut short.
    const std::pair<Bytes, std::string> cases[] = {
        {Bytes(40), "ERROR -> Not a valid JPEG2000 file!\n"},
        {{file.begin(), file.begin() + 11}, "ERROR -> Not a valid JPEG2000 file!\n"},
        {{file.begin(), file.begin() + 30}, "ERROR -> j2k_to_image: failed to read the header\n"},
        {Truncated(file, 2000), "ERROR -> opj_decompress: failed to decode image!\n"},
    };
    for (const auto& [damaged, message] : cases) {
        const Outcome outcome = Load(damaged);
        EXPECT_FALSE(outcome.dib);
        EXPECT_THAT(outcome.errors, testing::EndsWith(message));
    }
    // Besides the loader's own last line, what OpenJPEG reports has to be passed on.
    EXPECT_THAT(Load(Truncated(file, 2000)).errors, HasSubstr("[ERROR] "));
}

TEST_F(Jp2, RefusesClaimsThatWouldCostOpenJpegGigabytes) {
    // This offset and the next hold for a codestream of one component whose coding style directly
    // follows the image size. Each further component would move them by three bytes.
    constexpr std::size_t kLayersField = 51;
    constexpr std::size_t kCodeBlockSizeField = 55;
    const Bytes plain = CompressRaw(Bytes(16), "4,4,1,8,u");
    const Bytes precincts = CompressRaw(Bytes(16), "4,4,1,8,u -c [2,2]");
    Bytes columns;
    for (std::uint8_t column = 0; column < 200; ++column)
        columns = Join({columns, {0, 0, 1, column}});
    // A palette of one entry with 200 columns, each mapped to a channel of its own from component
    // 0, so 4000 x 4000 pixels would grow to 3.2 billion samples.
    const Bytes palette =
        Join({Box("pclr", Join({{0, 1, 200}, Bytes(200, 7), Bytes(200)})), Box("cmap", columns)});
    // A length of 1 announces a 64-bit length after the name. Here it is 16, just the header, so
    // whoever skips the box wrongly misses the palette behind it.
    const Bytes longBox = Join({Big32({1}), ToBytes("free"), Big32({0, 16})});
    const Bytes layers = Patched(plain, kLayersField, {0, 99});
    // A coding style that sets one layer for the tile it stands in. The next tile must go back to
    // the 99 layers of the main header.
    const Bytes oneLayer = {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 0, 4, 4, 0, 1};
    // Gives component 0 precincts of 2 x 2 samples, so that a tile of 200 x 200 has 10,000 of
    // them, each with a packet for every layer.
    const Bytes tinyPrecincts = {0xFF, 0x53, 0, 10, 0, 1, 0, 4, 4, 0, 1, 0x11};
    const Bytes tinyBlocks = Patched(WithSize(plain, 4096), kCodeBlockSizeField, {0, 0});
    // Each file is tiny, and one claim in it multiplies the work: 1000 x 1000 in tiles of 4 x 4
    // makes 62,500 tiles, and 16384 x 16384 in tiles of 4096 with blocks of 4 x 4 makes 16 times a
    // million blocks. The name says which limit has failed.
    const std::pair<const char*, Bytes> cases[] = {
        {"pixels", WithSize(plain, 40000)},
        // Each of the four would fit a bitmap, but their samples take 4 GB.
        {"samples", WithSize(CompressRaw(Bytes(64), "4,4,4,8,u"), 16000)},
        {"tiles", Patched(plain, kImageSizeField, Big32({1000, 1000}))},
        {"precincts", WithSize(precincts, 4000)},
        {"layers", Patched(WithSize(precincts, 200), kLayersField, {255, 255})},
        {"layers of the main header", WithTileHeaders(layers, oneLayer, tinyPrecincts)},
        {"precincts behind a false end", WithTileHeaders(layers, {0xFF, 0xD9}, tinyPrecincts)},
        {"code-blocks of all tiles", Patched(tinyBlocks, kImageSizeField, Big32({16384, 16384}))},
        // OpenJPEG keeps hundreds of bytes for each code-block of 4 x 4 samples.
        {"code-blocks of one tile", Patched(WithSize(plain, 8192), kCodeBlockSizeField, {0, 0})},
        // Only three are shown, but all are decoded.
        {"components", WithSize(CompressRaw(Bytes(16 * 300), "4,4,300,8,u"), 1300)},
        {"palette columns", Jp2File(WithSize(plain, 4000), palette)},
        {"the same behind a long box", Jp2File(WithSize(plain, 4000), Join({longBox, palette}))},
    };
    for (const auto& [name, file] : cases) {
        const Outcome outcome = Load(file);
        EXPECT_FALSE(outcome.dib) << name;
        // The refusal has to come from the loader's own check, before OpenJPEG starts on a tile or
        // runs into an error itself.
        EXPECT_THAT(outcome.errors, testing::Not(ContainsRegex("Header of tile|\\[ERROR\\]")))
            << name;
    }
    // The same tile headers pass when the main header does not ask for 99 layers, so it was the
    // layers that had the file above refused.
    EXPECT_TRUE(Load(WithTileHeaders(plain, oneLayer, tinyPrecincts)).dib);
    // What follows the codestream claims nothing, whatever it looks like.
    EXPECT_TRUE(Load(Join({plain, WithSize(precincts, 4000)})).dib);
    // The code-blocks are set up for the whole tile, however little of it is wanted.
    EXPECT_FALSE(Load(WithSize(plain, 400000), {400000, 400000}, {0, 0, 9, 9}).dib);
    // Loaded whole, this size is refused above as too many pixels; a small area of it is fine, as
    // its 625 x 625 blocks of 64 x 64 samples are still few enough.
    EXPECT_TRUE(Load(WithSize(plain, 40000), {40000, 40000}, {0, 0, 9, 9}).dib);
}

}  // namespace
}  // namespace tessel::test
