/*
 * Packs and unpacks bytes through the library's Deflate, LZMA and LZMA2 codecs, on streams and on
 * memory buffers, and compares the results with each other, with fixed bytes and with streams made
 * by Python. The fixture turns each call into an optional that is empty on failure, so one
 * comparison covers both success and content. Some tests also go through MakeDecoder, which
 * unpacks a whole entry of a stated size.
 */
#include "zip/codec.h"

#include <tessel/codec_factory.h>

#include "support/shell.h"
#include "zip_test.h"

namespace tessel::test {
namespace {

// Encoding empty input gives exactly these bytes. The tests also put them in front of Python's raw
// streams, which carry no header.
const Bytes kLzmaHeader = {0x15, 0x07, 0x05, 0x00, 0x5D, 0x00, 0x00, 0x00, 0x01};
const Bytes kLzma2Header = {0x15, 0x07, 0x05, 0x00, 0x18};
const Bytes kOld = ToBytes("old");

// Copies without looking at the size, so count must not exceed bytes.size().
Bytes FirstOf(const Bytes& bytes, std::size_t count) {
    return {bytes.data(), bytes.data() + count};
}

unsigned int SizeOf(const Bytes& bytes) {
    return static_cast<unsigned int>(bytes.size());
}

// Each of these gives nothing when the call fails. The buffer forms start with kOld in the output.
class Codecs : public LibraryTest {
protected:
    using Result = std::optional<Bytes>;

    static auto Encoder(CA_ZIPCompressMethod method) {
        return std::unique_ptr<ICA_FlateEncoder>(
            Context().GetCodecFactory()->CreateFlateEncoder(method));
    }

    static auto Decoder(CA_ZIPCompressMethod method) {
        return std::unique_ptr<ICA_FlateDecoder>(
            Context().GetCodecFactory()->CreateFlateDecoder(method));
    }

    // Leaves the reader halfway, at 3 for an input of 7 bytes, and expects it there again after
    // the call. A codec therefore has to read from the beginning and then restore the position,
    // also when it fails.
    static Result OnStreams(const Bytes& input, auto call) {
        FakeReader in(input);
        const unsigned int position = SizeOf(input) / 2;
        in.SetPosition(position);
        FakeWriter out;
        const int result = call(&in, &out);
        EXPECT_EQ(in.GetPosition(), position);
        return result ? Result(out.bytes) : std::nullopt;
    }

    static Result OnBuffer(auto call) {
        CCA_BinaryBuf out;
        out.AppendString("old");
        return call(&out) ? Result(Bytes(out.GetData(), out.GetData() + out.GetSize()))
                          : std::nullopt;
    }

    Result Encode(CA_ZIPCompressMethod method, const Bytes& plain) {
        return OnStreams(plain,
                         [&](auto in, auto out) { return Encoder(method)->Encode(in, out, &crc); });
    }

    static Result Decode(CA_ZIPCompressMethod method, const Bytes& packed) {
        return OnStreams(packed,
                         [&](auto in, auto out) { return Decoder(method)->Decode(in, out); });
    }

    static Result EncodeBuffer(CA_ZIPCompressMethod method, const Bytes& plain) {
        return OnBuffer([&](auto out) {
            return Encoder(method)->EncodeBuffer(plain.data(), SizeOf(plain), out);
        });
    }

    static Result DecodeBuffer(CA_ZIPCompressMethod method, const Bytes& packed, std::size_t size) {
        return OnBuffer([&](auto out) {
            return Decoder(method)->DecodeBuffer(packed.data(), SizeOf(packed), out,
                                                 static_cast<unsigned int>(size));
        });
    }

    // A raw stream from Python, which ends LZMA with a marker.
    static Bytes FromPython(const std::string& filter, const Bytes& plain) {
        const TempDir folder;
        WriteFile(folder / "plain", plain);
        // The script opens plain without a path, so it relies on Run starting it inside the
        // folder.
        return ToBytes(folder.Run(
            kPython +
            " -c \"import lzma, sys; sys.stdout.buffer.write(lzma.compress(open('plain', "
            "'rb').read(), lzma.FORMAT_RAW, filters=[{'id': lzma.FILTER_" +
            filter + "}]))\""));
    }

    const Bytes text = ToBytes(Prose(100000));
    // Starts at 1 because the CRC-32 of empty input is 0; a 0 afterwards shows that the encoder
    // wrote it.
    unsigned int crc = 1;
};

TEST_F(Codecs, AnyMethodButTheLzmaOnesIsRawDeflate) {
    const Bytes packed = {0xCB, 0x48, 0xCD, 0xC9, 0xC9, 0x07, 0x00};
    // The cast gives a method number without a named constant here, which must lead to the same
    // bytes as kDeflate.
    for (const auto method : {kDeflate, kStore, static_cast<CA_ZIPCompressMethod>(12)}) {
        EXPECT_EQ(Encode(method, ToBytes("hello")), packed);
        EXPECT_EQ(crc, 0x3610A686U);
        // A Deflate stream marks its own end, so the bytes after it are ignored.
        EXPECT_EQ(Decode(method, packed + ToBytes("unrelated")), ToBytes("hello"));
    }
}

TEST_F(Codecs, StreamsOfAnyLengthComeBack) {
    for (const auto method : {kDeflate, kLzma, kLzma2}) {
        for (const Bytes& plain : {text, RandomBytes(16384), RandomBytes(32769), Bytes(65536, 7)}) {
            const Bytes packed = Encode(method, plain).value();
            EXPECT_EQ(DecodeBuffer(method, packed, plain.size()), plain);

            // Without a size, LZMA may add zeros.
            const Bytes decoded = Decode(method, packed).value();
            // If the decoded bytes were too few, this unsigned subtraction would wrap to a huge
            // number, which the limit of 2 catches as well.
            const std::size_t spare = method == kLzma ? decoded.size() - plain.size() : 0;
            ASSERT_LE(spare, 2U);
            EXPECT_EQ(decoded, plain + Bytes(spare));
            // A size of 0 means unknown. Deflate then appends to what the buffer holds, although
            // it replaced the content above, where the size was given; the LZMA methods replace it
            // both times.
            EXPECT_EQ(DecodeBuffer(method, packed, 0), method == kDeflate ? kOld + plain : decoded);
        }
    }
}

TEST_F(Codecs, DeflateAppendsToABufferAndLzmaReplacesIt) {
    EXPECT_EQ(EncodeBuffer(kDeflate, text), kOld + Encode(kDeflate, text).value());
    EXPECT_EQ(EncodeBuffer(kLzma, text), Encode(kLzma, text).value());
    EXPECT_EQ(EncodeBuffer(kLzma2, text), Encode(kLzma2, text).value());
}

TEST_F(Codecs, EmptyInputIsAStreamButNoBlock) {
    const std::pair<CA_ZIPCompressMethod, Bytes> cases[] = {
        {kDeflate, {0x03, 0x00}}, {kLzma, kLzmaHeader}, {kLzma2, kLzma2Header}};
    for (const auto& [method, packed] : cases) {
        crc = 1;
        EXPECT_EQ(Encode(method, {}), packed);
        EXPECT_EQ(crc, 0U);
        // What the encoder makes of empty input can be read back with Deflate alone: an LZMA
        // header with nothing after it is refused.
        EXPECT_EQ(Decode(method, packed).has_value(), method == kDeflate);
        EXPECT_EQ(DecodeBuffer(method, packed, 0).has_value(), method == kDeflate);
        EXPECT_FALSE(Decode(method, {}));
        EXPECT_FALSE(EncodeBuffer(method, {}));
        EXPECT_FALSE(Encoder(method)->Encode(nullptr, nullptr, &crc));
        EXPECT_FALSE(Decoder(method)->Decode(nullptr, nullptr));
    }
}

TEST_F(Codecs, LzmaRefusesOnlyBlocksThatWouldGrow) {
    for (const auto method : {kLzma, kLzma2}) {
        const std::size_t headerSize = (method == kLzma ? kLzmaHeader : kLzma2Header).size();
        for (std::size_t size = 1; size < 30; ++size) {
            const Bytes plain(size, 'x');
            // The stream form has no such limit, so its size tells what to expect. For one byte a
            // block may take up to 9 + 1 = 10 bytes with LZMA and 5 + 1 = 6 with LZMA2.
            const bool fits = Encode(method, plain)->size() <= headerSize + size;
            EXPECT_EQ(EncodeBuffer(method, plain).has_value(), fits) << size;
        }
    }
}

TEST_F(Codecs, CutAndDamagedStreamsFail) {
    for (const auto method : {kDeflate, kLzma, kLzma2}) {
        // What an entry of the text's size unpacks to.
        const auto entry = [&](const Bytes& stored) {
            FakeReader in(stored);
            return MakeDecoder(method)->DecodeEntry(in, SizeOf(text));
        };
        const Bytes packed = Encode(method, text).value();
        // In Deflate the first byte holds the block type, and 0xFF selects the reserved one. The
        // LZMA methods are damaged at 4, behind the leading bytes that the decoder does not check.
        const Bytes damaged = Patched(packed, method == kDeflate ? 0 : 4, {0xFF});
        EXPECT_FALSE(Decode(method, damaged));
        EXPECT_FALSE(DecodeBuffer(method, damaged, text.size()));
        EXPECT_FALSE(entry(damaged));
        EXPECT_FALSE(DecodeBuffer(method, packed, text.size() - 1));

        for (const Bytes& cut : {FirstOf(packed, packed.size() - 1), FirstOf(packed, 20000)}) {
            EXPECT_FALSE(DecodeBuffer(method, cut, text.size()));
            EXPECT_FALSE(entry(cut));
            // Without a size, plain LZMA cannot tell a cut stream from a whole one and returns
            // what it has. The other two notice the missing end by themselves.
            EXPECT_EQ(Decode(method, cut).has_value(), method == kLzma);
            EXPECT_EQ(DecodeBuffer(method, cut, 0).has_value(), method == kLzma);
        }
    }
}

TEST_F(Codecs, AStreamMayEndBeforeTheExpectedSize) {
    // Three bytes too many are asked for. Deflate fills them with zeros, while the LZMA methods
    // shrink the result to the real length.
    EXPECT_EQ(DecodeBuffer(kDeflate, *Encode(kDeflate, text), text.size() + 3), text + Bytes(3));
    EXPECT_EQ(DecodeBuffer(kLzma, kLzmaHeader + FromPython("LZMA1", text), text.size() + 3), text);
    EXPECT_EQ(DecodeBuffer(kLzma2, kLzma2Header + FromPython("LZMA2", text), text.size() + 3),
              text);
}

TEST_F(Codecs, LzmaReadsOnlyThePropertiesOfAHeaderAndSurvivesAHugeDictionary) {
    const Bytes packed =
        Bytes{9, 9, 9, 9, 0x5D, 0xFF, 0xFF, 0xFF, 0xFF} + FromPython("LZMA1", text);
    EXPECT_EQ(Decode(kLzma, packed), text);
    EXPECT_EQ(DecodeBuffer(kLzma, packed, text.size()), text);
}

TEST_F(Codecs, AnLzmaEndMarkerMayLieJustPastAWholeBlock) {
    const Bytes plain = RandomBytes(16165);
    const Bytes stream = FromPython("LZMA1", plain);
    // The stream has to end one to three bytes after 16384 for this test to mean anything. A
    // shorter one would wrap the subtraction and stop here too.
    ASSERT_THAT(stream.size() - 16384, testing::AnyOf(1U, 2U, 3U));
    FakeReader in(kLzmaHeader + stream);
    FakeWriter out;
    EXPECT_TRUE(MakeDecoder(kLzma)->DecodeEntry(in, out, SizeOf(plain)));
    EXPECT_EQ(out.bytes, plain);
}

}  // namespace
}  // namespace tessel::test
