#include "zip/deflate_codec.h"

#include <libdeflate.h>
#define ZLIB_CONST
#include <zlib.h>

#include "foundation/deflate_limit.h"
#include "foundation/stream_util.h"
#include "platform/system.h"

namespace tessel {
namespace {

constexpr int kRawWindowBits = -MAX_WBITS;
constexpr int kMemoryLevel = 8;

void* CA_ZAlloc(void*, uInt items, uInt size) {
    const auto bytes = CheckedMul<unsigned int>(items, size);
    return bytes ? CA_AllocMemory(*bytes) : nullptr;
}

void CA_ZFree(void*, void* block) {
    CA_FreeMemory(block);
}

// zlib refuses a stream whose set-up has failed, so that needs no test of its own.
template <auto Run, auto End>
class ZlibCoder : public Coder {
public:
    Status Step(InBytes& in, OutBytes& out, bool last) override {
        m_stream.next_in = in.data();
        m_stream.avail_in = static_cast<uInt>(in.size());
        m_stream.next_out = out.data();
        m_stream.avail_out = static_cast<uInt>(out.size());
        const int result = Run(&m_stream, last ? Z_FINISH : Z_NO_FLUSH);
        in = in.last(m_stream.avail_in);
        out = out.last(m_stream.avail_out);
        if (result == Z_STREAM_END)
            return Status::Ended;
        return result == Z_OK || result == Z_BUF_ERROR ? Status::Going : Status::Failed;
    }

protected:
    ZlibCoder() {
        m_stream.zalloc = CA_ZAlloc;
        m_stream.zfree = CA_ZFree;
    }
    ~ZlibCoder() { End(&m_stream); }

    z_stream m_stream{};
};

class Inflater final : public ZlibCoder<inflate, inflateEnd> {
public:
    Inflater() { inflateInit2(&m_stream, kRawWindowBits); }
};

class Deflater final : public ZlibCoder<deflate, deflateEnd> {
public:
    Deflater() {
        deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY);
    }
};

// Inflates a whole stream in one call, which is much faster than zlib. Gives the number of bytes
// produced; nothing for damage, and for a stream that does not fit `out`. libdeflate's allocator
// hook would reach every other user of the library in the process, so the decompressor, one small
// block, comes from the process heap.
std::optional<std::size_t> InflateWhole(InBytes in, OutBytes out) {
    const std::unique_ptr<libdeflate_decompressor, Calls<libdeflate_free_decompressor>>
        decompressor(libdeflate_alloc_decompressor());
    std::size_t produced = 0;
    if (!decompressor ||
        libdeflate_deflate_decompress(decompressor.get(), in.data(), in.size(), out.data(),
                                      out.size(), &produced) != LIBDEFLATE_SUCCESS)
        return std::nullopt;
    return produced;
}

}  // namespace

int CCA_FlateDecoder::Decode(ICA_StreamReader* in, ICA_StreamWriter* out) {
    Inflater inflater;
    return in && out && CodeStream(inflater, *in, 0, *out);
}

int CCA_FlateDecoder::DecodeBuffer(const unsigned char* data, unsigned int size, CCA_BinaryBuf* out,
                                   unsigned int expectedSize) {
    if (!data || size == 0 || !out)
        return 0;
    if (expectedSize != 0)
        return Resize(*out, expectedSize) && InflateWhole({data, size}, BytesOf(*out));
    Inflater inflater;
    const auto plain = CodeGrowing(inflater, {data, size}, kMaxBinaryBufSize);
    return plain && Append(*out, plain.span());
}

unsigned int CCA_FlateDecoder::MaxExpansion() const {
    return kMaxDeflateExpansion;
}

// As lenient as DecodeBuffer() in one way: a size of 0 counts as unknown. A stream that ends before
// the size is damaged.
Buffer<std::uint8_t> CCA_FlateDecoder::DecodeEntry(ICA_StreamReader& stored, unsigned int size) {
    const auto packed = ReadWhole(stored);
    if (!packed)
        return {};
    if (size == 0) {
        Inflater inflater;
        return CodeGrowing(inflater, packed.span(), kMaxSizeInMemory);
    }
    auto plain = Buffer<std::uint8_t>::Allocate(size);
    platform::PreferLargePages(plain.span());
    const auto produced = plain ? InflateWhole(packed.span(), plain.span()) : std::nullopt;
    if (produced != size)
        return {};
    return plain;
}

bool CCA_FlateDecoder::DecodeEntry(ICA_StreamReader& stored, ICA_StreamWriter& out, unsigned int) {
    return Decode(&stored, &out);
}

int CCA_FlateEncoder::Encode(ICA_StreamReader* in, ICA_StreamWriter* out, unsigned int* crcOut) {
    return in && out && EncodeEntry(*in, *out, crcOut);
}

int CCA_FlateEncoder::EncodeBuffer(const unsigned char* data, unsigned int size,
                                   CCA_BinaryBuf* out) {
    if (!data || size == 0 || !out)
        return 0;
    const auto packed = Buffer<std::uint8_t>::Allocate(compressBound(size));
    Deflater deflater;
    const auto produced = packed ? CodeBlock(deflater, {data, size}, packed.span()) : std::nullopt;
    return produced && Append(*out, packed.span().first(*produced));
}

bool CCA_FlateEncoder::EncodeEntry(ICA_StreamReader& in, ICA_StreamWriter& out, unsigned int* crc) {
    Deflater deflater;
    return CodeStream(deflater, in, 0, out, crc);
}

}  // namespace tessel
