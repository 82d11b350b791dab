// Tells from a request which language its font must serve. Left to itself, fontconfig answers a
// Chinese name that it does not know with a face that has only Latin letters.
#pragma once

#include "platform/system_fonts.h"

namespace tessel::platform {

struct FontLanguage {
    const char* tag;
    // A character that every usable font has, even one that is made for a neighbouring language.
    char32_t sample;
};

// Null unless the request asks for Chinese, Japanese or Korean.
const FontLanguage* CjkLanguageOf(const FontRequest& request);

}  // namespace tessel::platform
