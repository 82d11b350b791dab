// The big-endian fields that ByteCursor does not read.
#pragma once

#include <cstdint>
#include <span>

namespace tessel {

// The number that up to four bytes spell; 0 for none, which is what a failed cursor hands out.
constexpr std::uint32_t BigEndian(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (const std::uint8_t byte : bytes)
        value = value << 8 | byte;
    return value;
}

}  // namespace tessel
