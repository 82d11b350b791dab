// Otsu's choice of a threshold between the dark and the bright pixels of a gray picture.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <tessel/dib.h>

namespace tessel {

using Histogram = std::array<std::uint64_t, 256>;

// The last dark value. With one value only it is that value, and with none it is 0.
int CA_OtsuThreshold(const Histogram& counts);

// The threshold from each byte of an 8-bit bitmap paired with the mean of the 3 x 3 bytes around
// it. Nothing when memory runs out.
std::optional<int> CA_OtsuThreshold2D(const CCA_Dib& gray);

}  // namespace tessel
