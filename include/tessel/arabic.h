/// @file
/// Contextual shaping of Arabic text.
#pragma once

#include <tessel/base.h>

/// Replaces each Arabic letter by its isolated, initial, medial or final presentation form, and a
/// lam directly before an alef by their ligature. Everything else is copied; nothing is reordered.
/// @param text UTF-16 text in logical order.
/// @param count Its length.
/// @param[out] out The terminated result, which the caller releases with `free` (not
///                 CA_FreeMemory()); null when memory runs out.
/// @param[out] outCount The length of the result, at most `count`.
TESSEL_API void CA_ConvertArabic(const unsigned short* text, int count, unsigned short*& out,
                                 int& outCount);

/// 1 when `c` lies in one of Unicode's Arabic blocks, else 0.
TESSEL_API int CA_IsArabic(unsigned short c);
