// The clock, the random source, the process and the environment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string_view>

namespace tessel::platform {

struct LocalTime {
    std::tm fields;
    int secondsEastOfUtc;  // The offset in force, daylight saving included.
};

// A moment, in seconds since 1970, on the local clock.
LocalTime ToLocalTime(std::time_t moment);

std::uint64_t MillisecondsSince1970();

[[nodiscard]] bool FillWithRandomBytes(std::span<std::byte> bytes);

// Never 0.
int ProcessId();

// The value of an environment variable; null when it is not set or empty.
const char* GetEnvironment(const char* name);

// Without a trailing separator; empty for the root.
std::string_view TemporaryFolder();

// Asks the system to back a large block that is about to be filled with large pages, which it sets
// up several times faster than small ones. A hint: it changes no byte, touches only the large
// pages that lie wholly inside the block, and does nothing where the system has none.
void PreferLargePages(std::span<std::uint8_t> block);

}  // namespace tessel::platform
