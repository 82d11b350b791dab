// Making a picture smaller while it is decoded.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <tessel/geometry.h>

#include "foundation/checked.h"

namespace tessel {

inline constexpr int kMaxJpegReduction = 8;

// The largest power of two by which `full` can be divided without falling below `wanted`; 1 when
// there is none, or the wanted size is empty.
inline int ReductionTowards(CCA_Size wanted, CCA_Size full) {
    if (wanted.width <= 0 || wanted.height <= 0)
        return 1;
    const int ratio = std::min(full.width / wanted.width, full.height / wanted.height);
    return static_cast<int>(std::bit_floor<unsigned int>(std::max(ratio, 1)));
}

// The source pixel or row that stands for number `index` when one in `step` is kept.
inline int SampledIndex(int index, float step) {
    return index == 0 ? 0 : SaturateToInt(static_cast<float>(index) * step + 0.5) - 1;
}

// Fills `count` pixels of 1, 3 or 4 bytes, pixel x from source pixel `sourceOf(x)`.
void PickPixels(std::uint8_t* target, const std::uint8_t* source, int count, int pixelBytes,
                auto sourceOf) {
    const auto pick = [&]<std::size_t Bytes>() {
        for (int x = 0; x < count; ++x)
            std::memcpy(target + x * Bytes, source + sourceOf(x) * Bytes, Bytes);
    };
    if (pixelBytes == 1)
        pick.template operator()<1>();
    else if (pixelBytes == 3)
        pick.template operator()<3>();
    else
        pick.template operator()<4>();
}

}  // namespace tessel
