// Raw Deflate: through zlib, and through libdeflate where a whole entry is unpacked into memory.
#pragma once

#include "zip/codec.h"

namespace tessel {

class CCA_FlateDecoder final : public FlateDecoder {
public:
    int Decode(ICA_StreamReader* in, ICA_StreamWriter* out) override;
    // A nonzero `expectedSize` resizes `out` and overwrites it from the start, while 0 inflates
    // into a growing buffer and appends the result to what `out` holds.
    int DecodeBuffer(const unsigned char* data, unsigned int size, CCA_BinaryBuf* out,
                     unsigned int expectedSize) override;

    unsigned int MaxExpansion() const override;
    Buffer<std::uint8_t> DecodeEntry(ICA_StreamReader& stored, unsigned int size) override;
    // Ignores `size` and streams through Decode().
    bool DecodeEntry(ICA_StreamReader& stored, ICA_StreamWriter& out, unsigned int size) override;
};

class CCA_FlateEncoder final : public FlateEncoder {
public:
    int Encode(ICA_StreamReader* in, ICA_StreamWriter* out, unsigned int* crcOut) override;
    // Packs into a scratch block of compressBound(size) bytes first, then appends only the bytes
    // produced.
    int EncodeBuffer(const unsigned char* data, unsigned int size, CCA_BinaryBuf* out) override;

    bool EncodeEntry(ICA_StreamReader& in, ICA_StreamWriter& out, unsigned int* crc) override;
};

}  // namespace tessel
