// Embedded OpenType (EOT), a wrapper around a font file.
#pragma once

#include <cstdint>
#include <span>

namespace tessel {

// A font file whose bytes are all XORed with `mask`.
struct MaskedFont {
    std::span<const std::uint8_t> bytes;
    std::uint8_t mask = 0;
};

// The font inside the wrapper; the block itself unless it is a well-formed wrapper.
MaskedFont UnwrapEmbeddedOpenType(std::span<const std::uint8_t> block);

}  // namespace tessel
