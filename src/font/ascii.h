// Comparing font names with the library's own ASCII words, whatever the case and the locale.
#pragma once

#include <algorithm>
#include <string_view>

namespace tessel {

inline bool SameLetter(char16_t a, char16_t b) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; };
    return lower(a) == lower(b);
}

inline bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    return std::ranges::equal(a, b, SameLetter);
}

inline bool ContainsNoCase(std::u16string_view text, std::u16string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), SameLetter) !=
           text.end();
}

}  // namespace tessel
