// printf-style formatting for both string widths, with the conversions that the interface inherits
// from Windows: "%I64d", "%S", "%C", "%hs" and a 16-bit "%ls".
#pragma once

#include <cstdarg>
#include <cstddef>
#include <optional>
#include <span>

namespace tessel::platform {

// Memory that the caller lends for the text of a long number on its way into UTF-16: this floor
// has no memory manager of its own.
struct ScratchMemory {
    void* (*allocate)(std::size_t size);
    void (*release)(void* block);
};

// Like vsnprintf: writes as much as fits into `output`, which must not be empty, with a terminator,
// and gives the length of the whole text. Gives nothing when a conversion fails, which includes a
// number of 128 characters or more in UTF-16 when `scratch` is null or has no memory left; 8-bit
// output never needs it. `arguments` is left as it was, so the call can be repeated with more room.
template <class Char>
std::optional<std::size_t> FormatText(std::span<Char> output, const Char* format, va_list arguments,
                                      const ScratchMemory* scratch = nullptr);

}  // namespace tessel::platform
