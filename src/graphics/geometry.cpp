/*
 * Does the arithmetic of integer and floating-point rectangles and compares sizes. The templates
 * in the unnamed namespace hold the edge logic that both kinds of rectangle share, and the members
 * are mostly thin calls to them. Integer edges are computed in 64 bits and then brought back into
 * int, while float edges are plain sums. Intersections and unions build their result before
 * assigning it, so the object may itself be one of the operands. Conversions to whole pixels all
 * run through Rounded and differ only in the rounding functions they pass.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <tessel/geometry.h>

#include "foundation/checked.h"
#include "graphics/coordinates.h"

using namespace tessel;

namespace {

int Plus(int a, int b) {
    // Widening first keeps the sum from overflowing: 2147483647 + 1 is 2147483648 in 64 bits, and
    // only then is it saturated.
    return SaturateToInt(std::int64_t{a} + b);
}

int Minus(int a, int b) {
    return SaturateToInt(std::int64_t{a} - b);
}

bool IsNearZero(float value) {
    return std::abs(value) <= kCoordinateTolerance;
}

// Whether two intervals overlap or touch. The order of the operations decides close cases.
bool Meet(float aLow, float aHigh, float bLow, float bHigh) {
    // The right side is twice the distance between the centres. For 0..4 and 4..10 it is 14 - 4 =
    // 10 against lengths of 4 + 6 = 10, so they touch; 0..4 and 5..10 give 11 against 9 and do
    // not.
    return (aHigh - aLow) + (bHigh - bLow) >= std::abs(bLow + bHigh - aHigh - aLow);
}

template <class Rect>
bool HaveEqualEdges(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

template <class Rect>
bool Encloses(const Rect& outer, const Rect& inner) {
    // All four edges are inclusive, so a rectangle encloses itself.
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

template <class Rect>
Rect Normalised(Rect rect) {
    if (rect.left > rect.right)
        std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom)
        std::swap(rect.top, rect.bottom);
    return rect;
}

template <class Rect>
Rect InnerEdges(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

template <class Rect>
Rect OuterEdges(const Rect& a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

int Floor(float value) {
    return SaturateToInt(std::floor(value));
}

int Ceiling(float value) {
    return SaturateToInt(std::ceil(value));
}

CCA_Rect Rounded(const CCA_GRect& rect, int (*roundLow)(float), int (*roundHigh)(float)) {
    // The edges must be in order first, since one function is meant for the lower edges and the
    // other for the upper ones.
    const CCA_GRect normal = Normalised(rect);
    return {roundLow(normal.left), roundLow(normal.top), roundHigh(normal.right),
            roundHigh(normal.bottom)};
}

}  // namespace

bool CCA_GSize::operator==(const CCA_GSize& other) const {
    return IsNearZero(width - other.width) && IsNearZero(height - other.height);
}

int CCA_Rect::Width() const {
    return Minus(right, left);
}

int CCA_Rect::Height() const {
    return Minus(bottom, top);
}

int CCA_Rect::EqualRect(const CCA_Rect& other) const {
    return HaveEqualEdges(*this, other);
}

void CCA_Rect::NormalizeRect() {
    *this = Normalised(*this);
}

void CCA_Rect::OffsetRect(int dx, int dy) {
    SetRect(Plus(left, dx), Plus(top, dy), Plus(right, dx), Plus(bottom, dy));
}

void CCA_Rect::InflateRect(int l, int t, int r, int b) {
    SetRect(Minus(left, l), Minus(top, t), Plus(right, r), Plus(bottom, b));
}

void CCA_Rect::InflateRect(const CCA_Rect& margins) {
    InflateRect(margins.left, margins.top, margins.right, margins.bottom);
}

void CCA_Rect::DeflateRect(int l, int t, int r, int b) {
    // Subtracting directly avoids negating a margin for InflateRect, which would overflow for the
    // smallest int.
    SetRect(Plus(left, l), Plus(top, t), Minus(right, r), Minus(bottom, b));
}

void CCA_Rect::DeflateRect(const CCA_Rect& margins) {
    DeflateRect(margins.left, margins.top, margins.right, margins.bottom);
}

int CCA_Rect::PtInRect(int x, int y) const {
    // A point is treated as a rectangle of no size, so the right and bottom edges count as inside:
    // (10, 10) lies in 0, 0, 10, 10.
    return RectInRect({x, y, x, y});
}

int CCA_Rect::RectInRect(const CCA_Rect& inner) const {
    return Encloses(*this, inner);
}

int CCA_Rect::IntersectRect(const CCA_Rect& a, const CCA_Rect& b) {
    const CCA_Rect common = InnerEdges(a, b);
    // Rectangles that only touch still meet: 0..5 and 5..10 share 5..5. When the result is 0, the
    // object keeps its old edges.
    if (a.IsEmpty() || b.IsEmpty() || common.left > common.right || common.top > common.bottom)
        return 0;
    *this = common;
    return 1;
}

int CCA_Rect::UnionRect(const CCA_Rect& a, const CCA_Rect& b) {
    *this = OuterEdges(a, b);
    return 1;
}

CCA_GRect::CCA_GRect(const CCA_Rect& pixels)
    : left(static_cast<float>(pixels.left)),
      top(static_cast<float>(pixels.top)),
      right(static_cast<float>(pixels.right)),
      bottom(static_cast<float>(pixels.bottom)) {}

int CCA_GRect::IsRectEmpty() const {
    return IsNearZero(Width()) && IsNearZero(Height());
}

int CCA_GRect::IsRectNull() const {
    return IsNearZero(left) && IsNearZero(top) && IsNearZero(right) && IsNearZero(bottom);
}

int CCA_GRect::EqualRect(const CCA_GRect& other) const {
    return HaveEqualEdges(*this, other);
}

void CCA_GRect::NormalizeRect() {
    *this = Normalised(*this);
}

void CCA_GRect::OffsetRect(float dx, float dy) {
    SetRect(left + dx, top + dy, right + dx, bottom + dy);
}

void CCA_GRect::InflateRect(float l, float t, float r, float b) {
    SetRect(left - l, top - t, right + r, bottom + b);
}

void CCA_GRect::InflateRect(const CCA_GRect& margins) {
    InflateRect(margins.left, margins.top, margins.right, margins.bottom);
}

void CCA_GRect::DeflateRect(float l, float t, float r, float b) {
    InflateRect(-l, -t, -r, -b);
}

void CCA_GRect::DeflateRect(const CCA_GRect& margins) {
    DeflateRect(margins.left, margins.top, margins.right, margins.bottom);
}

int CCA_GRect::PtInRect(int x, int y) const {
    return PtInRect(static_cast<float>(x), static_cast<float>(y));
}

int CCA_GRect::PtInRect(float x, float y) const {
    return RectInRect({x, y, x, y});
}

int CCA_GRect::RectInRect(const CCA_GRect& inner) const {
    return Encloses(*this, inner);
}

int CCA_GRect::IntersectRect(const CCA_GRect& a, const CCA_GRect& b) {
    if (a.IsRectEmpty() || b.IsRectEmpty() || !Meet(a.left, a.right, b.left, b.right) ||
        !Meet(a.top, a.bottom, b.top, b.bottom))
        return 0;
    *this = InnerEdges(a, b);
    return 1;
}

int CCA_GRect::UnionRect(const CCA_GRect& a, const CCA_GRect& b) {
    *this = OuterEdges(a, b);
    return 1;
}

CCA_Rect CCA_GRect::GetIntRect() const {
    // Rounds the edges and not the size: 0.6 to 1.4 becomes 1 to 1, while 0.4 to 1.6 becomes 0 to
    // 2.
    return Rounded(*this, RoundToInt, RoundToInt);
}

CCA_Rect CCA_GRect::GetInnerRect() const {
    // Keeps only whole pixels: 1.2 to 3.7 becomes 2 to 3.
    return Rounded(*this, Ceiling, Floor);
}

CCA_Rect CCA_GRect::GetOutterRect() const {
    // Takes in every pixel touched: 1.2 to 3.7 becomes 1 to 4.
    return Rounded(*this, Floor, Ceiling);
}
