#include "zip/lzma_codec.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <lzma.h>

#include "foundation/stream_util.h"

namespace tessel {
namespace {

// A header is the coder's version, a length that is always 5, and the properties. Those written
// state a dictionary of 16 MiB and, for LZMA, the default lc, lp and pb.
constexpr std::array<std::uint8_t, 9> kLzmaHeader = {0x15, 0x07, 5, 0, 0x5D, 0, 0, 0, 1};
constexpr std::array<std::uint8_t, 5> kLzma2Header = {0x15, 0x07, 5, 0, 0x18};
constexpr std::size_t kPropertiesOffset = 4;

// The longest match, of 273 bytes, takes 14 decisions of at least 0.022 bits: 7,090 times less.
constexpr unsigned int kMaxExpansion = 8192;

bool IsLzma2(int method) {
    return method == CA_ZIPCompressMethod_Lzma2;
}

InBytes HeaderOf(int method) {
    return IsLzma2(method) ? InBytes(kLzma2Header) : InBytes(kLzmaHeader);
}

// liblzma refuses a stream whose set-up has failed, so that needs no test of its own.
class LzmaCoder : public Coder {
protected:
    LzmaCoder() = default;
    ~LzmaCoder() { lzma_end(&m_stream); }

    // A dictionary beyond the size of the plain data is of no use, and a header can ask for 4 GiB.
    void Start(decltype(lzma_raw_decoder)& start, int method, lzma_options_lzma options,
               std::uint64_t maxPlainSize) {
        const std::uint64_t useful = std::min<std::uint64_t>(options.dict_size, maxPlainSize);
        options.dict_size = std::max(static_cast<std::uint32_t>(useful), LZMA_DICT_SIZE_MIN);
        const lzma_filter filters[] = {
            {IsLzma2(method) ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1EXT, &options},
            {LZMA_VLI_UNKNOWN, nullptr}};
        [[maybe_unused]] const lzma_ret result = start(&m_stream, filters);
    }

    Status Run(InBytes& in, OutBytes& out, lzma_action action) {
        m_stream.next_in = in.data();
        m_stream.avail_in = in.size();
        m_stream.next_out = out.data();
        m_stream.avail_out = out.size();
        const lzma_ret result = lzma_code(&m_stream, action);
        in = in.last(m_stream.avail_in);
        out = out.last(m_stream.avail_out);
        if (result == LZMA_STREAM_END)
            return Status::Ended;
        return result == LZMA_OK || result == LZMA_BUF_ERROR ? Status::Going : Status::Failed;
    }

private:
    lzma_stream m_stream{};
};

class Packer final : public LzmaCoder {
public:
    Packer(int method, std::uint64_t plainSize) {
        lzma_options_lzma options{};
        lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT);
        Start(lzma_raw_encoder, method, options, plainSize);
    }

    Status Step(InBytes& in, OutBytes& out, bool last) override {
        return Run(in, out, last ? LZMA_FINISH : LZMA_RUN);
    }
};

// Where an LZMA stream ends; an LZMA2 stream always says so itself.
enum class End { AtSize, AtMarker, AtMarkerOrWithInput };

class Unpacker final : public LzmaCoder {
public:
    // `stored` starts with the header. `size` is the plain size, or only a bound for it.
    Unpacker(int method, InBytes stored, End end, std::uint64_t size)
        : m_endsWithInput(!IsLzma2(method) && end == End::AtMarkerOrWithInput) {
        const InBytes properties = stored.first(HeaderOf(method).size()).subspan(kPropertiesOffset);
        lzma_filter filter{IsLzma2(method) ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1, nullptr};
        if (lzma_properties_decode(&filter, nullptr, properties.data(), properties.size()) !=
            LZMA_OK)
            return;
        const std::unique_ptr<lzma_options_lzma, Calls<std::free>> options(
            static_cast<lzma_options_lzma*>(filter.options));
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        lzma_set_ext_size(*options, end == End::AtSize ? size : LZMA_VLI_UNKNOWN);
        Start(lzma_raw_decoder, method, *options, size);
    }

    Status Step(InBytes& in, OutBytes& out, bool last) override {
        const Status status = Run(in, out, LZMA_RUN);
        const bool starved = status == Status::Going && last && !out.empty();
        return starved && m_endsWithInput ? Status::Ended : status;
    }

private:
    bool m_endsWithInput;
};

std::optional<std::size_t> UnpackBlock(int method, InBytes stored, End end, OutBytes out) {
    Unpacker unpacker(method, stored, end, out.size());
    return CodeBlock(unpacker, stored.subspan(HeaderOf(method).size()), out);
}

// The result is that of CodeStream() for `out`, which is a writer or a block.
auto UnpackStream(int method, ICA_StreamReader& in, End end, std::uint64_t size, auto&& out)
    -> decltype(CodeStream(std::declval<Coder&>(), in, 0, out)) {
    const auto headerSize = static_cast<unsigned int>(HeaderOf(method).size());
    if (in.GetSize() <= headerSize)
        return {};
    const PositionGuard guard(in);
    std::array<std::uint8_t, kLzmaHeader.size()> header;
    if (!ReadAt(in, 0, OutBytes(header).first(headerSize)))
        return {};
    Unpacker unpacker(method, header, end, size);
    return CodeStream(unpacker, in, headerSize, out);
}

std::uint64_t MaxPlainSize(unsigned int storedSize) {
    return std::uint64_t{storedSize} * kMaxExpansion;
}

}  // namespace

int CCA_LzmaDecoder::Decode(ICA_StreamReader* in, ICA_StreamWriter* out) {
    return in && out &&
           UnpackStream(m_method, *in, End::AtMarkerOrWithInput, MaxPlainSize(in->GetSize()), *out);
}

int CCA_LzmaDecoder::DecodeBuffer(const unsigned char* data, unsigned int size, CCA_BinaryBuf* out,
                                  unsigned int expectedSize) {
    const std::size_t headerSize = HeaderOf(m_method).size();
    if (!data || size <= headerSize || !out)
        return 0;
    const InBytes stored(data, size);

    if (expectedSize == 0) {
        Unpacker unpacker(m_method, stored, End::AtMarkerOrWithInput, MaxPlainSize(size));
        const auto plain = CodeGrowing(unpacker, stored.subspan(headerSize), kMaxBinaryBufSize);
        return plain && Assign(*out, plain.span());
    }

    if (!Resize(*out, expectedSize))
        return 0;
    auto produced = UnpackBlock(m_method, stored, End::AtSize, BytesOf(*out));
    // liblzma takes a marker that comes before the size for damage.
    if (!produced && !IsLzma2(m_method))
        produced = UnpackBlock(m_method, stored, End::AtMarker, BytesOf(*out));
    return produced && Resize(*out, *produced);
}

unsigned int CCA_LzmaDecoder::MaxExpansion() const {
    return kMaxExpansion;
}

Buffer<std::uint8_t> CCA_LzmaDecoder::DecodeEntry(ICA_StreamReader& stored, unsigned int size) {
    auto plain = Buffer<std::uint8_t>::Allocate(size);
    // The header alone is what Encode() makes of empty input.
    if (!plain || (size == 0 && stored.GetSize() == HeaderOf(m_method).size()))
        return plain;
    if (UnpackStream(m_method, stored, End::AtSize, size, plain.span()) != size)
        return {};
    return plain;
}

bool CCA_LzmaDecoder::DecodeEntry(ICA_StreamReader& stored, ICA_StreamWriter& out,
                                  unsigned int size) {
    return UnpackStream(m_method, stored, End::AtSize, size, out);
}

int CCA_LzmaEncoder::Encode(ICA_StreamReader* in, ICA_StreamWriter* out, unsigned int* crcOut) {
    if (!in || !out)
        return 0;
    if (in->GetSize() == 0)
        return Write(*out, HeaderOf(m_method)) && CopyStream(*in, *out, crcOut);
    return EncodeEntry(*in, *out, crcOut);
}

int CCA_LzmaEncoder::EncodeBuffer(const unsigned char* data, unsigned int size,
                                  CCA_BinaryBuf* out) {
    if (!data || size == 0 || !out)
        return 0;
    // The spare byte lets a stream of exactly `size` bytes end.
    const auto packed = Buffer<std::uint8_t>::Allocate(std::uint64_t{size} + 1);
    Packer packer(m_method, size);
    const auto produced = packed ? CodeBlock(packer, {data, size}, packed.span()) : std::nullopt;
    return produced && *produced <= size && Assign(*out, HeaderOf(m_method)) &&
           Append(*out, packed.span().first(*produced));
}

bool CCA_LzmaEncoder::EncodeEntry(ICA_StreamReader& in, ICA_StreamWriter& out, unsigned int* crc) {
    Packer packer(m_method, in.GetSize());
    return Write(out, HeaderOf(m_method)) && CodeStream(packer, in, 0, out, crc);
}

}  // namespace tessel
