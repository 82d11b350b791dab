/*
 * Turns font data into the text keys that a font manager looks up. FontDataKeys reads the data
 * once, in its constructor, for a signature of word sums and a hash of all bytes, and builds its
 * strings from those afterwards. The sums depend on the data alone, while the hash key is drawn
 * once per process, so an identity means something only within the process that made it.
 */
#include "font/font_signature.h"

#include <bit>
#include <cstring>

#include <tessel/font_mgr.h>

#include "foundation/byte_cursor.h"
#include "foundation/checked.h"
#include "platform/system.h"

namespace {

constexpr std::size_t kWordSize = sizeof(std::uint32_t);
// 32 / 4 - 1 = 7 runs of equal length; the eighth word of the signature sums whatever they leave.
constexpr std::size_t kEqualRuns = tessel::kSignatureSize / kWordSize - 1;

// The sum wraps at 32 bits, and 1 to 3 bytes at the end that fill no word are not counted.
std::uint32_t SumOfWords(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size() / kWordSize; ++i)
        sum += tessel::ByteCursor(bytes.subspan(i * kWordSize, kWordSize)).U32();
    return sum;
}

}  // namespace

void CA_ComputeFontSignature(const unsigned char* data, int size, unsigned char* signature) {
    // Null data or a size below 1 counts as empty input, for which all eight sums are 0. The
    // signature must have room for 32 bytes in any case.
    tessel::ByteCursor input({data, data && size > 0 ? static_cast<std::size_t>(size) : 0});
    tessel::ByteWriter output({signature, tessel::kSignatureSize});
    // 100 bytes hold 25 words, so each run gets 25 / 7 = 3 words or 12 bytes. The seven runs take
    // 84 bytes and the last sum covers the other 16. Below 28 bytes the runs are empty and the
    // last sum covers everything.
    const std::size_t runSize = input.Remaining() / kWordSize / kEqualRuns * kWordSize;
    for (std::size_t run = 0; run < kEqualRuns; ++run)
        output.U32(SumOfWords(input.Take(runSize)));
    output.U32(SumOfWords(input.Take(input.Remaining())));
}

CCA_String CA_HexEncodeSignature(const unsigned char* bytes, int count) {
    constexpr char kDigits[] = "0123456789abcdef";
    constexpr int kBase = 16;
    const auto length = tessel::CheckedMul<int>(count, 2);
    CCA_String text;
    // Null or empty input, a length that overflows int and a failed allocation all end in an empty
    // string.
    char* out = bytes && count > 0 && length ? text.GetBuffer(*length) : nullptr;
    if (!out)
        return text;
    // The low half of each byte comes first, so 0x1f is written as "f1". Keys are compared as
    // text, so all of them must be made in this order.
    for (int i = 0; i < count; ++i) {
        *out++ = kDigits[bytes[i] % kBase];
        *out++ = kDigits[bytes[i] / kBase];
    }
    text.ReleaseBuffer(*length);
    return text;
}

namespace tessel {

namespace {

// SipHash-1-3, the keyed hash of J.-P. Aumasson and D. J. Bernstein with one round per word and
// three at the end.
class SipHash {
public:
    explicit SipHash(const std::array<std::uint64_t, 2>& key)
        : m_v{key[0] ^ 0x736f6d6570736575, key[1] ^ 0x646f72616e646f6d, key[0] ^ 0x6c7967656e657261,
              key[1] ^ 0x7465646279746573} {}

    // Works on the state that the constructor set up and leaves it changed, so each object can
    // hash only one block.
    std::uint64_t Of(std::span<const std::uint8_t> data) {
        constexpr std::size_t kWord = sizeof(std::uint64_t);
        const std::size_t whole = data.size() / kWord * kWord;
        for (std::size_t i = 0; i < whole; i += kWord) {
            std::uint64_t word = 0;
            // Copying works at any alignment, which a cast of the pointer would not.
            std::memcpy(&word, data.data() + i, kWord);
            Absorb(word, 1);
        }
        constexpr int kLengthShift = 56;
        // The top byte holds the length modulo 256, and the at most 7 bytes left over fit below
        // it. For 11 bytes, the last three go to shifts 0, 8 and 16. This word is absorbed even
        // when no bytes are left.
        std::uint64_t last = std::uint64_t{data.size()} << kLengthShift;
        for (std::size_t i = whole; i < data.size(); ++i)
            last |= std::uint64_t{data[i]} << (8 * (i - whole));
        Absorb(last, 1);
        constexpr std::uint64_t kFinal = 0xFF;
        m_v[2] ^= kFinal;
        Rounds(3);
        return m_v[0] ^ m_v[1] ^ m_v[2] ^ m_v[3];
    }

private:
    void Absorb(std::uint64_t word, int rounds) {
        m_v[3] ^= word;
        Rounds(rounds);
        m_v[0] ^= word;
    }

    void Rounds(int count) {
        auto& [v0, v1, v2, v3] = m_v;
        for (int i = 0; i < count; ++i) {
            v0 += v1;
            v1 = std::rotl(v1, 13) ^ v0;
            v0 = std::rotl(v0, 32);
            v2 += v3;
            v3 = std::rotl(v3, 16) ^ v2;
            v0 += v3;
            v3 = std::rotl(v3, 21) ^ v0;
            v2 += v1;
            v1 = std::rotl(v1, 17) ^ v2;
            v2 = std::rotl(v2, 32);
        }
    }

    std::array<std::uint64_t, 4> m_v;
};

std::array<std::uint64_t, 2> DrawKey() {
    // Without a random source the hash still finds equal data; it is only easier to flood.
    std::array<std::uint64_t, 2> key = {0x0123456789abcdef, 0xfedcba9876543210};
    // Starts uninitialized and is read only if filling it succeeded.
    std::array<std::byte, sizeof key> random;
    if (platform::FillWithRandomBytes(random))
        key = std::bit_cast<std::array<std::uint64_t, 2>>(random);
    return key;
}

}  // namespace

std::uint64_t ContentHash(std::span<const std::uint8_t> data) {
    // Drawn on the first call, which is thread-safe for a static local, and then kept: with
    // another key, identities entered earlier would no longer be found.
    static const std::array<std::uint64_t, 2> key = DrawKey();
    return SipHash(key).Of(data);
}

// The data is not kept, so the block may go once this returns. The limit of 2 GiB lets the size
// fit the int that the signature takes.
FontDataKeys::FontDataKeys(std::span<const std::uint8_t> data)
    : m_size(static_cast<std::uint32_t>(data.size())), m_hash(ContentHash(data)) {
    CA_ComputeFontSignature(data.data(), static_cast<int>(m_size), m_signature.data());
}

CCA_String FontDataKeys::Identity() const {
    // 4 + 32 + 8 = 44 bytes, or 88 digits, against 72 digits for a choice.
    std::array<std::uint8_t, kWordSize + kSignatureSize + sizeof m_hash> identity;
    ByteWriter writer(identity);
    writer.U32(m_size);
    writer.Bytes(m_signature);
    writer.U32(static_cast<std::uint32_t>(m_hash));
    writer.U32(static_cast<std::uint32_t>(m_hash >> 32));
    return CA_HexEncodeSignature(identity.data(), static_cast<int>(identity.size()));
}

CCA_String FontDataKeys::Choice(std::uint32_t number) const {
    // Later choices claim a size that no data has, so they take nobody's first choice away.
    constexpr std::uint32_t kImpossibleSize = 0x80000000;
    std::array<std::uint8_t, kWordSize + kSignatureSize> key;
    ByteWriter writer(key);
    // Choice 1 starts with 0x80000001 and choice 2 with 0x80000002, both above the largest size
    // allowed.
    writer.U32(number == 0 ? m_size : kImpossibleSize + number);
    writer.Bytes(m_signature);
    return CA_HexEncodeSignature(key.data(), static_cast<int>(key.size()));
}

}  // namespace tessel
