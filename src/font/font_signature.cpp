#include "font/font_signature.h"

#include <tessel/font_mgr.h>

#include "foundation/byte_cursor.h"
#include "foundation/checked.h"

namespace {

constexpr std::size_t kWordSize = sizeof(std::uint32_t);
constexpr std::size_t kEqualRuns = tessel::kSignatureSize / kWordSize - 1;

std::uint32_t SumOfWords(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size() / kWordSize; ++i)
        sum += tessel::ByteCursor(bytes.subspan(i * kWordSize, kWordSize)).U32();
    return sum;
}

}  // namespace

void CA_ComputeFontSignature(const unsigned char* data, int size, unsigned char* signature) {
    tessel::ByteCursor input({data, data && size > 0 ? static_cast<std::size_t>(size) : 0});
    tessel::ByteWriter output({signature, tessel::kSignatureSize});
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
    char* out = bytes && count > 0 && length ? text.GetBuffer(*length) : nullptr;
    if (!out)
        return text;
    for (int i = 0; i < count; ++i) {
        *out++ = kDigits[bytes[i] % kBase];
        *out++ = kDigits[bytes[i] / kBase];
    }
    text.ReleaseBuffer(*length);
    return text;
}

namespace tessel {

FontDataKeys::FontDataKeys(std::span<const std::uint8_t> data)
    : m_size(static_cast<std::uint32_t>(data.size())) {
    CA_ComputeFontSignature(data.data(), static_cast<int>(m_size), m_signature.data());
}

CCA_String FontDataKeys::Choice(std::uint32_t number) const {
    // Later choices claim a size that no data has, so they take nobody's first choice away.
    constexpr std::uint32_t kImpossibleSize = 0x80000000;
    std::array<std::uint8_t, kWordSize + kSignatureSize> key;
    ByteWriter writer(key);
    writer.U32(number == 0 ? m_size : kImpossibleSize + number);
    writer.Bytes(m_signature);
    return CA_HexEncodeSignature(key.data(), static_cast<int>(key.size()));
}

}  // namespace tessel
