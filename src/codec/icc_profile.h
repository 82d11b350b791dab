// Conversion from an image's own colour profile to sRGB, on Little CMS.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <lcms2.h>

#include "foundation/buffer.h"

namespace tessel {

using IccProfile = std::unique_ptr<void, Calls<cmsCloseProfile>>;
using IccTransform = std::unique_ptr<void, Calls<cmsDeleteTransform>>;

// Null when the bytes are not a profile.
[[nodiscard]] IccProfile OpenIccProfile(std::span<const std::uint8_t> bytes);

// A transform for cmsDoTransform, which may outlive the profile. The layouts are Little CMS's
// TYPE_ values. Null when the profile is null, or unfit for the layout or the intent.
[[nodiscard]] IccTransform MakeTransformToSrgb(const IccProfile& profile,
                                               cmsUInt32Number inputLayout,
                                               cmsUInt32Number outputLayout,
                                               cmsUInt32Number intent);

}  // namespace tessel
