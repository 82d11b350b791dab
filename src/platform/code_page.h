// The named code pages, through the C library's iconv.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace tessel::platform {

// The name of the encoding that char16_t text is in.
inline constexpr const char* kWideEncoding = "UTF-16LE";

// Converts all of `input`, and gives the number of bytes written. Gives nothing when any of it is
// invalid, cannot be represented or does not fit.
std::optional<std::size_t> ConvertEncoding(const char* from, const char* to,
                                           std::span<const std::byte> input,
                                           std::span<std::byte> output);

}  // namespace tessel::platform
