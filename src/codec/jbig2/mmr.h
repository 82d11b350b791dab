// Two-dimensional fax coding (ITU-T T.6) of a JBIG2 region whose MMR flag is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tessel {

// Where decoded rows go: `height` rows of `width` pixels, `pitch` bytes apart, one bit a pixel with
// the first pixel in the top bit of its byte, and 1 for black.
struct MmrRows {
    std::uint8_t* first = nullptr;
    std::size_t pitch = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Decodes the rows from `data`, which must all be white (0) beforehand: only black pixels are
// written, so rows that the data never reach cost nothing. An end-of-block code, or data that run
// out, ends the region early and leaves the rows below white. The work is in proportion to the data
// and the black pixels that they draw, the memory to the data.
// @return The bytes that the region took, its end-of-block code included, counted to the last byte
//         begun (all of them when they ran out); nothing for a code that is not allowed here
//         (uncompressed mode and the other extensions among them), a run past the end of a row,
//         a row too wide, or memory that ran out.
std::optional<std::size_t> DecodeMmr(std::span<const std::uint8_t> data, const MmrRows& rows);

}  // namespace tessel
