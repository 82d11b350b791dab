// The bytes that image files begin with, where a decoder needs them as well as format detection.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tessel {

using namespace std::string_view_literals;

inline constexpr auto kBmpSignature = "BM"sv;
inline constexpr auto kPngSignature = "\x89PNG\r\n\x1A\n"sv;
inline constexpr auto kJbig2Signature = "\x97JB2\r\n\x1A\n"sv;
inline constexpr auto kJp2Signature = "\0\0\0\x0CjP  \r\n\x87\n"sv;
// What is left of it in a file that lacks the box's length and type.
inline constexpr auto kJp2ShortSignature = "\r\n\x87\n"sv;

inline bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view signature) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.starts_with(signature);
}

}  // namespace tessel
