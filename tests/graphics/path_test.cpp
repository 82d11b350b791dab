/*
 * Checks how CCA_Path lays out figures as flat point records, and what it derives from them:
 * bounding boxes, mapped points and rectangle tests. PointsOf and PathOf turn a path into a table
 * of (x, y, flags) rows and back, so that a test can write records as literals, even a curve that
 * is cut short. A record is one to four rows long and has its kind in the flags of its first row.
 * Polyline and ArcBox build the small paths that the shape and arc tests vary.
 */
#include <cmath>
#include <tuple>

#include <tessel/path.h>

#include "pictures.h"

namespace tessel::test {
namespace {

using Points = std::vector<std::tuple<float, float, int>>;

class Path : public LibraryTest {};

Points PointsOf(const CCA_Path& path) {
    Points points(path.GetPointCount());
    // The bindings refer to the vector's own tuples, so GetPoint writes straight into the result.
    for (int i = 0; auto& [x, y, flags] : points)
        path.GetPoint(i++, x, y, flags);
    return points;
}

CCA_Path PathOf(const Points& points) {
    CCA_Path path;
    path.SetPointCount(static_cast<int>(points.size()));
    for (int i = 0; const auto& [x, y, flags] : points)
        path.SetPoint(i++, {x, y}, flags);
    return path;
}

CCA_Path Polyline(const std::vector<CCA_GPoint>& corners) {
    CCA_Path path;
    for (const CCA_GPoint& corner : corners)
        path.LineTo(corner.x, corner.y);
    // The first corner was added as a line like the others; this makes it the start of the figure.
    // It needs at least one corner.
    path.GetPoint(0).flags = CA_PathFlag_Move;
    return path;
}

// From (1, 0) to (0, 1).
CCA_GRect ArcBox(float radius, float large, float sweep) {
    CCA_Path path;
    path.MoveTo(1, 0);
    path.ArcTo(radius, radius, 0, large, sweep, 0, 1);
    return path.GetBoundingBox();
}

TEST_F(Path, StoresEachKindOfRecord) {
    CCA_Path path;
    path.CloseFigure();
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_EQ(path.GetPoints(), nullptr);
    path.StartFigure(1, 2);
    path.LineTo(3, 4);
    path.MoveTo(5, 6);
    path.QuadraticBezierTo(1, 2, 3, 4);
    path.ArcTo(1, 2, 30, 1, 0, 6, 7);
    path.CubicBezierTo(1, 2, 3, 4, 5, 6);
    path.CloseFigure();
    // A quadratic curve takes two rows, an arc four and a cubic curve three. The arc's rows are
    // its radii, (angle, large), (sweep, 0) and its end. StartFigure sets bit 1 beside the move
    // flag, and CloseFigure sets bit 2 on the last point.
    const Points expected = {{1, 2, 0x101}, {3, 4, 0x200},  {5, 6, 0x100}, {1, 2, 0x400},
                             {3, 4, 0},     {1, 2, 0x1000}, {30, 1, 0},    {0, 0, 0},
                             {6, 7, 0},     {1, 2, 0x800},  {3, 4, 0},     {5, 6, 2}};
    const CCA_Path copy = path;
    // Shrinking to nothing and growing again must give zeroed points instead of the old ones, and
    // must not reach the copy.
    path.SetPointCount(0);
    path.SetPointCount(2);
    EXPECT_EQ(PointsOf(copy), expected);
    EXPECT_EQ(PointsOf(path), Points(2));
    path.Copy(copy);
    EXPECT_EQ(PointsOf(path), expected);

    CCA_GPoint point;
    int flags = 0;
    copy.GetPoint(1, point, flags);
    EXPECT_EQ(std::tuple(point.x, point.y, flags), expected[1]);
    EXPECT_EQ(&copy.GetPoint(1), copy.GetPoints() + 1);
}

TEST_F(Path, AppendsRectanglesAndPolygonsClosed) {
    CCA_Path path;
    CCA_ObjArrayTemplate<CCA_GPoint> corners;
    path.AppendRect({1, 2, 3, 4});
    path.MoveTo(0, 0);
    // Without corners nothing is added, and the pending move to (0, 0) is not closed either.
    path.AppendPolygon(corners);
    corners.Add({5, 6});
    path.AppendPolygon(corners);
    corners.Add({7, 8});
    path.AppendPolygon(corners);
    const Points expected = {{1, 2, 0x100}, {3, 2, 0x200}, {3, 4, 0x200}, {1, 4, 0x202},
                             {0, 0, 0x100}, {5, 6, 0x102}, {5, 6, 0x100}, {7, 8, 0x202}};
    EXPECT_EQ(PointsOf(path), expected);
}

TEST_F(Path, AnEllipseIsFourOpenQuarterArcs) {
    CCA_Path expected;
    expected.MoveTo(0, 10);
    for (const CCA_GPoint end : {CCA_GPoint(5, 0), {10, 10}, {5, 20}, {0, 10}})
        expected.ArcTo(5, 10, 0, 0, 1, end.x, end.y);
    CCA_Path path;
    path.AppendEllipse({0, 0, 10, 20});
    EXPECT_EQ(PointsOf(path), PointsOf(expected));
    EXPECT_EQ(path.GetBoundingBox(), CCA_GRect(0, 0, 10, 20));
}

TEST_F(Path, TransformMapsPositionsAndRadiiEvenInARecordCutShort) {
    const CCA_Matrix matrix(2, 0, 0, 2, 10, 20);
    // The row (7, 7, 0) belongs to no record and stays as it is. Of the arc, the radii are scaled
    // but not shifted, (3, 4) to (6, 8), the angle and the two switches stay, and the end is
    // mapped in full, (5, 5) to (20, 30).
    Points before = {{1, 1, 0x101},  {1, 2, 0x202}, {7, 7, 0}, {1, 1, 0x400},
                     {2, 2, 0},      {1, 1, 0x800}, {2, 2, 0}, {3, 3, 0},
                     {3, 4, 0x1000}, {30, 1, 0},    {1, 0, 0}, {5, 5, 2}};
    Points after = {{12, 22, 0x101}, {12, 24, 0x202}, {7, 7, 0},   {12, 22, 0x400},
                    {14, 24, 0},     {12, 22, 0x800}, {14, 24, 0}, {16, 26, 0},
                    {6, 8, 0x1000},  {30, 1, 0},      {1, 0, 0},   {20, 30, 2}};
    for (; !before.empty(); before.pop_back(), after.pop_back()) {
        CCA_Path path = PathOf(before);
        path.Transform(nullptr);
        path.Transform(&matrix);
        EXPECT_EQ(PointsOf(path), after);
    }
}

TEST_F(Path, AppendingMapsOnlyTheNewPoints) {
    const CCA_Matrix matrix(1, 0, 0, 1, 10, 20);
    CCA_Path path = Polyline({{1, 2}});
    path.ApendPath(nullptr, &matrix);
    path.ApendPath(&path, nullptr);
    // The path is its own source while it grows, so the number of points to append has to be fixed
    // before the first is added.
    path.ApendPath(&path, &matrix);
    EXPECT_EQ(PointsOf(path),
              (Points{{1, 2, 0x100}, {1, 2, 0x100}, {11, 22, 0x100}, {11, 22, 0x100}}));
}

TEST_F(Path, WithoutMemoryNoHalfRecordIsAdded) {
    CCA_Path path = Polyline({{1, 2}, {3, 4}});
    // Keeps the room of the second corner, which LineTo can fill below without new memory. The arc
    // and the rectangle need four points each, and must add none rather than the one that fits.
    path.SetPointCount(1);
    memory.FailFrom();
    path.AppendEllipse({0, 0, 1, 1});
    EXPECT_EQ(PointsOf(path), (Points{{1, 2, 0x100}}));
    path.LineTo(3, 4);
    path.ArcTo(1, 1, 0, 0, 0, 5, 5);
    path.AppendRect({0, 0, 1, 1});
    EXPECT_EQ(PointsOf(path), (Points{{1, 2, 0x100}, {3, 4, 0x200}}));
}

TEST_F(Path, TheBoxFollowsCurvesAndNotTheirControlPoints) {
    // In the third row the stray (90, 90) does not count but the closing (5, 5) does, or the right
    // edge would be 3. The first cubic curve has the height 30t(1 - t), which is 7.5 at t = 1/2.
    // The second has 12t(1 - t), and its sample nearest the top, t = 5/11, gives 360/121. The last
    // row's cubic curve lacks a point and is left out.
    const std::pair<Points, CCA_GRect> cases[] = {
        {{}, {}},
        {{{3, 4, 0}}, {3, 4, 3, 4}},
        {{{3, 4, 0x100}, {90, 90, 0}, {-1, 6, 0x200}, {5, 5, 2}}, {-1, 4, 5, 6}},
        {{{0, 0, 0x100}, {1, 2, 0x400}, {2, 0, 0}}, {0, 0, 2, 1}},
        {{{0, 0, 0x100}, {0, 10, 0x800}, {10, 10, 0}, {10, 0, 0}}, {0, 0, 10, 7.5F}},
        // Eleven steps, which miss the top at t = 1/2.
        {{{0, 0, 0x100}, {0, 4, 0x800}, {3, 4, 0}, {3, 0, 0}}, {0, 0, 3, 360.0F / 121}},
        {{{0, 0, 0x100}, {1, 1, 0x200}, {0, 10, 0x800}, {10, 10, 2}}, {0, 0, 1, 1}},
    };
    for (const auto& [points, box] : cases)
        EXPECT_THAT(PathOf(points).GetBoundingBox(), IsCloseTo(box));
}

TEST_F(Path, HugeCurvesAreSampledOnlySoFinely) {
    // With 65536 steps the first sample after the start is already beyond this curve's dip.
    const CCA_Path dip = PathOf({{0, 0, 0x100}, {-1e4F, 0, 0x400}, {1e10F, 0, 0}});
    // Here x is about 1e10 t² - 2e4 t, which is negative only below t = 2e-6. At t = 1/65536 it is
    // already about 2, so the left edge stays 0.
    EXPECT_EQ(dip.GetBoundingBox(), CCA_GRect(0, 0, 1e10F, 0));
    // The number of steps must stay finite for infinite lengths too. Samples whose y is NaN must
    // not spoil the box; the bottom edge 1 comes from the end point.
    const CCA_Path wild = PathOf({{0, 0, 0x100}, {kInfinity, 0, 0x800}, {0, kNaN, 0}, {1, 1, 0}});
    EXPECT_EQ(wild.GetBoundingBox(), CCA_GRect(0, 0, kInfinity, 1));
}

TEST_F(Path, TheBoxOfAnArcHoldsTheExtremesThatItPasses) {
    // Two circles of radius 1 pass through both ends, around (0, 0) and (1, 1). The short arcs
    // stay within the box of their ends, while the large ones run through the other three quarters
    // and reach the far extremes of their circle.
    EXPECT_THAT(ArcBox(1, 0, 0), IsCloseTo({0, 0, 1, 1}));
    EXPECT_THAT(ArcBox(-1, 0, 1), IsCloseTo({0, 0, 1, 1}));
    EXPECT_THAT(ArcBox(1, 1, 0), IsCloseTo({-1, -1, 1, 1}));
    EXPECT_THAT(ArcBox(1, 1, 1), IsCloseTo({0, 0, 2, 2}));
    EXPECT_THAT(ArcBox(0, 1, 1), IsCloseTo({0, 0, 1, 1}));
    // So flat that its ends are at the same angle.
    EXPECT_THAT(ArcBox(1e9F, 0, 1), IsCloseTo({0, 0, 1, 1}, 200));
    // An arc that ends where it starts adds nothing, although its large switch is set.
    const CCA_Path closed =
        PathOf({{1, 1, 0x100}, {5, 5, 0x1000}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}});
    EXPECT_EQ(closed.GetBoundingBox(), CCA_GRect(1, 1, 1, 1));
}

TEST_F(Path, RadiiThatAreTooSmallGrowToAHalfCircle) {
    for (float x = 1; x < 40; ++x) {
        CCA_Path path;
        path.MoveTo(-x, -3);
        path.ArcTo(1, 1, 0, 0, 1, x, 3);
        // Half the distance between the ends, so the centre is (0, 0) and the arc runs over the
        // top and the right. For x = 4 the radius is 5 and the box (-4, -5, 5, 3).
        const float radius = std::hypot(x, 3.0F);
        EXPECT_THAT(path.GetBoundingBox(), IsCloseTo({-x, -radius, radius, 3}, 1e-3F));
    }
}

TEST_F(Path, TheBoxOfARotatedArcIsThatOfTheUnrotatedEllipse) {
    CCA_Path path;
    path.MoveTo(8, 0);
    path.ArcTo(1, 2, 90, 0, 1, 12, 0);
    EXPECT_THAT(path.GetBoundingBox(), IsCloseTo({8, -2, 10, 2}, 1e-3F));
}

TEST_F(Path, TellsRectanglesFromOtherShapes) {
    const struct {
        std::vector<CCA_GPoint> corners;
        int isRect;
        int isRectPath;
    } cases[] = {
        {{{-10, -10}, {-5, -10}, {-5, -5}, {-10.00005F, -5}}, 1, 1},
        {{{0, 0}, {0, 9}, {9, 9}, {9, 0}, {0, 0}}, 1, 1},
        {{{0, 0}, {0, 9}, {9, 9}, {9, 0}, {1, 0}}, 0, 1},
        {{{0, 0}, {0, 9}, {9, 9}, {9, 0}, {1, 1}}, 0, 0},
        {{{0, 0}, {0, 4}, {0, 9}, {9, 9}, {9, 0}, {0, 0}}, 0, 1},
        {{{0, 0}, {9, 9}, {0, 9}, {9, 0}}, 0, 1},
        {{{0, 0}, {9, 0}, {9, 5}, {0, 9}}, 0, 0},
        {{{0, 0}, {9, 0}, {9, 9}, {4, 9}}, 0, 0},
        {{{0, 0}, {9, 0}, {9, 9}}, 0, 0},
    };
    for (const auto& [corners, isRect, isRectPath] : cases) {
        CCA_Path path = Polyline(corners);
        EXPECT_EQ(path.IsRect(), isRect);
        EXPECT_EQ(path.IsRectPath(), isRectPath);
        // A second move splits the figure. The shortest row has three corners, so index 2 exists.
        path.GetPoint(2).flags = CA_PathFlag_Move;
        EXPECT_FALSE(path.IsRect() || path.IsRectPath());
    }
}

TEST_F(Path, IsRectGivesTheMappedRectangleOnlyOnSuccess) {
    CCA_Path path;
    path.AppendRect({1, 2, 3, 5});
    CCA_Matrix matrix;
    CCA_GRect rect;
    matrix.Rotate(45);
    EXPECT_FALSE(path.IsRect(&matrix, &rect));
    EXPECT_EQ(rect, CCA_GRect());
    // Rotations add up, to 90 degrees here, which takes (x, y) to (-y, x): the corners (1, 2) and
    // (3, 5) land on (-2, 1) and (-5, 3).
    matrix.Rotate(45);
    EXPECT_TRUE(path.IsRect(&matrix, &rect));
    EXPECT_THAT(rect, IsCloseTo({-5, 1, -2, 3}));
}

}  // namespace
}  // namespace tessel::test
