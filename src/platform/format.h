// printf-style formatting for both string widths, with the conversions that the interface inherits
// from Windows: "%I64d", "%S", "%C", "%hs" and a 16-bit "%ls".
#pragma once

#include <cstdarg>
#include <cstddef>
#include <optional>
#include <span>

namespace tessel::platform {

// Like vsnprintf: writes as much as fits into `output`, which must not be empty, with a terminator,
// and gives the length of the whole text. Gives nothing when a conversion fails. `arguments` is
// left as it was, so the call can be repeated with more room.
template <class Char>
std::optional<std::size_t> FormatText(std::span<Char> output, const Char* format,
                                      va_list arguments);

}  // namespace tessel::platform
