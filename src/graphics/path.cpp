/*
 * Builds a path as one flat array of points and transforms it. A segment is a record of one or
 * more points: the first carries the type and the later ones are added with flags of 0, so the
 * array has to be read from its start in steps of record length. Additions of several points
 * reserve their room through Extend before anything is written. Transform and ApendPath share
 * TransformRecords, which does this stepping.
 */
#include <algorithm>
#include <initializer_list>
#include <span>

#include <tessel/path.h>

#include "foundation/checked.h"
#include "graphics/path_records.h"

using namespace tessel;

namespace {

using Points = CCA_ObjArrayTemplate<CA_PathPoint>;

// Makes room at the end for all of `count` points or for none: half a record would change the
// meaning of whatever is appended after it.
std::span<CA_PathPoint> Extend(Points& points, std::size_t count) {
    // An empty result means that there is no room or that the count was 0; callers must write
    // nothing in either case.
    const int start = points.GetSize();
    const auto size = CheckedAdd<int>(start, count);
    if (!size || !points.SetSize(*size))
        return {};
    return {points.GetData() + start, count};
}

void Append(Points& points, std::initializer_list<CA_PathPoint> added) {
    const std::span<CA_PathPoint> room = Extend(points, added.size());
    // Copying as many points as there is room for, and not as many as were given, makes a failed
    // Extend copy nothing.
    std::copy_n(added.begin(), room.size(), room.begin());
}

// These lengths must agree with what QuadraticBezierTo, CubicBezierTo and ArcTo append: 2, 3 and 4
// points.
std::size_t RecordLength(int type) {
    switch (type) {
        case CA_PathFlag_Quadratic:
            return kQuadraticPoints;
        case CA_PathFlag_Cubic:
            return kCubicPoints;
        case CA_PathFlag_Arc:
            return kArcPoints;
        default:
            return 1;
    }
}

// The record may be cut short by the end of the path.
void TransformRecord(std::span<CA_PathPoint> record, const CCA_Matrix& matrix) {
    CA_PathPoint& first = record.front();
    switch (TypeOf(first)) {
        case CA_PathFlag_Move:
        case CA_PathFlag_Line:
        case CA_PathFlag_Quadratic:
        case CA_PathFlag_Cubic:
            for (CA_PathPoint& point : record)
                matrix.TransformPoint(point.x, point.y);
            break;
        case CA_PathFlag_Arc:
            // Radii are lengths, so no translation applies to them. The two points that follow
            // hold an angle and switches, not positions, and are left as they are.
            first.x = matrix.TransformDistance(first.x);
            first.y = matrix.TransformDistance(first.y);
            // In a record cut short the last point is not the end point, so it must not be mapped
            // as a position.
            if (record.size() == kArcPoints)
                matrix.TransformPoint(record.back().x, record.back().y);
            break;
        default:
            break;
    }
}

void TransformRecords(std::span<CA_PathPoint> points, const CCA_Matrix& matrix) {
    while (!points.empty()) {
        // The length is at least 1, so the loop always advances, and it is capped at what is left.
        const std::size_t length = std::min(RecordLength(TypeOf(points.front())), points.size());
        TransformRecord(points.first(length), matrix);
        points = points.subspan(length);
    }
}

}  // namespace

void CCA_Path::GetPoint(int index, float& x, float& y, int& flags) const {
    const CA_PathPoint point = m_points[index];
    x = point.x;
    y = point.y;
    flags = point.flags;
}

void CCA_Path::GetPoint(int index, CCA_GPoint& point, int& flags) const {
    GetPoint(index, point.x, point.y, flags);
}

void CCA_Path::SetPoint(int index, float x, float y, int flags) {
    m_points[index] = {x, y, flags};
}

void CCA_Path::SetPoint(int index, const CCA_GPoint& point, int flags) {
    SetPoint(index, point.x, point.y, flags);
}

void CCA_Path::MoveTo(float x, float y) {
    m_points.Add({x, y, CA_PathFlag_Move});
}

void CCA_Path::StartFigure(float x, float y) {
    m_points.Add({x, y, CA_PathFlag_Move | CA_PathFlag_Start});
}

void CCA_Path::LineTo(float x, float y) {
    m_points.Add({x, y, CA_PathFlag_Line});
}

void CCA_Path::QuadraticBezierTo(float cx, float cy, float x, float y) {
    Append(m_points, {{cx, cy, CA_PathFlag_Quadratic}, {x, y, 0}});
}

void CCA_Path::CubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    Append(m_points, {{c1x, c1y, CA_PathFlag_Cubic}, {c2x, c2y, 0}, {x, y, 0}});
}

void CCA_Path::ArcTo(float rx, float ry, float degrees, float large, float sweep, float x,
                     float y) {
    // ArcOf in path_bounds.cpp unpacks this same layout, so the two must change together. It takes
    // any nonzero large or sweep value as set.
    Append(m_points, {{rx, ry, CA_PathFlag_Arc}, {degrees, large, 0}, {sweep, 0, 0}, {x, y, 0}});
}

void CCA_Path::CloseFigure() {
    // The flag goes on the very last point: after CubicBezierTo that is the end point, not the one
    // that carries the type. An empty path has no point to mark.
    if (!IsEmpty())
        m_points[GetPointCount() - 1].flags |= CA_PathFlag_Close;
}

void CCA_Path::AppendRect(const CCA_GRect& rect) {
    Append(m_points, {{rect.left, rect.top, CA_PathFlag_Move},
                      {rect.right, rect.top, CA_PathFlag_Line},
                      {rect.right, rect.bottom, CA_PathFlag_Line},
                      {rect.left, rect.bottom, CA_PathFlag_Line | CA_PathFlag_Close}});
}

void CCA_Path::AppendEllipse(const CCA_GRect& bounds) {
    constexpr std::size_t kQuarters = 4;
    const int start = GetPointCount();
    // Reserves 1 + 4 * 4 = 17 points at once, so on failure the path stays as it was.
    if (Extend(m_points, 1 + kQuarters * kArcPoints).empty())
        return;

    const float rx = bounds.Width() / 2;
    const float ry = bounds.Height() / 2;
    const float cx = bounds.left + rx;
    const float cy = bounds.top + ry;
    const CCA_GPoint ends[kQuarters] = {
        {cx, bounds.top}, {bounds.right, cy}, {cx, bounds.bottom}, {bounds.left, cy}};
    int index = start;
    // Starts at the left end, which is the last entry, so that the arcs run over the top, right
    // and bottom and come back to it.
    SetPoint(index++, ends[kQuarters - 1], CA_PathFlag_Move);
    for (const CCA_GPoint& end : ends) {
        SetPoint(index++, rx, ry, CA_PathFlag_Arc);
        SetPoint(index++, 0, 0, 0);  // Not rotated, and the small arc.
        SetPoint(index++, 1, 0, 0);  // Clockwise.
        SetPoint(index++, end, 0);
    }
}

void CCA_Path::AppendPolygon(const CCA_ObjArrayTemplate<CCA_GPoint>& corners) {
    const std::span<CA_PathPoint> room = Extend(m_points, corners.GetSize());
    // This also covers a polygon without corners, for which there would be no front point and
    // CloseFigure would mark the figure before it.
    if (room.empty())
        return;
    std::transform(corners.begin(), corners.end(), room.begin(), [](const CCA_GPoint& corner) {
        return CA_PathPoint{corner.x, corner.y, CA_PathFlag_Line};
    });
    room.front().flags = CA_PathFlag_Move;
    CloseFigure();
}

void CCA_Path::ApendPath(const CCA_Path* source, const CCA_Matrix* matrix) {
    if (!source)
        return;
    // Taken before the points are appended, so the matrix touches only the new ones: with 5 old
    // points it starts at index 5.
    const int start = GetPointCount();
    m_points.Append(source->m_points);
    if (matrix)
        TransformRecords(std::span(m_points).subspan(start), *matrix);
}

void CCA_Path::Transform(const CCA_Matrix* matrix) {
    if (matrix)
        TransformRecords(m_points, *matrix);
}
