/*
 * Tests points, sizes and rectangles in their integer and floating point forms. The typed suite
 * holds both rectangle types to the rules they share, and the plain tests cover where they part:
 * what counts as empty, the float tolerance, rounding to pixels, and integer arithmetic at the
 * limits of int.
 */
#include <optional>
#include <utility>

#include <tessel/geometry.h>

#include "pictures.h"

namespace tessel::test {
namespace {

template <class Rect>
class EitherRect : public testing::Test {};

using RectTypes = testing::Types<CCA_Rect, CCA_GRect>;
TYPED_TEST_SUITE(EitherRect, RectTypes, );

TYPED_TEST(EitherRect, MovesEachEdgeByItsOwnAmount) {
    using Rect = TypeParam;
    // Both pairs of edges are reversed, so the width is 10 - 40 = -30 until NormalizeRect swaps
    // them.
    Rect rect(40, 30, 10, 20);
    EXPECT_EQ(rect.Width(), -30);
    rect.NormalizeRect();
    EXPECT_EQ(rect, Rect(10, 20, 40, 30));
    rect.OffsetRect(1, -2);
    EXPECT_EQ(rect, Rect(11, 18, 41, 28));
    // The argument carries four separate amounts, not a position: left and top move outwards by 1
    // and 2, right and bottom by 3 and 4.
    rect.InflateRect(Rect(1, 2, 3, 4));
    EXPECT_EQ(rect, Rect(10, 16, 44, 32));
    rect.DeflateRect(Rect(4, 3, 2, 1));
    EXPECT_EQ(rect, Rect(14, 19, 42, 31));
    EXPECT_EQ(rect.Height(), 12);
    rect.SetRectEmpty();
    EXPECT_EQ(rect, Rect(0, 0, 0, 0));
}

TYPED_TEST(EitherRect, ContainsItsOwnEdges) {
    // Right and bottom edges count as inside, so a width of 10 admits x from 0 to 10.
    const TypeParam rect(0, 0, 10, 5);
    EXPECT_TRUE(rect.PtInRect(0, 0) && rect.PtInRect(10, 5) && rect.RectInRect(rect));
    EXPECT_FALSE(rect.PtInRect(-1, 0) || rect.PtInRect(0, -1) || rect.PtInRect(11, 5) ||
                 rect.PtInRect(10, 6) || rect.RectInRect({1, 1, 11, 4}));
}

// Sharing just an edge succeeds and leaves a rectangle of zero width, but an empty operand fails
// even inside the square. On failure the rectangle keeps its value.
TYPED_TEST(EitherRect, IntersectsWhatItTouchesAndOtherwiseStays) {
    using Rect = TypeParam;
    const Rect square(0, 0, 10, 10);
    const std::pair<Rect, std::optional<Rect>> cases[] = {
        {{5, -5, 20, 7}, Rect(5, 0, 10, 7)}, {{10, 0, 20, 10}, Rect(10, 0, 10, 10)},
        {{11, 0, 20, 10}, std::nullopt},     {{0, -9, 10, -1}, std::nullopt},
        {{5, 5, 5, 5}, std::nullopt},
    };
    for (const auto& [other, expected] : cases) {
        Rect rect = square;
        EXPECT_EQ(rect.IntersectRect(other), expected.has_value());
        EXPECT_EQ(rect, expected.value_or(square));
    }
}

// The empty rectangle still adds its corner at the origin, which stretches {5, -6, 7, -2} to {0,
// -6, 7, 0}. SubtractRect reports success and changes nothing.
TYPED_TEST(EitherRect, UnitesEvenWithAnEmptyOneAndNeverSubtracts) {
    TypeParam rect;
    EXPECT_EQ(rect.UnionRect({5, -6, 7, -2}, {}), 1);
    EXPECT_EQ(rect.SubtractRect({0, 0, 9, 9}, {0, 0, 9, 4}), 1);
    EXPECT_EQ(rect, TypeParam(0, -6, 7, 0));
}

TEST(Geometry, PointsAndSizesKeepTheirAxesApart) {
    const auto coordinates = [](auto point) {
        return std::pair(point.GetPointX(), point.GetPointY());
    };
    const auto extents = [](auto size) { return std::pair(size.GetWidth(), size.GetHeight()); };
    EXPECT_EQ(coordinates(CCA_Point(1, 2)), std::pair(1, 2));
    EXPECT_EQ(coordinates(CCA_GPoint(1, 2)), std::pair(1.0F, 2.0F));
    EXPECT_EQ(extents(CCA_Size(1, 2)), std::pair(1, 2));
    EXPECT_EQ(extents(CCA_GSize(1, 2)), std::pair(1.0F, 2.0F));
    EXPECT_TRUE(CCA_Point(1, 0) != CCA_Point() && CCA_Point(0, 1) != CCA_Point());
    EXPECT_FALSE(CCA_Point(1, 2) != CCA_Point(1, 2));
    EXPECT_TRUE(CCA_Rect(0, 0, 10, 5).PtInRect(CCA_Point(10, 5)));
}

// A rectangle of zero width is empty in integers and fails to intersect, while the float type
// accepts it as a line.
TEST(Geometry, ALineIsEmptyInPixelsButNotOnAPage) {
    EXPECT_TRUE(CCA_Rect(5, 0, 5, 5).IsEmpty());
    EXPECT_FALSE(CCA_Rect().IntersectRect({5, 0, 5, 5}, {0, 0, 9, 9}));
    EXPECT_FALSE(CCA_GRect(5, 0, 5, 5).IsRectEmpty());
    EXPECT_TRUE(CCA_GRect().IntersectRect({5, 0, 5, 5}, {0, 0, 9, 9}));
    EXPECT_TRUE(CCA_Rect().IsNull());
    EXPECT_FALSE(CCA_Rect(0, 0, 0, 1).IsNull());
}

TEST(Geometry, TheToleranceIsInclusiveAndEqualRectHasNone) {
    EXPECT_TRUE(CCA_GRect(0, 0, 0.0001F, -0.0001F).IsRectEmpty());
    EXPECT_TRUE(CCA_GRect(0, 0, 0.0001F, -0.0001F).IsRectNull());
    // Empty but not null: being null also needs the edges to lie at zero.
    EXPECT_FALSE(CCA_GRect(1, 1, 1, 1).IsRectNull());
    EXPECT_TRUE(CCA_GSize(1, 1) == CCA_GSize(1.00005F, 1));
    EXPECT_TRUE(CCA_GSize(1, 1) != CCA_GSize(1, 1.0002F));
    EXPECT_FALSE(CCA_GRect(0, 0, 1, 1).EqualRect({0, 0, 1, 1.00001F}));
}

// After normalising, the edges are 0.5, 1.2, 3.7 and 4. GetIntRect rounds to nearest with halves
// away from zero, GetInnerRect rounds inwards to {1, 2, 3, 4}, and GetOutterRect outwards to {0,
// 1, 4, 4}.
TEST(Geometry, RoundingNormalisesFirst) {
    const CCA_GRect rect(3.7F, 1.2F, 0.5F, 4);
    EXPECT_EQ(rect.GetIntRect(), CCA_Rect(1, 1, 4, 4));
    EXPECT_EQ(rect.GetInnerRect(), CCA_Rect(1, 2, 3, 4));
    EXPECT_EQ(rect.GetOutterRect(), CCA_Rect(0, 1, 4, 4));
    EXPECT_EQ(CCA_GRect(-2.5F, -0.49F, 2.5F, 0.49F).GetIntRect(), CCA_Rect(-3, 0, 3, 0));
}

TEST(Geometry, ExtremeValuesSaturate) {
    // Infinity and 1e30 stop at the limits of int, and NaN becomes 0.
    const CCA_GRect wild(-kInfinity, kNaN, 1e30F, kNaN);
    for (const CCA_Rect& rect : {wild.GetIntRect(), wild.GetInnerRect(), wild.GetOutterRect()})
        EXPECT_EQ(rect, CCA_Rect(INT_MIN, 0, INT_MAX, 0));

    CCA_Rect rect = kEverywhere;
    EXPECT_EQ(rect.Width(), INT_MAX);
    rect.InflateRect(5, 5);
    EXPECT_EQ(rect, kEverywhere);
    // Edges saturate one by one: left and bottom move, while top and right are already at their
    // limits and stay.
    rect.OffsetRect(1, -1);
    EXPECT_EQ(rect, CCA_Rect(INT_MIN + 1, INT_MIN, INT_MAX, INT_MAX - 1));
    EXPECT_TRUE(rect.IntersectRect({1, 2, 3, 4}));
    EXPECT_EQ(rect, CCA_Rect(1, 2, 3, 4));
}

}  // namespace
}  // namespace tessel::test
