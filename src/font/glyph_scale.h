// The precision with which a matrix reaches the rasteriser, and so the glyph cache.
#pragma once

#include <array>

#include <tessel/matrix.h>

#include "foundation/checked.h"

namespace tessel {

// Every face is opened at this size, and other sizes are transformations of it.
constexpr int kNominalPixelsPerEm = 64;

// The linear members a, b, c and d of a matrix, as 16.16 factors on the nominal size.
inline std::array<int, 4> FixedScaleOf(const CCA_Matrix& matrix) {
    const auto toFixed = [](float member) {
        constexpr float kFixedOne = 0x10000;
        const double fixed = member * (kFixedOne / kNominalPixelsPerEm);
        return SaturateToInt(fixed > 0 ? fixed + 0.5 : fixed - 0.5);
    };
    return {toFixed(matrix.a), toFixed(matrix.b), toFixed(matrix.c), toFixed(matrix.d)};
}

}  // namespace tessel
