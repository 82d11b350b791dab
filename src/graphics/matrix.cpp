/*
 * Builds, combines, inverts and classifies affine matrices, and maps points, distances and
 * rectangles through them. A point goes to (a * x + c * y + e, b * x + d * y + f). Contact,
 * Translate, Scale, Rotate and Shear append a step that acts after what the matrix already does,
 * so the order of calls matters. The tests for kinds of matrix allow a tolerance, whereas Equals
 * and CanInverse compare exactly.
 */
#include <algorithm>
#include <cmath>

#include <tessel/matrix.h>

#include "graphics/coordinates.h"

using namespace tessel;

namespace {

bool IsNegligible(float value) {
    constexpr float kTolerance = 0.001F;
    return std::abs(value) < kTolerance;
}

bool Dwarfs(float large, float small) {
    constexpr float kRatio = 1000;
    // The comparison is strict, so two zeros give false. A 2 dwarfs 0.001, as 2 > 1, but not
    // 0.003, as 2 < 3.
    return std::abs(large) > std::abs(kRatio * small);
}

// Formed in single precision, and widened for the trigonometric functions.
double Radians(float degrees) {
    return degrees * kPi / kHalfTurnDegrees;
}

double Length(double x, double y) {
    return std::sqrt(x * x + y * y);
}

float ScaleBetween(float target, float source) {
    // A source of almost no extent gives no usable ratio, so the size is then left unscaled.
    return IsNegligible(source) ? 1 : target / source;
}

// Appends the transformation (a, b, c, d, 0, 0).
void AppendLinear(CCA_Matrix& m, float a, float b, float c, float d) {
    // The arguments are all computed from the old members before Set stores any of them.
    m.Set(m.a * a + m.b * c, m.a * b + m.b * d,  //
          m.c * a + m.d * c, m.c * b + m.d * d,  //
          m.e * a + m.f * c, m.e * b + m.f * d);
}

}  // namespace

void CCA_Matrix::Contact(const CCA_Matrix& next) {
    // The argument may be this very matrix, whose e and f change in AppendLinear, so the shift is
    // saved first.
    const CCA_GPoint shift(next.e, next.f);
    AppendLinear(*this, next.a, next.b, next.c, next.d);
    Translate(shift.x, shift.y);
}

void CCA_Matrix::Translate(float tx, float ty) {
    e += tx;
    f += ty;
}

void CCA_Matrix::Scale(float sx, float sy) {
    // The translation is scaled as well: with sx = 2 an e of 5 becomes 10.
    Set(a * sx, b * sy, c * sx, d * sy, e * sx, f * sy);
}

void CCA_Matrix::Rotate(float degrees) {
    const auto cosine = static_cast<float>(std::cos(Radians(degrees)));
    const auto sine = static_cast<float>(std::sin(Radians(degrees)));
    AppendLinear(*this, cosine, sine, -sine, cosine);
}

void CCA_Matrix::Shear(float xDegrees, float yDegrees) {
    const auto xSlope = static_cast<float>(std::tan(Radians(xDegrees)));
    const auto ySlope = static_cast<float>(std::tan(Radians(yDegrees)));
    // The first angle tilts the x axis, adding x * tan(xDegrees) to y: 45 degrees takes (1, 0) to
    // about (1, 1).
    AppendLinear(*this, 1, xSlope, ySlope, 1);
}

void CCA_Matrix::MatchRect(const CCA_GRect& target, const CCA_GRect& source) {
    const float sx = ScaleBetween(target.Width(), source.Width());
    const float sy = ScaleBetween(target.Height(), source.Height());
    // The left and bottom edges are the anchors. Mapping 0..10 onto 20..40 gives sx = 2 and an
    // offset of 20 - 0 * 2 = 20, so 10 lands on 40.
    Set(sx, 0, 0, sy, target.left - source.left * sx, target.bottom - source.bottom * sy);
}

void CCA_Matrix::SetInverse(const CCA_Matrix& other) {
    // The members are copied, so the other matrix may be this one.
    const auto [ma, mb, mc, md, me, mf] = other;
    const float determinant = ma * md - mb * mc;
    // The matrix then stays as it was, and GetInverse returns the original values. Ask CanInverse
    // first, as CCA_Dib::TransformTo does.
    if (determinant == 0)
        return;
    Set(md / determinant, -mb / determinant, -mc / determinant, ma / determinant,
        (mc * mf - md * me) / determinant, (mb * me - ma * mf) / determinant);
}

CCA_Matrix CCA_Matrix::GetInverse() const {
    CCA_Matrix inverse = *this;
    inverse.Inverse();
    return inverse;
}

int CCA_Matrix::CanInverse() const {
    return a * d != b * c;
}

int CCA_Matrix::Equals(const CCA_Matrix& other) const {
    return a == other.a && b == other.b && c == other.c && d == other.d && e == other.e &&
           f == other.f;
}

int CCA_Matrix::IsUnitMatrix() const {
    return IsTranslatedMatrix() && IsNegligible(e) && IsNegligible(f);
}

int CCA_Matrix::IsTranslatedMatrix() const {
    return IsNegligible(a - 1) && IsNegligible(b) && IsNegligible(c) && IsNegligible(d - 1);
}

int CCA_Matrix::IsScaledMatrix() const {
    return Dwarfs(a, b) && Dwarfs(d, c);
}

int CCA_Matrix::Is90RotatedMatrix() const {
    return Dwarfs(b, a) && Dwarfs(c, d);
}

float CCA_Matrix::GetXUnit() const {
    return static_cast<float>(Length(a, b));
}

float CCA_Matrix::GetYUnit() const {
    return static_cast<float>(Length(c, d));
}

// Twice the triangle of Heron's formula, whose product can round to below 0 when it is flat.
float CCA_Matrix::GetUnitArea() const {
    const double p = Length(a, b);
    const double q = Length(c, d);
    // The diagonal of the parallelogram that the mapped unit square becomes. It closes a triangle
    // of half that area: a = 2 and d = 3 with no slant give 6.
    const double r = Length(double{a} + c, double{b} + d);
    const double s = (p + q + r) / 2;
    return static_cast<float>(2 * std::sqrt(std::max(s * (s - p) * (s - q) * (s - r), 0.0)));
}

float CCA_Matrix::TransformDistance(float distance) const {
    // Measures the stretch along a single direction, taken from the lengths of both mapped axes:
    // scales of 2 and 2 give 2, and scales of 3 and 4 give about 3.67.
    const double angle = std::atan2(Length(c, d), Length(a, b));
    const double x = std::cos(angle);
    const double y = std::sin(angle);
    return static_cast<float>(Length(a * x + c * y, b * x + d * y) * distance);
}

CCA_GPoint CCA_Matrix::TransformPoint(const CCA_GPoint& point) const {
    CCA_GPoint mapped = point;
    TransformPoint(mapped.x, mapped.y);
    return mapped;
}

void CCA_Matrix::TransformPoint(float& x, float& y) const {
    MapPoint(*this, x, y);
}

void CCA_Matrix::TransformPoint(double& x, double& y) const {
    MapPoint(*this, x, y);
}

CCA_GRect CCA_Matrix::TransformRect(const CCA_GRect& rect) const {
    // A rotation or mirroring can make any corner the outermost, so all four are mapped before the
    // extremes are taken.
    const CCA_GPoint p = TransformPoint({rect.left, rect.top});
    const CCA_GPoint q = TransformPoint({rect.right, rect.top});
    const CCA_GPoint r = TransformPoint({rect.left, rect.bottom});
    const CCA_GPoint s = TransformPoint({rect.right, rect.bottom});
    const auto [left, right] = std::minmax({p.x, q.x, r.x, s.x});
    const auto [top, bottom] = std::minmax({p.y, q.y, r.y, s.y});
    return {left, top, right, bottom};
}
