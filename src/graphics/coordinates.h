// The arithmetic on coordinates that geometry, paths and bitmaps share.
#pragma once

#include <concepts>
#include <numbers>

#include <tessel/matrix.h>

#include "foundation/checked.h"

namespace tessel {

// Page coordinates that differ by no more than this count as equal.
inline constexpr float kCoordinateTolerance = 0.0001F;

// Angles are formed from the single-precision pi, also where the rest is in double precision.
inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kHalfTurnDegrees = 180;

// Rounds halves away from zero.
constexpr int RoundToInt(float value) {
    return SaturateToInt(value > 0 ? value + 0.5F : value - 0.5F);
}

template <std::floating_point T>
constexpr void MapPoint(const CCA_Matrix& matrix, T& x, T& y) {
    const T mappedX = matrix.a * x + matrix.c * y + matrix.e;
    y = matrix.b * x + matrix.d * y + matrix.f;
    x = mappedX;
}

}  // namespace tessel
