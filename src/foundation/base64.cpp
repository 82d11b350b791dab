/*
 * Converts bytes to Base64 text and back. Both directions use an unsigned int as a queue of bits:
 * input is shifted in at the low end and taken out again as soon as enough bits have gathered.
 */
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <tessel/system.h>

#include "foundation/checked.h"

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kDigitBits = 6;
constexpr int kNoDigit = -1;

constexpr auto kDigitValues = [] {
    std::array<std::int8_t, UCHAR_MAX + 1> values{};
    values.fill(kNoDigit);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}();

int DigitValue(char c) {
    return kDigitValues[static_cast<unsigned char>(c)];
}

}  // namespace

CCA_String CA_Base64Encode(const unsigned char* data, int size) {
    if (!data || size < 1)
        return {};
    const int groups = (size - 1) / 3 + 1;
    // Filling with '=' puts the padding in place beforehand. An overflowing length becomes 0 and
    // gives an empty text.
    CCA_String text('=', tessel::CheckedMul<int>(groups, 4).value_or(0));
    if (text.IsEmpty())
        return text;

    char* end = text.GetBuffer(0);
    unsigned int bits = 0;
    int bitCount = 0;
    for (int i = 0; i < size; ++i) {
        bits = bits << CHAR_BIT | data[i];
        for (bitCount += CHAR_BIT; bitCount >= kDigitBits; bitCount -= kDigitBits)
            *end++ = kAlphabet[(bits >> (bitCount - kDigitBits)) % kAlphabet.size()];
    }
    // Zero bits fill up the last digit: the byte 0x4D gives 'T' for 010011 and 'Q' for 01 and four
    // zeros, so the text is "TQ==".
    if (bitCount > 0)
        *end = kAlphabet[(bits << (kDigitBits - bitCount)) % kAlphabet.size()];
    return text;
}

CCA_String CA_Base64Decode(const char* text, int length) {
    // The terminator is no digit, so it ends a text of unknown length by itself.
    const int limit = length == -1 ? INT_MAX : length;
    int digits = 0;
    while (text && digits < limit && DigitValue(text[digits]) != kNoDigit)
        ++digits;
    // Bits short of a whole byte are dropped: the 2 digits of "TQ" hold 12 bits and give 1 byte.
    // The product is 64 bits wide because six times the digits can exceed an int.
    CCA_String bytes('\0', static_cast<int>(std::int64_t{digits} * kDigitBits / CHAR_BIT));
    if (bytes.IsEmpty())
        return bytes;

    char* end = bytes.GetBuffer(0);
    unsigned int bits = 0;
    int bitCount = 0;
    for (int i = 0; i < digits; ++i) {
        bits = bits << kDigitBits | static_cast<unsigned int>(DigitValue(text[i]));
        bitCount += kDigitBits;
        if (bitCount >= CHAR_BIT) {
            bitCount -= CHAR_BIT;
            *end++ = static_cast<char>(bits >> bitCount);
        }
    }
    return bytes;
}
