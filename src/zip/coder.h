// One run of a compressor or decompressor, and the ways to drive it over blocks and streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <tessel/stream.h>

#include "foundation/buffer.h"

namespace tessel {

using InBytes = std::span<const std::uint8_t>;
using OutBytes = std::span<std::uint8_t>;

class Coder {
public:
    enum class Status { Going, Ended, Failed };

    Coder(const Coder&) = delete;
    Coder& operator=(const Coder&) = delete;

    // Works until the stream ends, `in` is used up or `out` is full, and drops from both what it
    // has dealt with. `last` says that no input follows `in`. A coder that could not be set up
    // fails here.
    virtual Status Step(InBytes& in, OutBytes& out, bool last) = 0;

protected:
    Coder() = default;
    ~Coder() = default;
};

// The CRC-32 of `bytes`, continued from that of the bytes before them.
unsigned int Crc32(InBytes bytes, unsigned int before = 0);

// Codes all of `in` into `out`, and gives the number of bytes produced. Nothing when they do not
// fit.
[[nodiscard]] std::optional<std::size_t> CodeBlock(Coder& coder, InBytes in, OutBytes out);

// Codes all of `in` into a buffer of just the right size, which is at most `limit`.
[[nodiscard]] Buffer<std::uint8_t> CodeGrowing(Coder& coder, InBytes in, std::size_t limit);

// Codes the bytes of `in` from `offset` on, and leaves its position as it was. On success `crc`,
// unless null, receives the CRC-32 of what was read.
[[nodiscard]] bool CodeStream(Coder& coder, ICA_StreamReader& in, unsigned int offset,
                              ICA_StreamWriter& out, unsigned int* crc = nullptr);

// The same into a block. Gives the number of bytes produced; nothing when they do not fit.
[[nodiscard]] std::optional<std::size_t> CodeStream(Coder& coder, ICA_StreamReader& in,
                                                    unsigned int offset, OutBytes out);

// CodeStream() without a coder.
[[nodiscard]] bool CopyStream(ICA_StreamReader& in, ICA_StreamWriter& out,
                              unsigned int* crc = nullptr);

}  // namespace tessel
