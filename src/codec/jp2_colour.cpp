// The colour conversions of JPEG 2000 images.

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <optional>

#include "codec/icc_profile.h"
#include "codec/jp2_image.h"

namespace tessel {
namespace {

using Samples = std::unique_ptr<OPJ_INT32, Calls<opj_image_data_free>>;

constexpr std::size_t kColours = 3;

// The samples start out unset, and the result is null when memory runs out, which callers must
// check. OpenJPEG's own allocator is used so that a component can take the array over.
Samples AllocateSamples(const opj_image_comp_t& like) {
    const std::size_t bytes = SampleCount(like) * sizeof(OPJ_INT32);
    return Samples(static_cast<OPJ_INT32*>(opj_image_data_alloc(bytes)));
}

bool HasSamples(const opj_image_comp_t& component) {
    return component.data && SampleCount(component) > 0 && HasUsablePrecision(component);
}

// sYCC

constexpr double kCrToRed = 1.402;
constexpr double kCbToGreen = 0.344;
constexpr double kCrToGreen = 0.714;
constexpr double kCbToBlue = 1.772;

bool HasKnownSampling(const opj_image_comp_t& luma, const opj_image_comp_t& cb,
                      const opj_image_comp_t& cr) {
    // This admits chroma at full size, halved across, or halved both ways. Chroma halved only
    // downwards is refused. ChromaRow relies on these limits when it turns `dx` into a shift.
    return luma.dx == 1 && luma.dy == 1 && cb.dx == cr.dx && cb.dy == cr.dy && cb.dx <= 2 &&
           cb.dy <= cb.dx;
}

// The chroma samples that serve one row of luma. An image that starts at an odd coordinate can be a
// chroma sample short of its last block.
class ChromaRow {
public:
    // Needs a chroma component that is not empty, or `h - 1` and `w - 1` would wrap. With two
    // chroma rows for five of luma, row 4 asks for chroma row 2 and gets row 1.
    ChromaRow(const opj_image_comp_t& chroma, std::size_t y)
        : m_samples(chroma.data + std::min<std::size_t>(y / chroma.dy, chroma.h - 1) * chroma.w),
          m_last(chroma.w - 1),
          m_shift(chroma.dx / 2) {}

    double operator[](std::size_t x) const { return m_samples[std::min(x >> m_shift, m_last)]; }

private:
    const OPJ_INT32* m_samples;
    std::size_t m_last;
    unsigned int m_shift;
};

// Red replaces the luma.
void ConvertSycc(std::span<const opj_image_comp_t> ycc, OPJ_INT32* green, OPJ_INT32* blue) {
    const opj_image_comp_t& luma = ycc[0];
    const auto mid = static_cast<double>(MidSample(luma));
    const std::int64_t max = MaxSample(luma);
    // The term loses its fraction before the sum, which is taken in 64 bits and then clamped. With
    // a maximum of 255, a sample of 250 and a term of 14.02 come to 264 and are stored as 255.
    const auto plus = [max](OPJ_INT32 sample, double term) {
        const std::int64_t sum = sample + static_cast<std::int64_t>(term);
        return static_cast<OPJ_INT32>(std::clamp<std::int64_t>(sum, 0, max));
    };
    const std::size_t width = luma.w;
    for (std::size_t y = 0, i = 0; y < luma.h; ++y) {
        const ChromaRow cbRow(ycc[1], y);
        const ChromaRow crRow(ycc[2], y);
        for (std::size_t x = 0; x < width; ++x, ++i) {
            // Kept aside because red overwrites this very element, while green and blue still need
            // the luma. For luma 100, cb 10 and cr 20 the results are 128, 83 and 117.
            const OPJ_INT32 sample = luma.data[i];
            const double cb = cbRow[x] - mid;
            const double cr = crRow[x] - mid;
            luma.data[i] = plus(sample, kCrToRed * cr);
            green[i] = plus(sample, -(kCbToGreen * cb + kCrToGreen * cr));
            blue[i] = plus(sample, kCbToBlue * cb);
        }
    }
}

// Takes ownership of `samples` and frees the old chroma, so it may run only once the conversion
// has read both chroma components. The size and sampling must follow, as the new array is laid out
// like the luma.
void ReplaceChroma(opj_image_comp_t& chroma, Samples samples, const opj_image_comp_t& luma) {
    opj_image_data_free(std::exchange(chroma.data, samples.release()));
    chroma.w = luma.w;
    chroma.h = luma.h;
    chroma.dx = luma.dx;
    chroma.dy = luma.dy;
}

// ICC profiles

constexpr std::size_t kPixelsAtOnce = 1024;

// The layout in which Little CMS is to get the image; nothing when the profile does not fit it.
std::optional<cmsUInt32Number> InputLayout(cmsColorSpaceSignature space, const opj_image_t& image) {
    const auto components = ComponentsOf(image);
    const opj_image_comp_t& first = components.front();
    const bool isDeep = first.prec > 8;
    if (components.size() < kColours) {
        // A second component would be alpha, which plays no part in the choice of layout.
        if (space == cmsSigGrayData && HasSamples(first))
            return isDeep ? TYPE_GRAY_16 : TYPE_GRAY_8;
        return std::nullopt;
    }
    // Transform takes its sample count and maximum from the first component alone, so the other
    // two have to match it.
    for (const opj_image_comp_t& colour : components.first<kColours>()) {
        if (!HasSamples(colour) || !AreAlike(first, colour))
            return std::nullopt;
    }
    if (space == cmsSigRgbData)
        return isDeep ? TYPE_RGB_16 : TYPE_RGB_8;
    // Words are used whatever the precision, so the caller has to judge the depth by the layout
    // and not by the image.
    if (space == cmsSigYCbCrData)
        return TYPE_YCbCr_16;
    return std::nullopt;
}

// Makes room for green and blue behind the gray component. OpenJPEG frees the array of components,
// so the longer one is taken from another image of its making.
bool AddGreenAndBlue(opj_image_t& image) {
    const opj_image_comp_t gray = image.comps[0];
    // Four descriptions suffice because the caller passes at most two components, and two are
    // added.
    std::array<opj_image_cmptparm_t, kColours + 1> descriptions = {};
    const OpjImagePtr donor(
        opj_image_tile_create(image.numcomps + kColours - 1, descriptions.data(), OPJ_CLRSPC_SRGB));
    // Everything that can fail is done before the first swap, so a failure leaves the image as it
    // was.
    std::array<Samples, 2> added = {AllocateSamples(gray), AllocateSamples(gray)};
    if (!donor || !added[0] || !added[1])
        return false;

    // Gray keeps the first place and alpha moves from the second to the fourth, behind the
    // colours.
    std::swap(donor->comps[0], image.comps[0]);
    if (image.numcomps > 1)
        std::swap(donor->comps[kColours], image.comps[1]);
    for (std::size_t i = 0; i < added.size(); ++i) {
        donor->comps[i + 1] = gray;
        // Replaces the pointer copied from gray, which would otherwise have three components
        // sharing, and later freeing, one array.
        donor->comps[i + 1].data = added[i].release();
    }
    // The donor leaves with the old array and its count, and releases them when it goes out of
    // scope.
    std::swap(donor->comps, image.comps);
    std::swap(donor->numcomps, image.numcomps);
    return true;
}

// Little CMS takes whole bytes or words, so other precisions are stretched to those and back.
template <class Sample>
void Transform(cmsHTRANSFORM transform, std::size_t inputs,
               std::span<opj_image_comp_t> components) {
    constexpr std::int64_t kFull = std::numeric_limits<Sample>::max();
    const std::int64_t max = MaxSample(components.front());
    const std::size_t total = SampleCount(components.front());
    std::array<Sample, kColours * kPixelsAtOnce> before, after;
    // Works through the image in pieces that fit the two fixed buffers: 2500 samples are done as
    // 1024, 1024 and 452.
    for (std::size_t first = 0; first < total; first += kPixelsAtOnce) {
        const std::size_t count = std::min(kPixelsAtOnce, total - first);
        // Gathers the separate components into interleaved pixels, with signed samples shifted to
        // start at zero.
        for (std::size_t c = 0; c < inputs; ++c) {
            const OPJ_INT32* samples = components[c].data + first;
            const std::int64_t offset = SignOffset(components[c]);
            for (std::size_t i = 0; i < count; ++i)
                before[i * inputs + c] =
                    static_cast<Sample>(Rescale(samples[i] + offset, max, kFull));
        }
        cmsDoTransform(transform, before.data(), after.data(), static_cast<cmsUInt32Number>(count));
        // Three colours come out even when one gray went in, so green and blue must exist by now.
        // A fourth component is never touched.
        for (std::size_t c = 0; c < kColours; ++c) {
            OPJ_INT32* samples = components[c].data + first;
            const std::int64_t offset = SignOffset(components[c]);
            for (std::size_t i = 0; i < count; ++i)
                samples[i] =
                    static_cast<OPJ_INT32>(Rescale(after[i * kColours + c], kFull, max) - offset);
        }
    }
}

}  // namespace

// False means only that memory ran out. An image whose sampling or samples do not suit is
// reported, left unchanged and still counts as success, so that it can be shown as it is.
bool CA_OpjSyccToRgb(opj_image_t* image) {
    if (image->numcomps < kColours) {
        image->color_space = OPJ_CLRSPC_GRAY;
        return true;
    }
    const auto ycc = ComponentsOf(*image).first<kColours>();
    if (!HasKnownSampling(ycc[0], ycc[1], ycc[2]) ||
        !std::all_of(ycc.begin(), ycc.end(), HasSamples)) {
        std::fputs("color_sycc_to_rgb\n\tCAN NOT CONVERT\n", stderr);
        return true;
    }
    Samples green = AllocateSamples(ycc[0]);
    Samples blue = AllocateSamples(ycc[0]);
    if (!green || !blue)
        return false;
    ConvertSycc(ycc, green.get(), blue.get());
    ReplaceChroma(ycc[1], std::move(green), ycc[0]);
    ReplaceChroma(ycc[2], std::move(blue), ycc[0]);
    image->color_space = OPJ_CLRSPC_SRGB;
    return true;
}

// A profile that is missing, unfit or refused by Little CMS leaves the image alone and gives true;
// false means that there was no room for green and blue.
bool CA_OpjApplyIccProfile(opj_image_t* image) {
    const IccProfile profile = OpenIccProfile({image->icc_profile_buf, image->icc_profile_len});
    const auto layout =
        profile ? InputLayout(cmsGetColorSpace(profile.get()), *image) : std::nullopt;
    if (!layout)
        return true;
    const bool isDeep = T_BYTES(*layout) == sizeof(std::uint16_t);
    const IccTransform transform =
        MakeTransformToSrgb(profile, *layout, isDeep ? TYPE_RGB_16 : TYPE_RGB_8,
                            cmsGetHeaderRenderingIntent(profile.get()));
    if (!transform)
        return true;
    // Done only once the transform exists, so that a gray image is not widened for nothing. The
    // components are fetched again below, since this exchanges their array.
    if (image->numcomps < kColours && !AddGreenAndBlue(*image))
        return false;
    const auto apply = isDeep ? Transform<std::uint16_t> : Transform<std::uint8_t>;
    apply(transform.get(), T_CHANNELS(*layout), ComponentsOf(*image));
    image->color_space = OPJ_CLRSPC_SRGB;
    return true;
}

}  // namespace tessel
