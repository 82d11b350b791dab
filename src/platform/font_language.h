// Tells from a request which language its font must serve. Left to itself, fontconfig answers a
// Chinese name that it does not know with a face that has only Latin letters.
#pragma once

#include <string_view>

#include "platform/system_fonts.h"

namespace tessel::platform {

struct FontLanguage {
    const char* tag;
    // A character that every usable font has, even one that is made for a neighbouring language.
    char32_t sample;
};

// Null unless the request asks for Chinese, Japanese or Korean. A request without a name or a
// character set, which is one for the default font, asks for the language of the user's locale.
const FontLanguage* CjkLanguageOf(const FontRequest& request);

// The language of a locale's name, such as "zh_TW.UTF-8"; null unless it is one of those three.
const FontLanguage* CjkLanguageOfLocale(std::string_view locale);

}  // namespace tessel::platform
