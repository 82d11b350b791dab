// The codecs as entries use them. An entry knows its size, so it can ask for more than the public
// interfaces offer.
#pragma once

#include <climits>
#include <memory>

#include <tessel/flate.h>

#include "zip/coder.h"

namespace tessel {

// The most that a CCA_BinaryBuf holds.
inline constexpr std::size_t kMaxBinaryBufSize = INT_MAX;
// The most that an entry unpacks into memory.
inline constexpr std::size_t kMaxSizeInMemory = std::size_t{256} << 20;

class FlateDecoder : public CCA_Object, public ICA_FlateDecoder {
public:
    // No stream decodes to more than this many times its own size.
    virtual unsigned int MaxExpansion() const = 0;
    // The content of an entry that states `size` bytes.
    virtual Buffer<std::uint8_t> DecodeEntry(ICA_StreamReader& stored, unsigned int size) = 0;
    // The same into a stream. It is for `out` to stop a stream that is longer.
    virtual bool DecodeEntry(ICA_StreamReader& stored, ICA_StreamWriter& out,
                             unsigned int size) = 0;
};

class FlateEncoder : public CCA_Object, public ICA_FlateEncoder {
public:
    // Encode() that writes a complete stream for empty input too.
    virtual bool EncodeEntry(ICA_StreamReader& in, ICA_StreamWriter& out, unsigned int* crc) = 0;
};

// Null when memory runs out.
std::unique_ptr<FlateDecoder> MakeDecoder(int method);
std::unique_ptr<FlateEncoder> MakeEncoder(int method);

// Forms of CCA_BinaryBuf's operations that tell when memory runs out.
[[nodiscard]] bool Resize(CCA_BinaryBuf& buffer, std::size_t size);
[[nodiscard]] bool Append(CCA_BinaryBuf& buffer, InBytes bytes);
[[nodiscard]] bool Assign(CCA_BinaryBuf& buffer, InBytes bytes);

inline OutBytes BytesOf(CCA_BinaryBuf& buffer) {
    return {buffer.GetData(), static_cast<std::size_t>(buffer.GetSize())};
}

}  // namespace tessel
