/*
 * Wraps Little CMS so that profiles and transforms are released by their owners, and a null from
 * one step can be passed on to the next.
 */
#include "codec/icc_profile.h"

#include "foundation/checked.h"

namespace tessel {

IccProfile OpenIccProfile(std::span<const std::uint8_t> bytes) {
    const auto size = CheckedCast<cmsUInt32Number>(bytes.size());
    if (!size || bytes.empty())
        return nullptr;
    return IccProfile(cmsOpenProfileFromMem(bytes.data(), *size));
}

IccTransform MakeTransformToSrgb(const IccProfile& profile, cmsUInt32Number inputLayout,
                                 cmsUInt32Number outputLayout, cmsUInt32Number intent) {
    // A null profile leaves `srgb` null as well, so the one test below covers both.
    const IccProfile srgb(profile ? cmsCreate_sRGBProfile() : nullptr);
    if (!srgb)
        return nullptr;
    return IccTransform(
        cmsCreateTransform(profile.get(), inputLayout, srgb.get(), outputLayout, intent, 0));
}

}  // namespace tessel
