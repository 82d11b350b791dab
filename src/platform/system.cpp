/*
 * Wraps clock, random, process, environment and memory calls of the C library and Linux in small
 * functions that keep no state between calls, apart from a lock around the time zone.
 */
#include "platform/system.h"

#include <chrono>
#include <cstdlib>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace tessel::platform {

LocalTime ToLocalTime(std::time_t moment) {
    // The C library has a lock of its own for the time zone, but the thread sanitizer cannot see
    // it.
    static std::mutex zoneMutex;
    const std::lock_guard lock(zoneMutex);

    LocalTime time{};
    // localtime_r need not look at TZ by itself, so the zone is read anew here.
    tzset();
    localtime_r(&moment, &time.fields);
    time.secondsEastOfUtc = static_cast<int>(time.fields.tm_gmtoff);
    return time;
}

std::uint64_t MillisecondsSince1970() {
    const auto elapsed = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(elapsed / std::chrono::milliseconds(1));
}

bool FillWithRandomBytes(std::span<std::byte> bytes) {
    return getentropy(bytes.data(), bytes.size()) == 0;
}

int ProcessId() {
    return getpid();
}

const char* GetEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

std::string_view TemporaryFolder() {
    const char* value = GetEnvironment("TMPDIR");
    std::string_view folder = value ? value : "/tmp";
    // Slashes alone give npos, and npos + 1 wraps to 0, so the whole text is cut; "/tmp//" keeps 4
    // of its 6 characters.
    folder.remove_suffix(folder.size() - (folder.find_last_not_of('/') + 1));
    return folder;
}

void PreferLargePages(std::span<std::uint8_t> block) {
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(block.data());
    // Rounds inwards to 2 MiB: a block from 3 to 9 MiB gives 4 to 8, while one from 3 to 5 gives 4
    // and 4, so nothing is asked.
    const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (start + block.size()) & ~(kLargePage - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace tessel::platform
