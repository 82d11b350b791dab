// Symbol dictionaries and text regions, through the whole decoder.

#include <chrono>

#include "codec/jbig2/fixtures.h"
#include "codec/jbig2/page.h"
#include "codec/mq_encoder.h"
#include "support/jbig2_text_writer.h"

namespace tessel::test {
namespace {

class Jbig2Text : public CodecTest {
protected:
    // The pages that jbig2dec makes of a file, in order.
    std::vector<Picture> DecodeWithProgram(const Bytes& file) const {
        WriteFile(folder / "file.jb2", file);
        EXPECT_EQ(folder.Run("jbig2dec -t pbm -o pages.pbm file.jb2 2>&1"), "");
        const Bytes pbm = ReadFile(folder / "pages.pbm");
        std::vector<Picture> pages;
        std::size_t at = 0;
        while (at + 2 < pbm.size() && pbm[at] == 'P' && pbm[at + 1] == '4') {
            const std::string text(pbm.begin() + at, pbm.begin() + std::min(at + 32, pbm.size()));
            int width = 0, height = 0, length = 0;
            EXPECT_EQ(std::sscanf(text.c_str(), "P4 %d %d%n", &width, &height, &length), 2);
            at += length + 1;
            Picture page = {width, height, {}};
            const std::size_t pitch = (width + 7) / 8;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const bool black = pbm.at(at + y * pitch + x / 8) >> (7 - x % 8) & 1;
                    page.pixels.push_back(black ? 0xFF000000 : 0xFFFFFFFF);
                }
            }
            at += pitch * height;
            pages.push_back(std::move(page));
        }
        return pages;
    }
};

Picture DrawnPicture(const Jbig2TextPage& page) {
    const std::vector<std::uint8_t> pixels = DrawJbig2TextPage(page);
    Picture picture = {static_cast<int>(page.width), static_cast<int>(page.height), {}};
    for (const std::uint8_t pixel : pixels)
        picture.pixels.push_back(pixel ? 0xFF000000 : 0xFFFFFFFF);
    return picture;
}

TEST_F(Jbig2Text, DecodesThePagesOfTheExampleOfTheStandardAsJbig2decDoes) {
    TESSEL_CORPUS_FILE(file, "valid/serenity-annex-h.jbig2");
    const std::vector<Picture> pages = DecodeWithProgram(file);
    ASSERT_EQ(pages.size(), 3U);
    for (std::uint32_t index = 0; index < pages.size(); ++index)
        EXPECT_TRUE(LookAlike(ToPicture(DecodeJbig2Page(file, index)), pages[index])) << index;
    EXPECT_FALSE(DecodeJbig2Page(file, 3));
}

TEST_F(Jbig2Text, ReadsWrittenTextAsJbig2decDoes) {
    const Jbig2TextPage pages[] = {
        MakeJbig2TextPage(640, 480, 1),
        MakeJbig2TextPage(333, 211, 2),
        // Glyphs that hang over every edge.
        {7,
         5,
         {{3, 2, {1, 1, 1, 1, 0, 1}}, {1, 4, {1, 0, 1, 1}}},
         {{0, -1, -1}, {0, 5, 4}, {1, 6, 2}, {1, 0, 3}, {0, 2, 1}}},
    };
    for (const Jbig2TextPage& page : pages) {
        SCOPED_TRACE(&page - pages);
        const Bytes file = WriteJbig2TextFile(page);
        const Picture expected = DrawnPicture(page);
        EXPECT_TRUE(LookAlike(DecodeWithProgram(file).at(0), expected));
        EXPECT_TRUE(LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), expected));
    }
}

}  // namespace
}  // namespace tessel::test
