// 0xAARRGGBB colours and the arithmetic on them. All of it is free of branches, so that the loops
// that use it can be vectorised.
#pragma once

#include <cstdint>

namespace tessel {

using Colour = std::uint32_t;

// The greatest value of a channel: full intensity, full opacity or full coverage.
inline constexpr std::uint32_t kChannelMax = 255;

inline constexpr int kAlphaShift = 24;
inline constexpr int kRedShift = 16;
inline constexpr int kGreenShift = 8;
inline constexpr int kBlueShift = 0;

inline constexpr Colour kBlack = 0xFF000000;
inline constexpr Colour kWhite = 0xFFFFFFFF;

constexpr std::uint32_t ChannelAt(Colour colour, int shift) {
    return colour >> shift & kChannelMax;
}

constexpr Colour WithChannelAt(Colour colour, int shift, std::uint32_t value) {
    return (colour & ~(kChannelMax << shift)) | value << shift;
}

constexpr std::uint32_t AlphaOf(Colour colour) {
    return ChannelAt(colour, kAlphaShift);
}

constexpr std::uint32_t RedOf(Colour colour) {
    return ChannelAt(colour, kRedShift);
}

constexpr std::uint32_t GreenOf(Colour colour) {
    return ChannelAt(colour, kGreenShift);
}

constexpr std::uint32_t BlueOf(Colour colour) {
    return ChannelAt(colour, kBlueShift);
}

constexpr Colour MakeColour(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                            std::uint32_t alpha = kChannelMax) {
    return alpha << kAlphaShift | red << kRedShift | green << kGreenShift | blue << kBlueShift;
}

constexpr Colour MakeGray(std::uint32_t level) {
    return MakeColour(level, level, level);
}

constexpr Colour WithAlpha(Colour colour, std::uint32_t alpha) {
    return WithChannelAt(colour, kAlphaShift, alpha);
}

constexpr Colour Opaque(Colour colour) {
    return colour | kBlack;
}

// The gray level of a colour; alpha is ignored. Stored images depend on the single precision and
// on the order, which take some neutral grays one level down.
constexpr std::uint8_t GrayOf(Colour colour) {
    constexpr float kRedWeight = 0.3F;
    constexpr float kGreenWeight = 0.59F;
    constexpr float kBlueWeight = 0.11F;
    // Processors convert signed numbers faster.
    const auto level = [](std::uint32_t channel) {
        return static_cast<float>(static_cast<int>(channel));
    };
    return static_cast<std::uint8_t>(static_cast<int>(level(RedOf(colour)) * kRedWeight +
                                                      level(GreenOf(colour)) * kGreenWeight +
                                                      level(BlueOf(colour)) * kBlueWeight));
}

// value / 255, truncated, for a value up to 65534.
constexpr std::uint32_t DivideBy255(std::uint32_t value) {
    return (value + 1 + (value >> 8)) >> 8;
}

// a * b / 255, truncated, for two channel values.
constexpr std::uint32_t MultiplyChannels(std::uint32_t a, std::uint32_t b) {
    return DivideBy255(a * b);
}

// The colour with its alpha multiplied by factor / 255.
constexpr Colour Faded(Colour colour, std::uint32_t factor) {
    return WithAlpha(colour, MultiplyChannels(AlphaOf(colour), factor));
}

// Red and blue lie 16 bits apart, which leaves each room for a product: one word does for both.
constexpr std::uint32_t RedAndBlueOf(Colour colour) {
    return colour & MakeColour(kChannelMax, 0, kChannelMax, 0);
}

// The opaque colour whose channels are the given products, of at most 65279, divided by 255.
constexpr Colour FromProducts(std::uint32_t redAndBlue, std::uint32_t green) {
    const std::uint32_t raised =
        redAndBlue + MakeColour(1, 0, 1, 0) + RedAndBlueOf(redAndBlue >> 8);
    return Opaque(RedAndBlueOf(raised >> 8) | DivideBy255(green) << kGreenShift);
}

// The opaque colour whose channels are (over * weight + under * (255 - weight)) / 255, truncated.
constexpr Colour Mix(Colour under, Colour over, std::uint32_t weight) {
    const std::uint32_t rest = kChannelMax - weight;
    return FromProducts(RedAndBlueOf(over) * weight + RedAndBlueOf(under) * rest,
                        GreenOf(over) * weight + GreenOf(under) * rest);
}

// The colour as it looks on white paper: its alpha thins its ink, rounded to the nearest.
constexpr Colour OverWhite(Colour colour) {
    constexpr std::uint32_t kHalf = kChannelMax / 2;
    const Colour ink = ~colour;
    return Opaque(
        ~FromProducts(RedAndBlueOf(ink) * AlphaOf(colour) + MakeColour(kHalf, 0, kHalf, 0),
                      GreenOf(ink) * AlphaOf(colour) + kHalf));
}

// The opacity of two layers together.
constexpr std::uint32_t UniteAlphas(std::uint32_t a, std::uint32_t b) {
    return a + b - MultiplyChannels(a, b);
}

}  // namespace tessel
