// Temporary names and UUIDs.

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

#include <tessel/system.h>

#include "platform/system.h"

using namespace tessel;

namespace {

// Overwrites the object's own bytes, so it suits only plain numbers and structs of them; false
// means that no random bytes were to be had.
bool Randomise(auto& value) {
    return platform::FillWithRandomBytes(std::as_writable_bytes(std::span(&value, 1)));
}

class UuidGenerator {
public:
    CCA_String Next() {
        constexpr unsigned int kVersionOne = 0x1000;
        constexpr unsigned int kVariant = 0x8000;
        constexpr unsigned int kSequenceBits = 0x3FFF;
        constexpr unsigned int kRandomNode = 0x100;  // The multicast bit: no network card has it.

        // Held until the text is formatted, since NextTime may change the sequence that is printed
        // with its time.
        const std::lock_guard lock(m_mutex);
        CCA_String text;
        // A forked process inherits all of this, and would repeat its parent's UUIDs.
        const int process = platform::ProcessId();
        // The initial 0 makes the first call draw an identity. When drawing fails, `m_process`
        // stays as it was, so the next call tries again.
        if (process != m_process && !Randomise(m_identity))
            return text;
        m_process = process;
        const std::uint64_t time = NextTime();
        // The time stays below 2^60 for many centuries, so its top four bits are free for the
        // version. A sequence of FFFF is masked to 3FFF and printed as bfff.
        text.Format("%08x-%04x-%04x-%04x-%04x%08x", static_cast<std::uint32_t>(time),
                    static_cast<std::uint16_t>(time >> 32),
                    static_cast<std::uint16_t>(time >> 48) | kVersionOne,
                    (m_identity.sequence & kSequenceBits) | kVariant,
                    m_identity.nodeHigh | kRandomNode, m_identity.nodeLow);
        return text;
    }

private:
    // In ticks of 100 nanoseconds since 1582-10-15. Calls within one millisecond count upwards.
    std::uint64_t NextTime() {
        constexpr std::uint64_t kMillisecondsBefore1970 = 12'219'292'800'000;
        constexpr std::uint64_t kTicksPerMillisecond = 10'000;
        const std::uint64_t now =
            (platform::MillisecondsSince1970() + kMillisecondsBefore1970) * kTicksPerMillisecond;
        // `now` is a multiple of 10,000, which leaves 9,999 values for repeats before the next
        // millisecond. `m_lastTime` stays without the repeats, or this comparison would fail.
        if (now == m_lastTime)
            return now + ++m_repeats;
        // The clock was set back and may give the same times again; a new sequence keeps the UUIDs
        // apart.
        if (now < m_lastTime)
            ++m_identity.sequence;
        m_repeats = 0;
        return m_lastTime = now;
    }

    struct Identity {
        std::uint16_t sequence;
        std::uint16_t nodeHigh;
        std::uint32_t nodeLow;
    };

    std::mutex m_mutex;
    Identity m_identity{};
    int m_process = 0;  // The one that drew the identity.
    std::uint64_t m_lastTime = 0;
    std::uint32_t m_repeats = 0;
};

// Initialised at compile time, so static constructors elsewhere can already use it.
constinit UuidGenerator uuidGenerator;

}  // namespace

CCA_String UUIDGenerate() {
    return uuidGenerator.Next();
}

CCA_String CA_GenerateTempName() {
    constexpr std::string_view kAlphabet =
        "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz0123456789";
    constexpr int kLength = 6;

    std::uint64_t number = 0;
    if (!Randomise(number))
        return {};
    std::array<char, kLength> name;
    for (char& c : name) {
        // Takes the digits of the number in base 62, lowest first: 65 gives 3, 1 and then zeros,
        // which is "baAAAA".
        c = kAlphabet[number % kAlphabet.size()];
        number /= kAlphabet.size();
    }
    return {name.data(), kLength};
}

CCA_String CA_GenerateAbsTempName(const char* hint, int hintLength) {
    // The hint's text is never read; its presence only lets the environment variable choose the
    // folder.
    const char* own = hint && hintLength > 0 ? platform::GetEnvironment("OFD_TEMP_DIR") : nullptr;
    const std::string_view folder = own ? own : platform::TemporaryFolder();
    const CCA_String name = CA_GenerateTempName();
    CCA_String path;
    if (!name.IsEmpty()) {
        // The precision is needed because a string_view need not end in a zero.
        path.Format("%.*s/%s", static_cast<int>(folder.size()), folder.data(),
                    static_cast<const char*>(name));
    }
    return path;
}
