/*
 * Chooses the LZMA or the Deflate codec for a method, both for the public factory and for entries,
 * and changes the size and content of a CCA_BinaryBuf. Assign() builds on Append() and that on
 * Resize(), which finds a failure by comparing the size reached with the one asked for.
 */
#include "zip/codec.h"

#include <algorithm>

#include <tessel/codec_factory.h>

#include "zip/deflate_codec.h"
#include "zip/lzma_codec.h"

ICA_FlateDecoder::~ICA_FlateDecoder() = default;
ICA_FlateEncoder::~ICA_FlateEncoder() = default;

ICA_FlateDecoder* CCA_CodecFactory::CreateFlateDecoder(CA_ZIPCompressMethod method) {
    return tessel::MakeDecoder(method).release();
}

ICA_FlateEncoder* CCA_CodecFactory::CreateFlateEncoder(CA_ZIPCompressMethod method) {
    return tessel::MakeEncoder(method).release();
}

namespace tessel {
namespace {

bool IsLzma(int method) {
    return method == CA_ZIPCompressMethod_Lzma || method == CA_ZIPCompressMethod_Lzma2;
}

}  // namespace

std::unique_ptr<FlateDecoder> MakeDecoder(int method) {
    if (IsLzma(method))
        return MakeUnique<CCA_LzmaDecoder>(method);
    // Any method but the two of LZMA ends up here; none is refused.
    return MakeUnique<CCA_FlateDecoder>();
}

std::unique_ptr<FlateEncoder> MakeEncoder(int method) {
    if (IsLzma(method))
        return MakeUnique<CCA_LzmaEncoder>(method);
    return MakeUnique<CCA_FlateEncoder>();
}

bool Resize(CCA_BinaryBuf& buffer, std::size_t size) {
    if (size <= kMaxBinaryBufSize)
        buffer.SetSize(static_cast<int>(size));
    return BytesOf(buffer).size() == size;
}

bool Append(CCA_BinaryBuf& buffer, InBytes bytes) {
    if (!Resize(buffer, BytesOf(buffer).size() + bytes.size()))
        return false;
    // The new bytes fill the end: 2 appended to 3 land at 3 and 4. They must not lie in `buffer`
    // itself, which Resize() may have moved.
    std::copy_backward(bytes.begin(), bytes.end(), BytesOf(buffer).end());
    return true;
}

bool Assign(CCA_BinaryBuf& buffer, InBytes bytes) {
    return Resize(buffer, 0) && Append(buffer, bytes);
}

}  // namespace tessel
