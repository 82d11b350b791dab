// Compositing and transfer.

#include <optional>

#include <tessel/dib.h>

#include "pictures.h"

namespace tessel::test {
namespace {

constexpr Colour kInk = 0x9A20C0F0;

// The reference blend, in integers that truncate at each division. Alpha 128 under coverage 128
// gives 256 - 64 = 192, the new colour weighs 128 * 255 / 192 = 170, and a channel going from 0 to
// 255 ends at 170. Over an opaque pixel the weight is the coverage itself.
Colour PlainBlend(Colour under, Colour over, int coverage) {
    // Must come first: with both alphas at 0 the weight would be divided by zero.
    if (coverage == 0)
        return under;
    const int alpha = ByteOf(under, 3) + coverage - ByteOf(under, 3) * coverage / 255;
    const int weight = coverage * 255 / alpha;
    return FromBytes([&](int i) {
        return i == 3 ? alpha
                      : (ByteOf(under, i) * (255 - weight) + ByteOf(over, i) * weight) / 255;
    });
}

// Draws at odd offsets, with a rectangle that sticks out of the page and of the source.
class Drawing : public LibraryTest {
protected:
    static constexpr CCA_Size kPage{560, 7};
    // Starts one row above the page and ends far to its right, so clipping must also shift the
    // place where reading starts in the source.
    static constexpr CCA_Rect kRect{5, -1, 900, 6};
    static constexpr CCA_Point kPoint{3, 1};
    // The part of kRect that gets drawn. The source has 545 - 3 = 542 columns left from kPoint, so
    // the right edge is 5 + 542 = 547; the top rises from -1 to 0, and the bottom stays at 6.
    static constexpr CCA_Rect kDrawn{5, 0, 547, 6};

    static DibPtr Source(CA_DibFormat format) { return Noise(545, 9, format); }

    // The value that a pixel gets, given the page before and the positions on it and in the source.
    using Rule = std::function<std::uint32_t(const CCA_Dib& page, CCA_Point at, CCA_Point from)>;

    // On a page of each format, `draw` must succeed and change the pixels of `box` by the rule, if
    // the format is `least` or deeper, and no others.
    static void Check(const std::function<int(CCA_Dib&)>& draw, const CCA_Rect& box,
                      const Rule& rule, CA_DibFormat least = kBgr) {
        for (const CA_DibFormat format : kFormats) {
            const DibPtr page = Noise(kPage.width, kPage.height, format);
            const DibPtr before(page->Clone());
            EXPECT_EQ(draw(*page), 1);
            EXPECT_TRUE(Shows(page.get(), kPage, format, [&](int x, int y) {
                // Offsets count from the uncut rectangle. Page pixel (5, 0) therefore reads source
                // pixel (3, 2), the row above the page having used up source row 1.
                const CCA_Point from(x - kRect.left + kPoint.x, y - kRect.top + kPoint.y);
                return format >= least && Covers(box, x, y) ? rule(*before, {x, y}, from)
                                                            : ValueAt(*before, x, y);
            }));
        }
    }

    static std::uint32_t Blended(const CCA_Dib& page, CCA_Point at, Colour colour, int coverage) {
        return Stored(PlainBlend(ColourAt(page, at.x, at.y), colour, coverage), page.GetFormat());
    }

    // Pairs a region with the box in which drawing through it may change pixels. The region is
    // borrowed from the fixture, and null means no clipping.
    struct Clip {
        const CCA_Region* region;
        CCA_Rect drawn;

        int CoverageAt(CCA_Point at) const {
            // Without a mask, coverage is full; drawn already describes the box.
            if (!region || !region->GetMaskF())
                return 255;
            const CCA_Rect box = region->GetBBox();
            return static_cast<int>(ValueAt(*region->GetMaskF(), at.x - box.left, at.y - box.top));
        }
    };

    // The mask spans columns 12 to 612 and rows -3 to 5, so its first three rows lie above the
    // page. Cut with kDrawn this leaves {12, 0, 547, 5}, as listed in Clips.
    Drawing() { m_masked.IntersectMaskF(12, -3, Noise(600, 8, kMask8).get()); }

    std::vector<Clip> Clips() const {
        return {{nullptr, kDrawn}, {&m_plain, {9, 2, 44, 5}}, {&m_masked, {12, 0, 547, 5}}};
    }

private:
    Region m_plain{CCA_Rect(9, 2, 44, 5)};
    Region m_masked{kEverywhere};
};

TEST_F(Drawing, CompositeBitmapBlendsEveryPairThroughEveryClip) {
    for (const CA_DibFormat format : kFormats) {
        SCOPED_TRACE(format);
        const DibPtr source = Source(format);
        for (const Clip& clip : Clips()) {
            const auto draw = [&](CCA_Dib& page) {
                return page.CompositeBitmap(kRect, source.get(), kPoint, CA_BlendMode{3},
                                            clip.region);
            };
            // A mask as source is accepted and returns 1 but draws nothing, hence the empty box.
            Check(draw, source->IsMask() ? CCA_Rect() : clip.drawn,
                  [&](const CCA_Dib& page, CCA_Point at, CCA_Point from) {
                      const Colour colour = ColourAt(*source, from.x, from.y);
                      // Coverage scales the source alpha before the blend, and that product is
                      // truncated once on its own.
                      const int alpha = source->HasAlpha() ? ByteOf(colour, 3) : 255;
                      return Blended(page, at, colour, alpha * clip.CoverageAt(at) / 255);
                  });
        }
    }
}

TEST_F(Drawing, CompositeMaskDividesTheCoverageOnlyOnce) {
    const DibPtr mask = Source(kMask8);
    for (const Clip& clip : Clips()) {
        const auto draw = [&](CCA_Dib& page) {
            return page.CompositeMask(kRect, mask.get(), kInk, kPoint, CA_BlendMode_Normal,
                                      clip.region);
        };
        Check(draw, clip.drawn, [&](const CCA_Dib& page, CCA_Point at, CCA_Point from) {
            const int byte = static_cast<int>(ValueAt(*mask, from.x, from.y));
            // The three factors are multiplied before the single division by 255 * 255. Coverage
            // 100, byte 9 and the ink's alpha 154 give 2, while dividing after each product would
            // give 1.
            return Blended(page, at, kInk, clip.CoverageAt(at) * byte * ByteOf(kInk, 3) / 65025);
        });
    }
}

TEST_F(Drawing, CompositeRectBlendsByTheColoursAlpha) {
    for (const Colour colour : {0x00123456U, kInk, 0xFF123456}) {
        // No source limits the right edge here, so the box runs on to the page's edge at 560. The
        // three colours cover alpha 0, a partial alpha and 255.
        Check([&](CCA_Dib& page) { return page.CompositeRect(kRect, colour); }, {5, 0, 560, 6},
              [&](const CCA_Dib& page, CCA_Point at, CCA_Point) {
                  return Blended(page, at, colour, ByteOf(colour, 3));
              });
    }
}

// Every alpha over every alpha, or over every channel value where the page has no alpha.
TEST_F(Drawing, EveryPairOfAlphasIsMergedExactly) {
    // The alpha of the page grows with y and that of the source with x, so the 256 by 256 pixels
    // hold each pair once. The colours vary along with them, which gives a page without alpha a
    // different channel value in each row.
    const auto under = [](int, int y) { return MakeColour(y, 255 - y, 100, y); };
    const auto over = [](int x, int) { return MakeColour(255 - x, 0, 201, x); };
    for (const CA_DibFormat format : {kBgra, kBgrx}) {
        SCOPED_TRACE(format);
        const DibPtr page = Drawn(256, 256, format, under);
        page->CompositeBitmap({0, 0, 256, 256}, Drawn(256, 256, kBgra, over).get(), {});
        EXPECT_TRUE(Shows(page.get(), {256, 256}, format, [&](int x, int y) {
            // The blend starts from what the page really holds, which for kBgrx is the colour with
            // its fourth byte at 0xFF.
            const Colour below = Stored(under(x, y), format);
            return Stored(PlainBlend(below, over(x, y), x), format);
        }));
    }
}

TEST_F(Drawing, TransferBitmapReplacesPixelsOfEveryPair) {
    for (const CA_DibFormat format : kFormats) {
        SCOPED_TRACE(format);
        const DibPtr source = Source(format);
        const auto draw = [&](CCA_Dib& page) {
            // The call cuts the rectangle it is given, so each page needs a fresh copy. The cut is
            // expected even when the source is a mask and no pixel changes.
            CCA_Rect rect = kRect;
            return page.TransferBitmap(rect, source.get(), kPoint) && rect == kDrawn;
        };
        Check(draw, source->IsMask() ? CCA_Rect() : kDrawn,
              [&](const CCA_Dib& page, CCA_Point, CCA_Point from) {
                  return Stored(ColourAt(*source, from.x, from.y), page.GetFormat());
              });
    }
}

TEST_F(Drawing, TransferMaskStoresTheColourWhereverTheMaskIsNotZero) {
    const DibPtr mask = Source(kMask8);
    const auto draw = [&](CCA_Dib& page) {
        CCA_Rect rect = kRect;
        // Gives an indexed page one exact match for the ink, so that the rule can expect index 77
        // there. Deep pages ignore the entry, and in a two colour page 77 is out of range.
        page.SetPaletteEntry(77, Opaque(kInk));
        return page.TransferMask(rect, mask.get(), kInk, kPoint) && rect == kDrawn;
    };
    const auto rule = [&](const CCA_Dib& page, CCA_Point at, CCA_Point from) {
        if (ValueAt(*mask, from.x, from.y) == 0)
            return ValueAt(page, at.x, at.y);
        return page.GetFormat() == kPalette8 ? 77 : Stored(kInk, page.GetFormat());
    };
    // Pages of 8 bit indices are written as well, unlike in the other tests, which start at kBgr.
    Check(draw, kDrawn, rule, kPalette8);
}

// The last field is the rectangle after a transfer, or nothing if it must stay as it was. It is
// cut to the page before the source runs out: {-20, 0, 100, 9} ends as {0, 0, 50, 9} although the
// 20 source columns lie wholly off the page. A rectangle that only touches the page's edge is cut
// to zero width, while one that misses it, is reversed, or starts reading outside the source is
// left alone.
TEST_F(Drawing, TheClipDecidesTheResultAndHowFarTheRectangleIsCut) {
    const struct {
        CCA_Rect rect;
        CCA_Point point;
        int result;
        std::optional<CCA_Rect> cut;
    } cases[] = {
        {{-3, -3, 100, 100}, {0, 0}, 1, CCA_Rect(0, 0, 17, 17)},
        {{45, 2, INT_MAX, INT_MAX}, {1, 19}, 1, CCA_Rect(45, 2, 50, 3)},
        {{-20, 0, 100, 9}, {0, 0}, 0, CCA_Rect(0, 0, 50, 9)},
        {kEverywhere, {19, 19}, 0, CCA_Rect(0, 0, 50, 40)},
        {{50, 0, 60, 9}, {0, 0}, 0, CCA_Rect(50, 0, 50, 9)},
        {{51, 0, 60, 9}, {0, 0}, 0, {}},
        {{9, 9, 0, 0}, {0, 0}, 0, {}},
        {{0, 0, 99, 99}, {20, 0}, 0, {}},
        {{0, -5, 99, 99}, {0, -1}, 0, {}},
    };
    const DibPtr page = MakeDib(50, 40, kBgra);
    const DibPtr source = MakeDib(20, 20, kPalette8);
    for (const auto& [rect, point, result, cut] : cases) {
        SCOPED_TRACE(testing::PrintToString(rect));
        // The compositing calls take the same rectangles and must agree with the transfers on
        // whether anything is drawn.
        EXPECT_EQ(page->CompositeBitmap(rect, source.get(), point), result);
        EXPECT_EQ(page->CompositeMask(rect, source.get(), kInk, point), result);
        CCA_Rect forBitmap = rect;
        CCA_Rect forMask = rect;
        EXPECT_EQ(page->TransferBitmap(forBitmap, source.get(), point), result);
        EXPECT_EQ(page->TransferMask(forMask, source.get(), kInk, point), result);
        EXPECT_THAT((std::array{forBitmap, forMask}), testing::Each(cut.value_or(rect)));
    }
    EXPECT_EQ(page->CompositeRect(kEverywhere, kInk), 1);
    EXPECT_EQ(page->CompositeRect({50, 0, 60, 9}, kInk), 0);
}

TEST_F(Drawing, RefusesNullSourcesAndMasksThatAreNotBytes) {
    const DibPtr page = MakeDib(9, 9, kBgra);
    CCA_Rect rect(0, 0, 9, 9);
    EXPECT_FALSE(page->CompositeBitmap(rect, nullptr, {}) ||
                 page->TransferBitmap(rect, nullptr, {}));
    // Stands for no mask at all, a mask of single bits, and a picture that is no mask.
    for (const DibPtr& mask : {DibPtr(), Source(kMask1), Source(kBgra)}) {
        EXPECT_FALSE(page->CompositeMask(rect, mask.get(), kInk, {}));
        EXPECT_FALSE(page->TransferMask(rect, mask.get(), kInk, {}));
    }
}

TEST_F(Drawing, ARegionClipsByItsVirtualBoxButNeverBeyondItsMask) {
    struct Claiming : Region {
        using Region::Region;
        // Claims a box that starts at column 1 and is far larger than the mask of two pixels. The
        // drawing code must ask this override for the box.
        CCA_Rect GetBBox() const override { return {1, 0, 99, 99}; }
    } region(kEverywhere);
    region.IntersectMaskF(0, 0, Picture(2, kMask8, {255, 255}).get());
    const DibPtr page = MakeDib(4, 2, kBgra);
    const DibPtr black = MakeDib(4, 2, kBgr);
    EXPECT_EQ(page->CompositeBitmap({0, 0, 4, 2}, black.get(), {}, CA_BlendMode_Normal, &region),
              1);
    // The rectangle ends at column 1, where the claimed box begins, so nothing is left to draw.
    EXPECT_EQ(page->CompositeBitmap({0, 0, 1, 2}, black.get(), {}, CA_BlendMode_Normal, &region),
              0);
    // The mask is laid from the corner of the claimed box, so columns 1 and 2 of the first row
    // turn black. Column 3 and the second row lie in the box but beyond the mask.
    EXPECT_EQ(ValuesOf(*page), (Values{0, kBlack, kBlack, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace tessel::test
