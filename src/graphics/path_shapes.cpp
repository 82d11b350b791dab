/*
 * Tells whether a path outlines an upright rectangle, by two separate tests that compare
 * coordinates within a tolerance. IsRect takes four or five points, maps them through an optional
 * matrix and checks that neighbouring corners share an x or a y. IsRectPath takes four points or
 * more and checks them against the box around its lines.
 */
#include <algorithm>
#include <array>
#include <span>

#include <tessel/path.h>
#include <tessel/system.h>

#include "graphics/coordinates.h"
#include "graphics/path_records.h"

using namespace tessel;

namespace {

using Points = std::span<const CA_PathPoint>;

constexpr std::size_t kCorners = 4;

bool IsNear(float a, float b) {
    return CA_FloatEqual(a, b, kCoordinateTolerance);
}

bool IsAt(const CA_PathPoint& point, float x, float y) {
    return IsNear(point.x, x) && IsNear(point.y, y);
}

bool ShareAnAxis(const CA_PathPoint& a, const CA_PathPoint& b) {
    return IsNear(a.x, b.x) || IsNear(a.y, b.y);
}

bool IsLine(const CA_PathPoint& point) {
    return TypeOf(point) == CA_PathFlag_Line;
}

// Takes four corners, and perhaps a fifth point.
bool FormRectangle(Points points) {
    // A fifth point must return to the first, whatever its type. With four points the closing side
    // is only implied, and the last check here covers it.
    if (points.size() > kCorners && !IsAt(points.back(), points.front().x, points.front().y))
        return false;
    for (std::size_t i = 1; i < kCorners; ++i) {
        if (!IsLine(points[i]) || !ShareAnAxis(points[i], points[i - 1]))
            return false;
    }
    return ShareAnAxis(points[kCorners - 1], points.front());
}

CCA_GRect BoxAround(Points points) {
    CCA_GRect box(points[0].x, points[0].y, points[0].x, points[0].y);
    for (const CA_PathPoint& point : points)
        box.UnionRect(box, {point.x, point.y, point.x, point.y});
    return box;
}

}  // namespace

int CCA_Path::IsRect() const {
    return IsRect(nullptr, nullptr);
}

int CCA_Path::IsRect(const CCA_Matrix* matrix, CCA_GRect* rect) const {
    std::array<CA_PathPoint, kCorners + 1> storage{};
    const auto count = static_cast<std::size_t>(GetPointCount());
    if (count < kCorners || count > storage.size())
        return 0;
    const std::span<CA_PathPoint> points(storage.data(), count);
    // The count check above keeps this copy within its five slots. The matrix then changes the
    // copy, not the path.
    std::copy(m_points.begin(), m_points.end(), points.begin());
    if (matrix) {
        for (CA_PathPoint& point : points)
            matrix->TransformPoint(point.x, point.y);
    }
    if (!FormRectangle(points))
        return 0;
    if (rect) {
        // Points 0 and 2 are opposite corners, but a path may start at any corner, so the sides
        // can come out reversed.
        rect->SetRect(points[0].x, points[0].y, points[2].x, points[2].y);
        rect->NormalizeRect();
    }
    return 1;
}

int CCA_Path::IsRectPath() const {
    const Points points = m_points;
    if (points.size() < kCorners || TypeOf(points.front()) != CA_PathFlag_Move)
        return 0;
    // The starting point is left out of the box but can still be a visited corner. A move to (0,
    // 0) with lines to (4, 0), (4, 3) and (0, 3) passes, though only the move reaches (0, 0).
    const Points lines = points.subspan(1);
    const CCA_GRect box = BoxAround(lines);
    const auto endsOnAnEdge = [&](const CA_PathPoint& point) {
        return IsLine(point) && (IsNear(point.x, box.left) || IsNear(point.x, box.right) ||
                                 IsNear(point.y, box.top) || IsNear(point.y, box.bottom));
    };
    const auto visits = [&](float x, float y) {
        return std::any_of(points.begin(), points.end(),
                           [=](const CA_PathPoint& point) { return IsAt(point, x, y); });
    };
    return std::all_of(lines.begin(), lines.end(), endsOnAnEdge) && visits(box.left, box.top) &&
           visits(box.right, box.top) && visits(box.left, box.bottom) &&
           visits(box.right, box.bottom);
}
