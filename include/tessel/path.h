/// @file
/// Vector paths of lines, Bézier curves and elliptical arcs.
#pragma once

#include <tessel/array.h>
#include <tessel/base.h>
#include <tessel/geometry.h>
#include <tessel/matrix.h>
#include <tessel/memory.h>

/// The bits of CA_PathPoint::flags. Only the first point of a record has a type, and every curve
/// and arc starts at the point before its record.
enum CA_PathFlag : int {
    CA_PathFlag_Start = 0x1,        ///< On a move made by CCA_Path::StartFigure().
    CA_PathFlag_Close = 0x2,        ///< On the last point of a closed figure.
    CA_PathFlag_Move = 0x100,       ///< A move to this point.
    CA_PathFlag_Line = 0x200,       ///< A line to this point.
    CA_PathFlag_Quadratic = 0x400,  ///< Two points: the control point and the end.
    CA_PathFlag_Cubic = 0x800,      ///< Three points: two control points and the end.
    /// Four points: (rx, ry), (rotation in degrees, large-arc flag), (sweep flag, 0) and the end.
    CA_PathFlag_Arc = 0x1000,
    CA_PathFlag_TypeMask = 0xFF00,  ///< The bits that hold the type.
};

/// One entry of a path.
struct CA_PathPoint {
    float x;    ///< The horizontal coordinate, or an arc's parameter.
    float y;    ///< The vertical coordinate, or an arc's parameter.
    int flags;  ///< Bits of #CA_PathFlag.
};

/// A sequence of moves, lines, curves and arcs. When memory runs out, an operation that appends
/// adds nothing at all, which GetPointCount() shows. A path that one thread changes must not be
/// read by another.
class TESSEL_API CCA_Path : public CCA_Object {
public:
    /// Takes on the points of `source`; stays as it is when memory runs out.
    void Copy(const CCA_Path& source) { m_points.Copy(source.m_points); }

    /// The number of points.
    int GetPointCount() const { return m_points.GetSize(); }
    /// Resizes the path. New points are all zero, and a count below 1 frees the storage.
    void SetPointCount(int count) { m_points.SetSize(count); }
    /// Whether there are no points.
    int IsEmpty() const { return GetPointCount() < 1; }
    /// The points; null when there are none. Appending invalidates the pointer.
    CA_PathPoint* GetPoints() { return m_points.GetData(); }
    /// The points; null when there are none. Appending invalidates the pointer.
    const CA_PathPoint* GetPoints() const { return m_points.GetData(); }

    /// The point at `index`, which is not checked.
    CA_PathPoint& GetPoint(int index) { return m_points[index]; }
    /// The point at `index`, which is not checked.
    const CA_PathPoint& GetPoint(int index) const { return m_points[index]; }
    /// Copies out the point at `index`, which is not checked.
    void GetPoint(int index, float& x, float& y, int& flags) const;
    /// Copies out the point at `index`, which is not checked.
    void GetPoint(int index, CCA_GPoint& point, int& flags) const;
    /// Overwrites the point at `index`, which is not checked.
    void SetPoint(int index, float x, float y, int flags);
    /// Overwrites the point at `index`, which is not checked.
    void SetPoint(int index, const CCA_GPoint& point, int flags);

    /// Appends a move.
    void MoveTo(float x, float y);
    /// Appends a move that is marked as the start of a figure.
    void StartFigure(float x, float y);
    /// Appends a line.
    void LineTo(float x, float y);
    /// Appends a curve with the control point (`cx`, `cy`).
    void QuadraticBezierTo(float cx, float cy, float x, float y);
    /// Appends a curve with two control points.
    void CubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    /// Appends an elliptical arc in SVG's endpoint form; `large` and `sweep` are 0 or 1.
    void ArcTo(float rx, float ry, float degrees, float large, float sweep, float x, float y);
    /// Marks the last point, if there is one, as the end of a closed figure.
    void CloseFigure();

    /// Appends a closed figure of four points, clockwise from the top left corner.
    void AppendRect(const CCA_GRect& rect);
    /// Appends a move and four quarter arcs, clockwise from the left. The figure is not closed.
    void AppendEllipse(const CCA_GRect& bounds);
    /// Appends a closed figure through `corners`; nothing when there are none.
    void AppendPolygon(const CCA_ObjArrayTemplate<CCA_GPoint>& corners);
    /// Appends the points of `source`, mapped as by Transform(). `source` may be null or this path,
    /// and `matrix` may be null.
    void ApendPath(const CCA_Path* source, const CCA_Matrix* matrix);

    /// Maps the path; nothing for null. An arc keeps its rotation and its flags, and its radii go
    /// through CCA_Matrix::TransformDistance().
    void Transform(const CCA_Matrix* matrix);

    /// The box around the path; all 0 for an empty one. Curves are sampled about once per unit of
    /// length (10 to 65536 times), and an arc's ellipse counts as if it were not rotated.
    CCA_GRect GetBoundingBox() const;
    /// Whether the path is four points joined by horizontal and vertical lines (to 0.0001), with
    /// at most a fifth that repeats the first.
    int IsRect() const;
    /// IsRect() of the mapped path.
    /// @param matrix Maps the points first, unless null.
    /// @param rect Receives the normalised rectangle when the answer is 1, unless null.
    int IsRect(const CCA_Matrix* matrix, CCA_GRect* rect) const;
    /// Whether the path is a move and at least three lines whose points lie on the edges of their
    /// own box and include its four corners, in any order.
    int IsRectPath() const;

private:
    CCA_GRect CalcBoundingBox() const;

    CCA_ObjArrayTemplate<CA_PathPoint> m_points;
};
