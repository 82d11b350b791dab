// Conversion between UTF-8, which is also the local code page, and UTF-16.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessel::platform {

enum class OnInvalid { Fail, Replace };

inline constexpr char32_t kFirstSupplementary = 0x10000;

constexpr bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

constexpr bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Takes one code point off the front of the text. A lone surrogate stands for itself.
constexpr char32_t TakeCodePoint(std::u16string_view& text) {
    const char32_t first = text.front();
    text.remove_prefix(1);
    if (!IsHighSurrogate(first) || text.empty() || !IsLowSurrogate(text.front()))
        return first;
    const char32_t second = text.front();
    text.remove_prefix(1);
    return kFirstSupplementary + ((first & 0x3FF) << 10 | (second & 0x3FF));
}

// Takes one code point off the front of the text. An ill-formed sequence is taken as far as it
// could have been valid, as Unicode recommends, and gives a lone surrogate.
constexpr char32_t TakeCodePoint(std::string_view& text) {
    constexpr char32_t kIllFormed = 0xDC00;
    const auto lead = static_cast<unsigned char>(text.front());
    text.remove_prefix(1);
    if (lead < 0x80)
        return lead;
    if (lead < 0xC2 || lead > 0xF4)
        return kIllFormed;

    // The range of the second byte rules out overlong forms, surrogates and values past U+10FFFF.
    unsigned int low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned int high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    int trailing = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t code = lead & (0x3FU >> trailing);
    for (; trailing > 0; --trailing, low = 0x80, high = 0xBF) {
        const unsigned int byte = text.empty() ? 0 : static_cast<unsigned char>(text.front());
        if (byte < low || byte > high)
            return kIllFormed;
        code = code << 6 | (byte & 0x3F);
        text.remove_prefix(1);
    }
    return code;
}

// Gives the code units of a code point, which is not validated, to `put`.
template <class Char>
constexpr void PutCodePoint(char32_t code, auto&& put) {
    const auto emit = [&](char32_t unit) { put(static_cast<Char>(unit)); };
    if constexpr (sizeof(Char) == sizeof(char16_t)) {
        if (code < kFirstSupplementary)
            return emit(code);
        emit(0xD7C0 + (code >> 10));
        emit(0xDC00 + (code & 0x3FF));
    } else {
        if (code < 0x80)
            return emit(code);
        if (code < 0x800) {
            emit(0xC0 | code >> 6);
        } else {
            if (code < kFirstSupplementary) {
                emit(0xE0 | code >> 12);
            } else {
                emit(0xF0 | code >> 18);
                emit(0x80 | (code >> 12 & 0x3F));
            }
            emit(0x80 | (code >> 6 & 0x3F));
        }
        emit(0x80 | (code & 0x3F));
    }
}

// Gives the text to `put` as code units of type To; false when it stopped at something invalid.
template <class To, class From>
constexpr bool Transcode(std::basic_string_view<From> text, OnInvalid onInvalid, auto&& put) {
    constexpr char32_t kReplacement = 0xFFFD;
    while (!text.empty()) {
        char32_t code = TakeCodePoint(text);
        if (IsHighSurrogate(code) || IsLowSurrogate(code)) {
            if (onInvalid == OnInvalid::Fail)
                return false;
            code = kReplacement;
        }
        PutCodePoint<To>(code, put);
    }
    return true;
}

}  // namespace tessel::platform
