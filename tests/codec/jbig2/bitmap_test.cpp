#include "codec/jbig2/bitmap.h"

#include <algorithm>
#include <random>

#include "codec/jbig2/fixtures.h"

namespace tessel::test {
namespace {

class Jbig2BitmapTest : public LibraryTest {};

Jbig2Bitmap MakeNoise(std::uint32_t width, std::uint32_t height, unsigned int seed) {
    Jbig2Bitmap bitmap = *Jbig2Bitmap::Make(width, height);
    std::minstd_rand random(seed);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.Row(y);
        for (std::uint32_t x = 0; x < width; ++x)
            row[x / 8] |= static_cast<std::uint8_t>((random() & 1) << (7 - x % 8));
    }
    return bitmap;
}

// T.88's table of the operators, for a pixel below and one above.
int Formula(int below, int above, Jbig2Combination how) {
    constexpr int kResults[5][2][2] = {
        {{0, 1}, {1, 1}}, {{0, 0}, {0, 1}}, {{0, 1}, {1, 0}}, {{1, 0}, {0, 1}}, {{0, 1}, {0, 1}}};
    return kResults[static_cast<int>(how)][below][above];
}

// Whether the bits after the last pixel of each stored row are clear, as the page's rows must be.
bool PaddingIsClear(const Jbig2Bitmap& bitmap) {
    for (std::uint32_t y = 0; y < bitmap.StoredRows(); ++y) {
        const std::uint8_t* row = bitmap.StoredRow(y);
        for (std::size_t bit = bitmap.Width(); bit < 8 * bitmap.Pitch(); ++bit) {
            if (row[bit / 8] >> (7 - bit % 8) & 1)
                return false;
        }
    }
    return true;
}

TEST_F(Jbig2BitmapTest, CombinesEachOperatorPixelByPixelWhereverTheSourceLands) {
    constexpr Jbig2Combination kAll[] = {Jbig2Combination::Or, Jbig2Combination::And,
                                         Jbig2Combination::Xor, Jbig2Combination::Xnor,
                                         Jbig2Combination::Replace};
    struct Case {
        std::int64_t x, y;
        Jbig2Rect part;
    };
    // Aligned and not, hanging over each edge, and a part of the source.
    // Narrow parts, and one too wide to be drawn a row at a time.
    const Case cases[] = {
        {0, 0, {0, 0, 77, 11}},    {8, 3, {0, 0, 77, 11}},   {5, 2, {0, 0, 77, 11}},
        {-13, -4, {0, 0, 77, 11}}, {30, 20, {0, 0, 77, 11}}, {3, 1, {9, 2, 17, 5}},
        {-3, 7, {30, 4, 7, 7}},    {10, 12, {60, 3, 17, 8}}, {83, 5, {9, 2, 17, 5}}};
    // Sources stored whole, and stored down to their fifth row with the rest white or black.
    Jbig2Bitmap sources[] = {MakeNoise(77, 11, 1), MakeNoise(77, 11, 1), MakeNoise(77, 11, 1)};
    for (int fill = 0; fill < 2; ++fill) {
        Jbig2Bitmap& source = sources[1 + fill];
        source = *Jbig2Bitmap::Make(77, 11, fill);
        const Jbig2Bitmap& noise = sources[0];
        ASSERT_TRUE(source.StoreRows(5));
        for (std::uint32_t y = 0; y < 5; ++y)
            std::copy_n(noise.StoredRow(y), noise.Pitch(), source.Row(y));
    }
    for (const Jbig2Bitmap& source : sources) {
        for (const Case& c : cases) {
            for (const Jbig2Combination how : kAll) {
                SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " op " << int(how)
                                                << " source " << &source - sources);
                const Jbig2Bitmap before = MakeNoise(95, 25, 2);
                Jbig2Bitmap after = MakeNoise(95, 25, 2);
                ASSERT_TRUE(after.Combine(source, c.part, c.x, c.y, how));
                EXPECT_TRUE(PaddingIsClear(after));
                for (int y = 0; y < 25; ++y) {
                    for (int x = 0; x < 95; ++x) {
                        const std::int64_t sx = x - c.x;
                        const std::int64_t sy = y - c.y;
                        const bool covered =
                            sx >= 0 && sy >= 0 && sx < c.part.width && sy < c.part.height;
                        const int expected =
                            covered ? Formula(before.Pixel(x, y),
                                              source.Pixel(c.part.x + sx, c.part.y + sy), how)
                                    : before.Pixel(x, y);
                        ASSERT_EQ(after.Pixel(x, y), expected) << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST_F(Jbig2BitmapTest, StoresOnlyTheRowsThatAreWritten) {
    // A region that is white from its fourth row on stores three rows on a page of ones.
    Jbig2Bitmap page = *Jbig2Bitmap::Make(100, 1000, 1);
    Jbig2Bitmap region = *Jbig2Bitmap::Make(20, 900);
    region.Row(2)[0] = 0xA0;
    ASSERT_EQ(region.StoredRows(), 3U);

    ASSERT_TRUE(page.Combine(region, 10, 50, Jbig2Combination::Or));
    EXPECT_EQ(page.StoredRows(), 0U);
    EXPECT_EQ(page.Pixel(10, 52), 1);

    // AND clears the page under the whole region, so it stores every row that the region covers.
    ASSERT_TRUE(page.Combine(region, 10, 50, Jbig2Combination::And));
    EXPECT_EQ(page.StoredRows(), 950U);
    EXPECT_EQ(page.Pixel(10, 52), 1);
    EXPECT_EQ(page.Pixel(11, 52), 0);
    EXPECT_EQ(page.Pixel(29, 949), 0);
    EXPECT_EQ(page.Pixel(30, 949), 1);
    EXPECT_EQ(page.Pixel(10, 950), 1);
    EXPECT_TRUE(PaddingIsClear(page));

    const std::optional<Jbig2Bitmap> copy = page.Copy(90, 40, 20, 20);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Pixel(9, 0), 1);
    EXPECT_EQ(copy->Pixel(10, 0), 0);  // Beyond the page.
}

TEST_F(Jbig2BitmapTest, RefusesBitmapsBeyondTheLimit) {
    EXPECT_FALSE(Jbig2Bitmap::Make(1 << 17, (1 << 16) + 1));
    EXPECT_TRUE(Jbig2Bitmap::Make(1 << 17, 1 << 16));
    EXPECT_TRUE(Jbig2Bitmap::Make(0, 0xFFFFFFFF)->IsEmpty());
    EXPECT_LT(memory.LargestRequestSize(), 1U << 10);
}

}  // namespace
}  // namespace tessel::test
