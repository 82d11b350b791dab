// The Deflate, LZMA and LZMA2 decoders: all their forms must agree. The input is a stream, or an
// archive that starts with one; it also serves as plain data for a round trip.

#include <algorithm>

#include "support.h"
#include "zip/codec.h"
#include "zip/format.h"
#include "zip/limited_writer.h"

namespace tessel::fuzz {
namespace {

// Honest streams expand a thousandfold and more, which only slows the search.
constexpr unsigned int kMaxOutput = 1 << 20;

bool Same(InBytes a, InBytes b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// A view into the writer's own buffer, to be used while the writer lives and before it is written
// to again.
InBytes ContentOf(ICA_StreamWriter& writer) {
    return {writer.GetBuffer(), writer.GetSize()};
}

WriterPtr NewWriter() {
    return WriterPtr(ICA_StreamWriter::CreateMemoryStreamWriter());
}

Input WithoutLocalHeader(Input input) {
    const auto header = ParseLocalHeader(input);
    // The two lengths come from the input and may reach past its end, hence the minimum below.
    // Input without a header is passed on whole.
    const std::size_t size =
        header ? kLocalHeaderSize + header->nameLength + header->extraLength : 0;
    return input.subspan(std::min(size, input.size()));
}

void Decode(int method, Input stored) {
    const auto decoder = MakeDecoder(method);
    const auto storedSize = static_cast<unsigned int>(stored.size());
    const WriterPtr streamed = NewWriter();
    LimitedWriter limited(*streamed, kMaxOutput);
    // This result is the reference for the other forms. The same decoder object serves them all,
    // so state left over from one call would show as a difference in the next.
    const bool decoded = decoder->Decode(ReaderOf(stored).get(), &limited);
    const unsigned int size = streamed->GetSize();

    if (decoded) {
        CCA_BinaryBuf grown;
        Require(decoder->DecodeBuffer(stored.data(), storedSize, &grown, 0) &&
                    Same(BytesOf(grown), ContentOf(*streamed)),
                "a block decodes as its stream does");
    }
    // One limit usually falls short of the real size and one exceeds it: a size of 10 gives 6 and
    // 11. Success is not required here, only that the limit holds.
    for (const unsigned int expected : {size / 2 + 1, size + 1}) {
        CCA_BinaryBuf sized;
        decoder->DecodeBuffer(stored.data(), storedSize, &sized, expected);
        Require(BytesOf(sized).size() <= expected, "the expected size is a limit");
    }
    const auto entry = decoder->DecodeEntry(*ReaderOf(stored), size);
    // The entry form may refuse what the stream form accepts, but if both succeed their bytes must
    // match.
    Require(!decoded || !entry || Same(entry.span(), ContentOf(*streamed)),
            "an entry decodes as its stream does");
}

void RoundTrip(int method, Input plain) {
    const WriterPtr packed = NewWriter();
    const WriterPtr unpacked = NewWriter();
    const auto size = static_cast<unsigned int>(plain.size());
    // The order matters: the encoder has to fill the packed writer before its contents are
    // detached for the decoder, and && stops at the first step that fails.
    Require(MakeEncoder(method)->EncodeEntry(*ReaderOf(plain), *packed, nullptr) &&
                MakeDecoder(method)->DecodeEntry(*DetachToReader(*packed), *unpacked, size) &&
                Same(ContentOf(*unpacked), plain),
            "what is encoded comes back");
}

}  // namespace

void Run(Input input) {
    constexpr int kMethods[] = {CA_ZIPCompressMethod_Deflate, CA_ZIPCompressMethod_Lzma,
                                CA_ZIPCompressMethod_Lzma2};
    const Input stored = WithoutLocalHeader(input);
    for (const int method : kMethods)
        Decode(method, stored);
    // The length picks one method per input, so 10 bytes use index 1, Lzma. The whole input is
    // packed, header included, since any bytes will do as plain data.
    RoundTrip(kMethods[input.size() % std::size(kMethods)], input);
}

}  // namespace tessel::fuzz
