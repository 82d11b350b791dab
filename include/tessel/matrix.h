/// @file
/// Affine transformations of the plane.
#pragma once

#include <tessel/base.h>
#include <tessel/geometry.h>

/// Maps (x, y) to (a x + c y + e, b x + d y + f). Every modifier appends its transformation, which
/// so takes effect after the one already held. Angles are in degrees.
class TESSEL_API CCA_Matrix {
public:
    /// The identity.
    constexpr CCA_Matrix() = default;
    /// The given values of `a` to `f`.
    constexpr CCA_Matrix(float ma, float mb, float mc, float md, float me, float mf)
        : a(ma), b(mb), c(mc), d(md), e(me), f(mf) {}

    /// A copy.
    CCA_Matrix Clone() const { return *this; }
    /// Replaces `a` to `f`.
    void Set(float ma, float mb, float mc, float md, float me, float mf) {
        *this = {ma, mb, mc, md, me, mf};
    }
    /// Becomes the identity.
    void Reset() { *this = {}; }

    float GetA() const { return a; }  ///< The field `a`.
    float GetB() const { return b; }  ///< The field `b`.
    float GetC() const { return c; }  ///< The field `c`.
    float GetD() const { return d; }  ///< The field `d`.
    float GetE() const { return e; }  ///< The field `e`.
    float GetF() const { return f; }  ///< The field `f`.

    /// Appends `next`, which may be this matrix.
    void Contact(const CCA_Matrix& next);
    /// Appends the matrix of the given values.
    void Contact(float ma, float mb, float mc, float md, float me, float mf) {
        Contact({ma, mb, mc, md, me, mf});
    }
    /// Appends a translation.
    void Translate(float tx, float ty);
    /// Appends a scaling, which scales the translation too.
    void Scale(float sx, float sy);
    /// Appends a rotation; a positive angle turns the x axis towards the y axis.
    void Rotate(float degrees);
    /// Appends a shear that tilts the x axis and the y axis by the given angles.
    void Shear(float xDegrees, float yDegrees);
    /// Becomes the scaling and translation that map `source` onto `target`. Along an axis where
    /// `source` measures less than 0.001, the scale is 1.
    void MatchRect(const CCA_GRect& target, const CCA_GRect& source);

    /// Becomes its own inverse; a singular matrix stays as it is.
    void Inverse() { SetInverse(*this); }
    /// Becomes the inverse of `other`; stays as it is when `other` is singular.
    void SetInverse(const CCA_Matrix& other);
    /// The inverse, or a plain copy of a singular matrix.
    CCA_Matrix GetInverse() const;
    /// Whether the determinant is not exactly 0.
    int CanInverse() const;

    /// Whether all six values are exactly equal.
    int Equals(const CCA_Matrix& other) const;
    /// Whether each value is less than 0.001 from the identity's.
    int IsUnitMatrix() const;
    /// Whether `a` to `d` are each less than 0.001 from the identity's.
    int IsTranslatedMatrix() const;
    /// Whether the axes keep their directions to a thousandth, mirrored or not.
    int IsScaledMatrix() const;
    /// Whether the axes change places to a thousandth, mirrored or not.
    int Is90RotatedMatrix() const;

    /// The length that a unit along the x axis takes on.
    float GetXUnit() const;
    /// The length that a unit along the y axis takes on.
    float GetYUnit() const;
    /// The area that the unit square takes on.
    float GetUnitArea() const;

    /// The length that `distance` takes on in the direction (GetXUnit(), GetYUnit()).
    float TransformDistance(float distance) const;
    /// The mapped point.
    CCA_GPoint TransformPoint(const CCA_GPoint& point) const;
    /// Maps a point in place.
    void TransformPoint(float& x, float& y) const;
    /// Maps a point in place, in double precision.
    void TransformPoint(double& x, double& y) const;
    /// The normalised box around the four mapped corners.
    CCA_GRect TransformRect(const CCA_GRect& rect) const;

    float a = 1;  ///< What x adds to the new x.
    float b = 0;  ///< What x adds to the new y.
    float c = 0;  ///< What y adds to the new x.
    float d = 1;  ///< What y adds to the new y.
    float e = 0;  ///< The horizontal translation.
    float f = 0;  ///< The vertical translation.
};
