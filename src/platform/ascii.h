// Ignoring the case of ASCII letters, in UTF-8 or UTF-16 and whatever the locale.
#pragma once

#include <algorithm>
#include <string_view>

namespace tessel::platform {

template <class Char>
constexpr Char LowerAscii(Char c) {
    // The bytes of a multi-byte UTF-8 character lie outside this range, whether char is signed or
    // not, and so pass through unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <class Char>
constexpr Char UpperAscii(Char c) {
    return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c;
}

template <class Char>
constexpr bool SameLetter(Char a, Char b) {
    return LowerAscii(a) == LowerAscii(b);
}

inline bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    return std::ranges::equal(a, b, SameLetter<char16_t>);
}

inline bool EqualNoCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, SameLetter<char>);
}

inline bool StartsWithNoCase(std::string_view text, std::string_view start) {
    // substr stops at the end of a shorter text, and equal then sees two different lengths: "f"
    // does not start with "fz".
    return std::ranges::equal(text.substr(0, start.size()), start, SameLetter<char>);
}

// Char is deduced from `text` alone, since decltype keeps `word` out of it. An empty word is found
// in a text that has characters, but not in an empty one.
template <class Char>
bool ContainsNoCase(std::basic_string_view<Char> text, decltype(text) word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), SameLetter<Char>) !=
           text.end();
}

}  // namespace tessel::platform
