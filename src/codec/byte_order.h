// The big-endian fields that ByteCursor and ByteWriter do not know.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "foundation/byte_cursor.h"

namespace tessel {

// The number that up to four bytes spell; 0 for none, which is what a failed cursor hands out.
constexpr std::uint32_t BigEndian(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (const std::uint8_t byte : bytes)
        value = value << 8 | byte;
    return value;
}

inline void PutBigEndian32(ByteWriter& out, std::uint32_t value) {
    for (const int shift : {24, 16, 8, 0})
        out.U8(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace tessel
