/*
 * Passes the whole input through a single iconv call, with a converter that is opened and closed
 * each time, so no state carries over.
 */
#include "platform/code_page.h"

#include <bit>
#include <cstdint>

#include <iconv.h>

namespace tessel::platform {

// Wide text goes in and out as raw bytes named UTF-16LE, which needs a machine that stores the low
// byte first.
static_assert(std::endian::native == std::endian::little);

std::optional<std::size_t> ConvertEncoding(const char* from, const char* to,
                                           std::span<const std::byte> input,
                                           std::span<std::byte> output) {
    iconv_t converter = iconv_open(to, from);
    if (reinterpret_cast<std::intptr_t>(converter) == -1)
        return std::nullopt;

    auto* source = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    auto* target = reinterpret_cast<char*>(output.data());
    std::size_t sourceLeft = input.size();
    std::size_t targetLeft = output.size();
    const std::size_t result = iconv(converter, &source, &sourceLeft, &target, &targetLeft);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1))
        return std::nullopt;
    // iconv counts targetLeft down as it writes: 100 bytes of room with 94 left gives 6.
    return output.size() - targetLeft;
}

}  // namespace tessel::platform
