/// @file
/// What every other header needs: the export marker and the wide character type.
#pragma once

/// Marks a class or function as part of the shared library's interface.
#define TESSEL_API __attribute__((visibility("default")))

/// One UTF-16 code unit. Literals are written `u"..."`; the C library's `wcs` functions work on
/// 32-bit characters and cannot be used on it.
using CA_WChar = char16_t;
