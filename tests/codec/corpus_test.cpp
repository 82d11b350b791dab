// The well-formed files of public test suites, each against an independent decoder: those that the
// project keeps, and those that TESSEL_CORPUS adds.

#include <filesystem>
#include <map>
#include <sstream>

#include "codec/codec_test.h"
#include "support/test_files.h"

namespace tessel::test {
namespace {

// Files whose picture is meant to differ from the oracle's, and why.
const std::map<std::string, std::string, std::less<>> kMeantToDiffer = {
    {"bmpsuite-g-rgb16.bmp", "5-bit channels are multiplied by 8"},
    {"bmpsuite-g-rgb16-565.bmp", "narrow bit fields are multiplied, not stretched"},
    {"bmpsuite-g-rgb16-565pal.bmp", "narrow bit fields are multiplied, not stretched"},
    {"bmpsuite-q-pal8os2sp.bmp", "a core header always has a full palette"},
    {"bmpsuite-q-pal8os2v2.bmp", "ImageMagick takes the pixels for part of the palette"},
    {"bmpsuite-q-pal8os2v2-16.bmp", "a header of 16 bytes is not known"},
    {"bmpsuite-q-rgb32fakealpha.bmp", "BMP pixels are opaque"},
    {"bmpsuite-q-rgba16-4444.bmp", "BMP pixels are opaque"},
    {"bmpsuite-q-rgba32.bmp", "BMP pixels are opaque"},
    {"bmpsuite-q-rgba32h56.bmp", "BMP pixels are opaque"},
    {"jpegsuite-baseline-32x32x8_cmyk.jpg", "inks numbered 1 to 4 go through the CMYK table"},
    {"jpegsuite-baseline-32x32x8_cmyk_interleaved.jpg", "inks go through the CMYK table"},
    {"jpegsuite-progressive-32x32x8_cmyk.jpg", "inks numbered 1 to 4 go through the CMYK table"},
    {"pillow-pil_sample_cmyk.jpg", "inks are taken as Adobe stores them"},
    {"serenity-ycck-2111.jpg", "inks numbered 1 to 4 go through the CMYK table"},
    {"pillow-rgb_trns_ycbc.jp2", "four components without an opacity mark have no alpha"},
    {"serenity-kakadu-lossless-cmyk-u8-prog1-layers1-res6.jp2",
     "four components without an opacity mark have no alpha"},
    {"libtiff-minisblack-2c-8b-alpha.tiff", "ImageMagick drops the alpha of gray in two planes"},
    {"libtiff-ojpeg_zackthecat_subsamp22_single_strip.tiff",
     "old-style JPEG, which ImageMagick shows otherwise than libtiff"},
    {"pillow-tiff_16bit_RGBa.tiff", "associated alpha is undone once colours have 8 bits"},
    {"pillow-tiff_tiled_planar_16bit_RGBa.tiff",
     "associated alpha is undone once colours have 8 bits"},
};

// A portable arbitrary map of 1 to 4 channels of 8 bits.
Picture ReadPam(const Bytes& file) {
    // A string holds zero bytes as well, so the binary samples behind the header do no harm to the
    // search.
    const std::string text(file.begin(), file.end());
    const std::size_t end = text.find("ENDHDR\n");
    // The empty picture then fails in LookAlike instead of passing unnoticed.
    if (end == std::string::npos)
        return {};
    std::istringstream header(text.substr(0, end));
    Picture picture;
    int depth = 0;
    // Reads word by word. Words that are no known key, such as the magic number or MAXVAL and its
    // value, simply pass by as keys of their own.
    for (std::string key; header >> key;) {
        if (key == "WIDTH")
            header >> picture.width;
        else if (key == "HEIGHT")
            header >> picture.height;
        else if (key == "DEPTH")
            header >> depth;
    }
    // 7 is the length of the marker with its line feed; the samples start right behind it.
    const std::uint8_t* samples = file.data() + end + 7;
    for (int i = 0; i < picture.width * picture.height; ++i, samples += depth) {
        const bool isGray = depth <= 2;
        // An even depth has alpha as its last channel: depth 2 is gray and alpha, depth 4 is
        // colour and alpha. Depths 1 and 3 are opaque.
        const std::uint8_t alpha = depth % 2 == 0 ? samples[depth - 1] : 255;
        picture.pixels.push_back(isGray ? MakeColour(samples[0], samples[0], samples[0], alpha)
                                        : MakeColour(samples[0], samples[1], samples[2], alpha));
    }
    return picture;
}

// The parameter is the name of a format. It picks the folder of test files, the command of the
// oracle and the name of the test, so a new format needs a folder of that name and, where plain
// `convert` will not do, a branch in Oracle.
class Corpus : public CodecTest, public testing::WithParamInterface<const char*> {
protected:
    // Nothing when the oracle cannot read the file.
    std::optional<Picture> Oracle(const std::string& path) const {
        // A string rather than the `const char*` of the parameter, so that == compares the text
        // and not the pointers.
        const std::string format = GetParam();
        std::string command = "convert '" + path + "[0]' ";
        // Brings the oracle to the picture as it is meant to be seen: a JPEG turned as its
        // orientation tag says, and a GIF frame laid out on the whole screen instead of its own
        // rectangle.
        command += format == "jpeg" ? "-auto-orient " : format == "gif" ? "-coalesce " : "";
        // ImageMagick keeps inks as inks in a PAM file.
        command += format == "tiff" ? "-auto-orient -colorspace sRGB " : "";
        command += "-depth 8 pam:out.pam";
        // WebP and JPEG 2000 replace the command altogether, so that libwebp and OpenJPEG do the
        // decoding. OpenJPEG goes by way of a PNG, which ImageMagick only converts.
        if (format == "webp")
            command = "dwebp -quiet '" + path + "' -pam -o out.pam";
        if (format == "jp2")
            command = "opj_decompress -quiet -i '" + path + "' -o out.png >/dev/null && " +
                      "convert out.png -depth 8 pam:out.pam";
        // The status has to be checked before out.pam is read, since the folder may still hold the
        // one from the file before.
        if (folder.Try(command + " 2>/dev/null").status != 0)
            return std::nullopt;
        return ReadPam(ReadFile(folder / "out.pam"));
    }
};

TEST_P(Corpus, ShowsEveryFileAsAnIndependentDecoderDoes) {
    const std::vector<std::string> paths = TestFiles(std::string(GetParam()) + "/valid");
    if (paths.empty())
        GTEST_SKIP() << "No " << GetParam()
                     << " files: tests/files keeps none, and TESSEL_CORPUS names no copy with them";
    int compared = 0;
    for (const std::string& path : paths) {
        const std::string name = std::filesystem::path(path).filename();
        const std::optional<Picture> expected = Oracle(path);
        // Files are left out here without a failure, either because the oracle gave up or because
        // the difference is known. They do not count as compared.
        if (!expected || kMeantToDiffer.contains(name))
            continue;
        ++compared;
        // Both output streams are captured and thrown away, as decoders may print messages of
        // their own, such as those of the GIF decoder.
        CaptureErrors([&] {
            testing::internal::CaptureStdout();
            // A depth that is scaled to 8 bits may be rounded the other way.
            EXPECT_TRUE(LookAlike(ToPicture(Decode(ReadFile(path))), *expected, 1)) << name;
            testing::internal::GetCapturedStdout();
        });
    }
    // Keeps the test from passing on skipped files alone, for instance when the oracle's program
    // is not installed. Of 10 files at least 6 must have been compared, and a single file must be.
    EXPECT_GT(compared, std::ssize(paths) / 2);
}

// Without a prefix the tests are called Corpus.ShowsEveryFileAsAnIndependentDecoderDoes/png and so
// on. GoogleTest takes only letters, digits and underscores in such a suffix.
INSTANTIATE_TEST_SUITE_P(, Corpus,
                         testing::Values("png", "bmp", "ico", "gif", "jpeg", "jp2", "webp", "tiff"),
                         [](const auto& format) { return std::string(format.param); });

}  // namespace
}  // namespace tessel::test
