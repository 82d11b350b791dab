// Integers and symbol numbers coded with the arithmetic decoder (ITU-T T.88, A.2 and A.3).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "codec/jbig2/arithmetic_decoder.h"
#include "foundation/buffer.h"

namespace tessel {

// One kind of integer (IADH, IADW, IAEX, ...), with the contexts that it learns in.
class ArithmeticInteger {
public:
    // Nothing for the out-of-band value. The range is that of T.88, a little wider than 32 bits;
    // callers check what they take.
    std::optional<std::int64_t> Decode(MqDecoder& decoder);

private:
    std::array<MqContext, 512> m_contexts = {};
};

// The symbol numbers of a text region (IAID), `codeLength` bits each.
class ArithmeticSymbolId {
public:
    // Its contexts, 2 to the power `codeLength`; nothing when that is above 30 or memory runs out.
    [[nodiscard]] static std::optional<ArithmeticSymbolId> Make(int codeLength);

    std::uint32_t Decode(MqDecoder& decoder);

private:
    Buffer<MqContext> m_contexts;
    int m_codeLength = 0;
};

}  // namespace tessel
