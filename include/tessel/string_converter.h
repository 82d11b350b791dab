/// @file
/// Conversion between UTF-16, UTF-8, UCS-4 and the code pages.
#pragma once

#include <tessel/array.h>
#include <tessel/string.h>

/// The code pages that CCA_StringConverter knows.
enum CA_StringEncoding : int {
    CA_StringEncoding_Ansi = 0,       ///< Windows-1252.
    CA_StringEncoding_Arabic = 1,     ///< ISO 8859-6.
    CA_StringEncoding_Greek = 2,      ///< ISO 8859-7.
    CA_StringEncoding_Hebrew = 3,     ///< ISO 8859-8.
    CA_StringEncoding_Cyrillic = 4,   ///< Windows-1251.
    CA_StringEncoding_Thai = 5,       ///< Windows-874.
    CA_StringEncoding_Turkish = 6,    ///< Windows-1254.
    CA_StringEncoding_Gb2312 = 7,     ///< GB 2312.
    CA_StringEncoding_Gb18030 = 8,    ///< GB 18030.
    CA_StringEncoding_Big5 = 9,       ///< Big5.
    CA_StringEncoding_ShiftJis = 10,  ///< Shift JIS.
    CA_StringEncoding_Hangul = 11,    ///< Windows-949.
    CA_StringEncoding_Johab = 12,     ///< Windows-1361.
};

/// Converts text between encodings, on any thread.
///
/// A length of -1 means up to the terminator. Null text, text that starts with a zero, and every
/// failure give an empty result, never a partial one.
class TESSEL_API CCA_StringConverter {
public:
    /// From a code page to UTF-16; empty when any byte is invalid.
    static CCA_WString mbs_to_unicode(CA_StringEncoding encoding, const char* text,
                                      int length = -1);
    /// From UTF-16 to a code page; empty when the code page lacks any of the characters.
    static CCA_String unicode_to_mbs(CA_StringEncoding encoding, const CA_WChar* text,
                                     int length = -1);

    /// From UTF-8 to UTF-16; empty when any byte is invalid.
    static CCA_WString utf8_to_unicode(const char* text, int length = -1);
    /// From UTF-16 to UTF-8; empty when there is a lone surrogate.
    static CCA_String unicode_to_utf8(const CA_WChar* text, int length = -1);

    /// From the local code page, which is UTF-8 whatever the locale. Invalid bytes become U+FFFD.
    static CCA_WString local_to_unicode(const char* text, int length = -1);
    /// To the local code page, which is UTF-8 whatever the locale. Lone surrogates become U+FFFD.
    static CCA_String unicode_to_local(const CA_WChar* text, int length = -1);

    /// One element for each code point. A lone surrogate keeps its value.
    static CCA_ArrayTemplate<unsigned int> unicode_to_ucs4(const CA_WChar* text, int length = -1);
    /// From `count` code points, which are not validated.
    static CCA_WString ucs4_to_unicode(const unsigned int* codes, int count);

    /// The bytes of `c` in a code page, the first one lowest; 0 when it has none.
    static unsigned int unicode_to_charcode(CA_StringEncoding encoding, CA_WChar c);
    /// The inverse of unicode_to_charcode(); 0 when `code` is no character.
    static CA_WChar charcode_to_unicode(CA_StringEncoding encoding, unsigned int code);
};
