// From the components that OpenJPEG has decoded to a bitmap.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <openjpeg.h>

#include "foundation/buffer.h"
#include "graphics/dib_util.h"

namespace tessel {

using OpjImagePtr = std::unique_ptr<opj_image_t, Calls<opj_image_destroy>>;

inline std::span<opj_image_comp_t> ComponentsOf(const opj_image_t& image) {
    return {image.comps, image.numcomps};
}

inline std::size_t SampleCount(const opj_image_comp_t& component) {
    return std::size_t{component.w} * component.h;
}

// A palette may claim more bits than a sample has room for.
inline bool HasUsablePrecision(const opj_image_comp_t& component) {
    return component.prec >= 1 && component.prec <= 32;
}

// Half of the range of a component of usable precision.
inline std::int64_t MidSample(const opj_image_comp_t& component) {
    return std::int64_t{1} << (component.prec - 1);
}

inline std::int64_t MaxSample(const opj_image_comp_t& component) {
    return 2 * MidSample(component) - 1;
}

// Moves a value from the range 0 to `from` into the range 0 to `to`, rounding to the nearest.
inline std::int64_t Rescale(std::int64_t value, std::int64_t from, std::int64_t to) {
    return from == to ? value : (value * to + from / 2) / from;
}

// What makes its samples unsigned.
inline std::int64_t SignOffset(const opj_image_comp_t& component) {
    return component.sgnd ? MidSample(component) : 0;
}

// Whether two components have their samples at the same places, and of the same precision.
bool AreAlike(const opj_image_comp_t& a, const opj_image_comp_t& b);

// The two conversions leave an image that they do not fit as it is. False means that memory ran
// out.

// Converts luma and chroma, sampled 4:4:4, 4:2:2 or 4:2:0, to R, G and B.
[[nodiscard]] bool CA_OpjSyccToRgb(opj_image_t* image);
// Converts from the image's own profile to sRGB. A gray component becomes three.
[[nodiscard]] bool CA_OpjApplyIccProfile(opj_image_t* image);

// Whether the bitmap for `count` components of that size stays within the limit.
bool OpjImageFitsDib(const opj_image_comp_t& first, std::uint32_t count);
// What that bitmap takes.
double OpjImageDibBytes(const opj_image_comp_t& first, std::uint32_t count);
// Eight bits of each component; null when those that are shown are not all alike or memory runs
// out. The second of two components is always alpha; `hasAlpha` says so of the fourth of four. Of
// five or more, the first three are shown, or the first alone when the image is gray.
[[nodiscard]] DibPtr CA_OpjImageToDib(const opj_image_t* image, bool hasAlpha = false);

}  // namespace tessel
