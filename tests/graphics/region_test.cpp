/*
 * Checks clip regions, which are either a plain rectangle or a box with an 8-bit coverage mask
 * whose first pixel lies at the box's top left corner. CoverageAt reads both kinds as a number
 * from 0 to 255 for any position, so that a result can be compared with arithmetic on its
 * operands. Is looks at the representation instead: the type, the box, and whether a mask is held.
 * Masked makes the mask regions by intersecting an unlimited rectangle with a bitmap.
 */
#include <random>

#include <tessel/region.h>

#include "pictures.h"

namespace tessel::test {
namespace {

using testing::ElementsAre;

class Regions : public LibraryTest {};

Region Masked(int x, int y, const DibPtr& mask) {
    Region region(kEverywhere);
    // Callers often pass a temporary bitmap, so the region must not depend on it after this call.
    region.IntersectMaskF(x, y, mask.get());
    return region;
}

testing::AssertionResult Is(const CCA_Region& region, CA_ClipType type, const CCA_Rect& box) {
    // A mask region whose box is empty is expected to hold no mask at all.
    const bool hasMask = type == CA_ClipType_Mask && !box.IsEmpty();
    if (region.GetType() == type && region.GetBBox() == box && region.IsEmpty() == box.IsEmpty() &&
        (region.GetMaskF() != nullptr) == hasMask)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "type " << region.GetType() << " over " << testing::PrintToString(region.GetBBox());
}

std::uint32_t CoverageAt(const CCA_Region& region, int x, int y) {
    const CCA_Rect box = region.GetBBox();
    if (!Covers(box, x, y))
        return 0;
    return region.GetMaskF() ? ValueAt(*region.GetMaskF(), x - box.left, y - box.top) : 255;
}

TEST_F(Regions, OnlyAPlainRectangleIncludesItsFarEdges) {
    const Region plain(CCA_Rect(10, 10, 20, 20));
    EXPECT_TRUE(plain.IsVisible(10, 10) && plain.IsVisible(20, 20));
    EXPECT_FALSE(plain.IsVisible(21, 20) || plain.IsVisible(10, 9));
    // The box is (5, 7, 7, 9). A coverage of 1 is enough to be visible, 0 is not, and column 7 and
    // row 9 lie outside.
    const Region masked = Masked(5, 7, Picture(2, kMask8, {0, 1, 255, 255}));
    EXPECT_TRUE(masked.IsVisible(6, 7) && masked.IsVisible(5, 8));
    EXPECT_FALSE(masked.IsVisible(5, 7) || masked.IsVisible(7, 8) || masked.IsVisible(6, 9));
}

TEST_F(Regions, IntersectionMultipliesCoverageAndUnionOrsIt) {
    std::mt19937 random;
    const auto upTo = [&](int limit) { return static_cast<int>(random() % limit); };
    const auto anyRegion = [&] {
        // Corners and sizes go in steps of 3 across and 2 down, so that edges often coincide or
        // just touch.
        const CCA_Point at(upTo(4) * 3 - 4, upTo(3) * 2 - 2);
        const DibPtr mask = Noise(3 + upTo(4) * 3, 2 + upTo(3) * 2, kMask8);
        return upTo(2) ? Masked(at.x, at.y, mask) : Region(PlacedAt(at.x, at.y, *mask));
    };
    for (int round = 0; round < 300; ++round) {
        Region region = anyRegion();
        for (int step = 0; step < 4; ++step) {
            const Region before = region;
            const Region other = anyRegion();
            const bool unite = upTo(2);
            unite ? region.UnionRegion(&other) : region.IntersectRegion(&other);
            // Regions lie within -4 to 17 across and -2 to 8 down, far edges excluded, so the
            // loops also cover a margin of one pixel around them.
            for (int y = -3; y < 9; ++y) {
                for (int x = -5; x < 18; ++x) {
                    const std::uint32_t a = CoverageAt(before, x, y);
                    const std::uint32_t b = CoverageAt(other, x, y);
                    // Full coverage, 255, leaves the other side unchanged in an intersection and
                    // wins in a union. The division rounds down: 128 and 1 give 0.
                    ASSERT_EQ(CoverageAt(region, x, y), unite ? a | b : a * b / 255);
                }
            }
        }
    }
}

TEST_F(Regions, AUnionIsAPlainRectangleOnlyWhenOneSideCoversTheOther) {
    Region region(CCA_Rect{});
    region.UnionRect({10, 10, 20, 20});
    region.UnionRect({12, 12, 14, 14});
    region.UnionMaskF(11, 11, Noise(2, 2, kMask8).get());
    EXPECT_TRUE(Is(region, CA_ClipType_Rect, {10, 10, 20, 20}));
    // The two rectangles fill the new box completely, but neither contains the other, so the
    // result is still a mask.
    region.UnionRect({15, 10, 30, 20});
    EXPECT_TRUE(Is(region, CA_ClipType_Mask, {10, 10, 30, 20}));
    region.UnionRect({0, 0, 50, 50});
    EXPECT_TRUE(Is(region, CA_ClipType_Rect, {0, 0, 50, 50}));
}

TEST_F(Regions, AnEmptyOrInvertedRectangleWidensTheBoxAndCoversNothing) {
    // The box takes the smaller left and top and the larger right and bottom, without asking
    // whether the rectangle is valid: for the second one min(0, 90) = 0 and max(1, 3) = 3 across,
    // and max(1, -90) = 1 down.
    for (const CCA_Rect& rect : {CCA_Rect(3, 0, 3, 1), {90, 0, 3, -90}}) {
        Region region(CCA_Rect(0, 0, 1, 1));
        region.UnionRect(rect);
        ASSERT_TRUE(Is(region, CA_ClipType_Mask, {0, 0, 3, 1}));
        EXPECT_THAT(ValuesOf(*region.GetMaskF()), ElementsAre(255, 0, 0));
    }
}

TEST_F(Regions, MissingLeavesTheNullRectangleAndTouchingAnEmptyBox) {
    const DibPtr mask = Noise(4, 4, kMask8);
    for (const Region& start : {Region(CCA_Rect(0, 0, 4, 4)), Masked(0, 0, mask)}) {
        const auto after = [&](const Region& other) {
            Region region = start;
            region.IntersectRegion(&other);
            return region;
        };
        // Column 4 lies between the two, so they miss each other. At x = 4 below they share an
        // edge, and the empty box (4, 0, 4, 4) remains with the type of the start.
        EXPECT_TRUE(Is(after(CCA_Rect(5, 0, 9, 4)), CA_ClipType_Rect, {}));
        EXPECT_TRUE(Is(after(Masked(5, 0, mask)), CA_ClipType_Rect, {}));
        EXPECT_TRUE(Is(after(CCA_Rect(4, 0, 9, 4)), start.GetType(), {4, 0, 4, 4}));

        const Region emptied = after(Masked(4, 0, mask));
        EXPECT_TRUE(Is(emptied, CA_ClipType_Mask, {4, 0, 4, 4}));
        EXPECT_FALSE(emptied.IsVisible(4, 0));
        // The boxes touch here as well, but the mask region has no mask left, and the result is
        // the null rectangle.
        EXPECT_TRUE(Is(after(emptied), CA_ClipType_Rect, {})) << "nothing is left of nothing";
    }
}

TEST_F(Regions, CopiesOwnTheirMasksAndARegionCanMeetItself) {
    Region region = Masked(1, 1, Picture(2, kMask8, {128, 1}));
    const Region constructed = region;
    Region assigned = Masked(0, 0, Noise(3, 3, kMask8));
    assigned = region;
    // The region is read while it is being replaced. The union leaves 128 and 1 as they are, then
    // the intersection gives 128 * 128 / 255 = 64 and 1 * 1 / 255 = 0.
    region.UnionRegion(&region);
    region.IntersectRegion(&region);
    EXPECT_THAT(ValuesOf(*region.GetMaskF()), ElementsAre(64, 0));
    for (const Region& copy : {constructed, assigned}) {
        ASSERT_TRUE(Is(copy, CA_ClipType_Mask, {1, 1, 3, 2}));
        EXPECT_THAT(ValuesOf(*copy.GetMaskF()), ElementsAre(128, 1));
    }
}

TEST_F(Regions, UnusableArgumentsChangeNothing) {
    Region region(CCA_Rect(0, 0, 4, 4));
    for (const DibPtr& mask :
         {DibPtr(), std::make_unique<CCA_Dib>(), Noise(9, 9, kMask1), Noise(9, 9, kBgr)}) {
        region.IntersectMaskF(1, 1, mask.get());
        region.UnionMaskF(1, 1, mask.get());
    }
    region.IntersectRegion(nullptr);
    region.UnionRegion(nullptr);
    // A box from INT_MIN to 4 is wider than an int can tell. The mask after it starts at INT_MAX,
    // where no column is left.
    region.UnionRect({INT_MIN, 0, INT_MIN + 1, 1});
    region.UnionMaskF(INT_MAX, INT_MAX, Noise(9, 9, kMask8).get());
    EXPECT_TRUE(Is(region, CA_ClipType_Rect, {0, 0, 4, 4}));
}

TEST_F(Regions, AMaskIsCutWhereCoordinatesEnd) {
    // Of three columns two fit before INT_MAX, and of the second mask one. The union is two rows
    // of two, where the place that neither mask reaches holds 0.
    Region region = Masked(INT_MAX - 2, INT_MIN, Picture(3, kMask8, {1, 2, 3}));
    region.UnionMaskF(INT_MAX - 1, INT_MIN + 1, Picture(3, kMask8, {4, 5, 6}).get());
    ASSERT_TRUE(Is(region, CA_ClipType_Mask, {INT_MAX - 2, INT_MIN, INT_MAX, INT_MIN + 2}));
    EXPECT_THAT(ValuesOf(*region.GetMaskF()), ElementsAre(1, 2, 0, 4));
}

}  // namespace
}  // namespace tessel::test
