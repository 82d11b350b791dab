/// @file
/// Points, sizes and rectangles: integer ones for pixels, floating-point ones for pages.
///
/// y grows downwards. Nothing keeps a rectangle normalised, tests give 1 or 0, and integer results
/// stop at the ends of the range instead of overflowing.
#pragma once

#include <tessel/base.h>

/// A position in pixels.
class TESSEL_API CCA_Point {
public:
    /// The origin.
    constexpr CCA_Point() = default;
    /// The point (`px`, `py`).
    constexpr CCA_Point(int px, int py) : x(px), y(py) {}

    /// The column.
    int GetPointX() const { return x; }
    /// The row.
    int GetPointY() const { return y; }
    /// Whether either coordinate differs.
    bool operator!=(const CCA_Point& other) const { return x != other.x || y != other.y; }

    int x = 0;  ///< The column.
    int y = 0;  ///< The row.
};

/// A position on a page.
class TESSEL_API CCA_GPoint {
public:
    /// The origin.
    constexpr CCA_GPoint() = default;
    /// The point (`px`, `py`).
    constexpr CCA_GPoint(float px, float py) : x(px), y(py) {}

    /// The horizontal coordinate.
    float GetPointX() const { return x; }
    /// The vertical coordinate.
    float GetPointY() const { return y; }

    float x = 0;  ///< The horizontal coordinate.
    float y = 0;  ///< The vertical coordinate.
};

/// An extent in pixels.
class TESSEL_API CCA_Size {
public:
    /// No extent.
    constexpr CCA_Size() = default;
    /// `w` columns by `h` rows.
    constexpr CCA_Size(int w, int h) : width(w), height(h) {}

    /// The number of columns.
    int GetWidth() const { return width; }
    /// The number of rows.
    int GetHeight() const { return height; }
    /// Whether both extents are equal.
    bool operator==(const CCA_Size& other) const {
        return width == other.width && height == other.height;
    }
    /// Whether either extent differs.
    bool operator!=(const CCA_Size& other) const { return !(*this == other); }

    int width = 0;   ///< The number of columns.
    int height = 0;  ///< The number of rows.
};

/// An extent on a page.
class TESSEL_API CCA_GSize {
public:
    /// No extent.
    constexpr CCA_GSize() = default;
    /// `w` wide and `h` high.
    constexpr CCA_GSize(float w, float h) : width(w), height(h) {}

    /// The horizontal extent.
    float GetWidth() const { return width; }
    /// The vertical extent.
    float GetHeight() const { return height; }
    /// Whether both extents differ by at most 0.0001.
    bool operator==(const CCA_GSize& other) const;
    /// Whether either extent differs by more than 0.0001.
    bool operator!=(const CCA_GSize& other) const { return !(*this == other); }

    float width = 0;   ///< The horizontal extent.
    float height = 0;  ///< The vertical extent.
};

/// A rectangle of pixels. As an area it excludes `right` and `bottom`, but the containment tests
/// include them.
class TESSEL_API CCA_Rect {
public:
    /// All four edges 0.
    constexpr CCA_Rect() = default;
    /// The given left, top, right and bottom edges.
    constexpr CCA_Rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    /// `right - left`, which may be negative.
    int Width() const;
    /// `bottom - top`, which may be negative.
    int Height() const;
    /// Replaces the four edges.
    void SetRect(int l, int t, int r, int b) { *this = {l, t, r, b}; }
    /// Sets all four edges to 0.
    void SetRectEmpty() { *this = {}; }

    /// Whether the width or the height is below 1.
    int IsEmpty() const { return right <= left || bottom <= top; }
    /// Whether all four edges are 0.
    int IsNull() const { return EqualRect({}); }
    /// Whether all four edges are equal.
    int EqualRect(const CCA_Rect& other) const;

    /// Swaps opposite edges that are in the wrong order.
    void NormalizeRect();
    /// Moves the rectangle.
    void OffsetRect(int dx, int dy);
    /// Moves each edge outwards by its own amount.
    void InflateRect(int l, int t, int r, int b);
    /// Moves each edge outwards by the same field of `margins`.
    void InflateRect(const CCA_Rect& margins);
    /// Moves the sides outwards by `x`, the top and the bottom by `y`.
    void InflateRect(int x, int y) { InflateRect(x, y, x, y); }
    /// Moves each edge inwards by its own amount.
    void DeflateRect(int l, int t, int r, int b);
    /// Moves each edge inwards by the same field of `margins`.
    void DeflateRect(const CCA_Rect& margins);

    /// Whether the point is inside or on any of the four edges.
    int PtInRect(int x, int y) const;
    /// Whether the point is inside or on any of the four edges.
    int PtInRect(const CCA_Point& point) const { return PtInRect(point.x, point.y); }
    /// Whether `inner` lies inside; edges may coincide.
    int RectInRect(const CCA_Rect& inner) const;

    /// Becomes the intersection of `a` and `b`, either of which may be this rectangle.
    /// @return 0, with nothing changed, when one is empty or they lie apart. Rectangles that only
    ///         touch give 1 and an empty result.
    int IntersectRect(const CCA_Rect& a, const CCA_Rect& b);
    /// The same as `IntersectRect(*this, other)`.
    int IntersectRect(const CCA_Rect& other) { return IntersectRect(*this, other); }
    /// Becomes the box around `a` and `b`, empty or not, and gives 1.
    int UnionRect(const CCA_Rect& a, const CCA_Rect& b);
    /// Changes nothing and gives 1.
    int SubtractRect(const CCA_Rect&, const CCA_Rect&) { return 1; }

    int left = 0;    ///< The first column.
    int top = 0;     ///< The first row.
    int right = 0;   ///< The column after the last.
    int bottom = 0;  ///< The row after the last.
};

/// A rectangle on a page.
class TESSEL_API CCA_GRect {
public:
    /// All four edges 0.
    constexpr CCA_GRect() = default;
    /// The given left, top, right and bottom edges.
    constexpr CCA_GRect(float l, float t, float r, float b)
        : left(l), top(t), right(r), bottom(b) {}
    /// The edges of a rectangle of pixels.
    CCA_GRect(const CCA_Rect& pixels);

    /// `right - left`, which may be negative.
    float Width() const { return right - left; }
    /// `bottom - top`, which may be negative.
    float Height() const { return bottom - top; }
    /// Replaces the four edges.
    void SetRect(float l, float t, float r, float b) { *this = {l, t, r, b}; }
    /// Sets all four edges to 0.
    void SetRectEmpty() { *this = {}; }

    /// Whether the width and the height are both within 0.0001 of 0: a line is not empty.
    int IsRectEmpty() const;
    /// Whether all four edges are within 0.0001 of 0.
    int IsRectNull() const;
    /// Whether all four edges are exactly equal.
    int EqualRect(const CCA_GRect& other) const;

    /// Swaps opposite edges that are in the wrong order.
    void NormalizeRect();
    /// Moves the rectangle.
    void OffsetRect(float dx, float dy);
    /// Moves each edge outwards by its own amount.
    void InflateRect(float l, float t, float r, float b);
    /// Moves each edge outwards by the same field of `margins`.
    void InflateRect(const CCA_GRect& margins);
    /// Moves each edge inwards by its own amount.
    void DeflateRect(float l, float t, float r, float b);
    /// Moves each edge inwards by the same field of `margins`.
    void DeflateRect(const CCA_GRect& margins);

    /// Whether the point is inside or on any of the four edges.
    int PtInRect(int x, int y) const;
    /// Whether the point is inside or on any of the four edges.
    int PtInRect(float x, float y) const;
    /// Whether `inner` lies inside; edges may coincide.
    int RectInRect(const CCA_GRect& inner) const;

    /// Becomes the intersection of `a` and `b`, either of which may be this rectangle.
    /// @return 0, with nothing changed, when IsRectEmpty() holds for one or they lie apart.
    ///         Rectangles that only touch give 1.
    int IntersectRect(const CCA_GRect& a, const CCA_GRect& b);
    /// The same as `IntersectRect(*this, other)`.
    int IntersectRect(const CCA_GRect& other) { return IntersectRect(*this, other); }
    /// Becomes the box around `a` and `b`, empty or not, and gives 1.
    int UnionRect(const CCA_GRect& a, const CCA_GRect& b);
    /// Changes nothing and gives 1.
    int SubtractRect(const CCA_GRect&, const CCA_GRect&) { return 1; }

    /// The normalised rectangle with each edge rounded, halves away from zero. NaN becomes 0.
    CCA_Rect GetIntRect() const;
    /// The whole pixels inside the normalised rectangle.
    CCA_Rect GetInnerRect() const;
    /// The pixels that the normalised rectangle touches.
    CCA_Rect GetOutterRect() const;

    float left = 0;    ///< The left edge.
    float top = 0;     ///< The top edge.
    float right = 0;   ///< The right edge.
    float bottom = 0;  ///< The bottom edge.
};
