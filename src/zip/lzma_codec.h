// LZMA and LZMA2 behind the header that ZIP entries give them, through liblzma.
#pragma once

#include "zip/codec.h"

namespace tessel {

class CCA_LzmaDecoder final : public FlateDecoder {
public:
    explicit CCA_LzmaDecoder(int method) : m_method(method) {}

    int Decode(ICA_StreamReader* in, ICA_StreamWriter* out) override;
    // An `expectedSize` of 0 means that the size is unknown, and the output grows as it is
    // decoded. Otherwise `out` gets that size first and then shrinks to what came out.
    int DecodeBuffer(const unsigned char* data, unsigned int size, CCA_BinaryBuf* out,
                     unsigned int expectedSize) override;

    unsigned int MaxExpansion() const override;
    // Fails unless the stream gives exactly `size` bytes; a lone header passes for a size of 0.
    Buffer<std::uint8_t> DecodeEntry(ICA_StreamReader& stored, unsigned int size) override;
    bool DecodeEntry(ICA_StreamReader& stored, ICA_StreamWriter& out, unsigned int size) override;

private:
    int m_method;
};

class CCA_LzmaEncoder final : public FlateEncoder {
public:
    explicit CCA_LzmaEncoder(int method) : m_method(method) {}

    int Encode(ICA_StreamReader* in, ICA_StreamWriter* out, unsigned int* crcOut) override;
    // Unlike Encode(), this refuses empty input. It also fails when the packed data, not counting
    // the header, is longer than the input.
    int EncodeBuffer(const unsigned char* data, unsigned int size, CCA_BinaryBuf* out) override;

    bool EncodeEntry(ICA_StreamReader& in, ICA_StreamWriter& out, unsigned int* crc) override;

private:
    int m_method;
};

}  // namespace tessel
