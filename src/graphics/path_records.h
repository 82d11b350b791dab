// How a path's points group into records.
#pragma once

#include <cstddef>

#include <tessel/path.h>

namespace tessel {

inline constexpr std::size_t kQuadraticPoints = 2;
inline constexpr std::size_t kCubicPoints = 3;
inline constexpr std::size_t kArcPoints = 4;

constexpr int TypeOf(const CA_PathPoint& point) {
    return point.flags & CA_PathFlag_TypeMask;
}

}  // namespace tessel
