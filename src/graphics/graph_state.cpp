/*
 * Combines two colours by their alphas and derives hue, saturation and brightness from red, green
 * and blue. CompositeHSBColor leaves the work to Combine, where saturation and brightness only
 * decide whether channels are multiplied or averaged; the mixing itself is done on red, green and
 * blue.
 */
#include <algorithm>

#include <tessel/graph_state.h>

#include "graphics/colour.h"

using namespace tessel;

namespace {

// Red, green and blue lie a third of the circle apart, with a mixed colour halfway between.
float HueOf(int r, int g, int b) {
    constexpr int kSixth = 60;
    constexpr float kGreenHue = 120;
    constexpr float kBlueHue = 240;
    constexpr float kCircle = 360;
    const auto [least, greatest] = std::minmax({r, g, b});
    // Greys have no hue, and leaving here keeps the spread above zero for the division.
    if (least == greatest)
        return 0;
    const auto turn = [spread = static_cast<float>(greatest - least)](int difference) {
        return static_cast<float>(difference * kSixth) / spread;
    };
    // With green below blue the turn is negative and wraps: 255, 0, 128 gives about -30 + 360 =
    // 330.
    if (greatest == r)
        return g < b ? turn(g - b) + kCircle : turn(g - b);
    return greatest == g ? turn(b - r) + kGreenHue : turn(r - g) + kBlueHue;
}

bool IsNearWhite(Colour colour) {
    constexpr float kMaxSaturation = 43;  // Out of 255.
    constexpr float kMinBrightness = 221;
    float hue = 0;
    float saturation = 0;
    float brightness = 0;
    rgb2hsb(RedOf(colour), GreenOf(colour), BlueOf(colour), hue, saturation, brightness);
    // The colour 230, 200, 200 passes, with 30 / 230 * 255 = 33 and a brightness of 230.
    return saturation * kChannelMax <= kMaxSaturation && brightness >= kMinBrightness;
}

Colour MultiplyOrAverage(Colour first, Colour second) {
    const bool multiply = IsNearWhite(first) || IsNearWhite(second);
    const auto combine = [=](std::uint32_t a, std::uint32_t b) {
        return multiply ? MultiplyChannels(a, b) : (a + b) / 2;
    };
    return MakeColour(combine(RedOf(first), RedOf(second)),
                      combine(GreenOf(first), GreenOf(second)),
                      combine(BlueOf(first), BlueOf(second)));
}

Colour Combine(Colour first, Colour second) {
    // These two returns also leave both alphas above zero before the division by the united alpha.
    if (AlphaOf(second) == 0)
        return first;
    if (AlphaOf(first) == 0)
        return second;
    const Colour overFirst = Mix(first, MultiplyOrAverage(first, second), AlphaOf(second));
    const std::uint32_t alpha = UniteAlphas(AlphaOf(first), AlphaOf(second));
    return WithAlpha(Mix(second, overFirst, AlphaOf(first) * kChannelMax / alpha), alpha);
}

}  // namespace

void CCA_GraphState::Copy(const CCA_GraphState& other) {
    *this = other;
}

int CompositeHSBColor(unsigned int first, unsigned int second, unsigned int* out) {
    if (out)
        *out = Combine(first, second);
    return 1;
}

void rgb2hsb(unsigned char r, unsigned char g, unsigned char b, float& hue, float& saturation,
             float& brightness) {
    const auto [least, greatest] = std::minmax({r, g, b});
    hue = HueOf(r, g, b);
    brightness = greatest;
    // For 200, 100, 50 this is 150 / 200 = 0.75; black is set apart because it would divide by
    // zero.
    saturation = greatest == 0 ? 0 : static_cast<float>(greatest - least) / brightness;
}
