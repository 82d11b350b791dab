/// @file
/// Stroke settings, and a rule for combining two colours.
#pragma once

#include <tessel/array.h>
#include <tessel/base.h>
#include <tessel/memory.h>

/// The stroke settings that a caller keeps with a drawing device. The library interprets none of
/// them.
class TESSEL_API CCA_GraphState : public CCA_Object {
public:
    /// Takes on all settings of `other`. When memory runs out, the dashes stay as they were.
    void Copy(const CCA_GraphState& other);

    float lineWidth = 0.353F;            ///< By default that of OFD pages, in millimetres.
    int reserved1 = 0;                   ///< For the caller's use.
    int reserved2 = 0;                   ///< For the caller's use.
    float miterLimit = 10;               ///< The limit on the length of a mitred join.
    unsigned int reserved3 = 0;          ///< For the caller's use.
    CCA_ArrayTemplate<float> dashArray;  ///< The lengths of the dashes and the gaps.
};

/// Combines two 0xAARRGGBB colours: multiplies them when either is nearly white and averages them
/// otherwise, then weighs the result by their alphas. A transparent colour leaves the other as it
/// is.
/// @param first,second The colours.
/// @param out Receives the result, unless null.
/// @return Always 1.
TESSEL_API int CompositeHSBColor(unsigned int first, unsigned int second, unsigned int* out);

/// Converts a colour to its hue (degrees, from 0 up to 360), saturation (0 to 1) and brightness (0
/// to 255).
TESSEL_API void rgb2hsb(unsigned char r, unsigned char g, unsigned char b, float& hue,
                        float& saturation, float& brightness);
