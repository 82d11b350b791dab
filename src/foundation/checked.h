// Arithmetic on sizes and offsets that come from files or callers, and the one way from floating
// point to integers.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace tessel {

// The exact result as a T, whatever the operands' types; nothing when it does not fit.
template <std::integral T>
[[nodiscard]] constexpr std::optional<T> CheckedAdd(std::integral auto a, std::integral auto b) {
    T result{};
    return __builtin_add_overflow(a, b, &result) ? std::nullopt : std::optional<T>(result);
}

template <std::integral T>
[[nodiscard]] constexpr std::optional<T> CheckedMul(std::integral auto a, std::integral auto b) {
    T result{};
    return __builtin_mul_overflow(a, b, &result) ? std::nullopt : std::optional<T>(result);
}

template <std::integral T>
[[nodiscard]] constexpr std::optional<T> CheckedCast(std::integral auto value) {
    return CheckedAdd<T>(value, 0);
}

// Whether `size` bytes at `offset` lie inside `total` bytes.
[[nodiscard]] constexpr bool RangeFits(std::uint64_t offset, std::uint64_t size,
                                       std::uint64_t total) {
    return offset <= total && size <= total - offset;
}

// Truncates towards zero and stops at the ends of the range; NaN gives 0.
[[nodiscard]] constexpr int SaturateToInt(std::floating_point auto value) {
    using Limits = std::numeric_limits<int>;
    const double wide = value;
    if (wide >= Limits::max())
        return Limits::max();
    if (wide > Limits::min())
        return static_cast<int>(wide);
    return wide < 0 ? Limits::min() : 0;
}

[[nodiscard]] constexpr int SaturateToInt(std::int64_t value) {
    using Limits = std::numeric_limits<int>;
    return static_cast<int>(std::clamp<std::int64_t>(value, Limits::min(), Limits::max()));
}

}  // namespace tessel
