// One image decoder: the one that TESSEL_FUZZED_FORMAT names. The input is a file, and its last
// bytes also say what is asked of the decoder. The decoder runs with the library's own limits, so
// that what a file costs shows in libFuzzer's time and memory limits.

#include <algorithm>

#include <zlib.h>

#include <tessel/codec_factory.h>
#include <tessel/context.h>
#include <tessel/downsampled_image_loader.h>

#include "codec/byte_order.h"
#include "codec/image_decoder.h"
#include "codec/signatures.h"
#include "foundation/byte_cursor.h"
#include "support.h"

// Set for the target that drives the scanline decoder and its loader instead.
#ifndef TESSEL_FUZZED_ROW_BY_ROW
#define TESSEL_FUZZED_ROW_BY_ROW false
#endif

namespace tessel::fuzz {
namespace {

constexpr CA_ImageFormat kFormat = TESSEL_FUZZED_FORMAT;
constexpr int kMostPages = 4;

// Without this, no changed chunk would get past libpng.
void MendPngChecksums(std::span<std::uint8_t> file) {
    constexpr std::uint64_t kTypeSize = 4;
    ByteCursor in(file);
    ByteWriter out(file);
    in.Skip(kPngSignature.size());
    while (in.Ok()) {
        const Input chunk = in.Take(kTypeSize + BigEndian(in.Take(4)));
        out.Seek(in.Position());
        PutBigEndian32(out, static_cast<std::uint32_t>(crc32_z(0, chunk.data(), chunk.size())));
        in.U32();
    }
}

// The arguments of a decoding; sizes and corners may be negative.
struct Request {
    CCA_Size size;
    CCA_Rect rect;
    int partial = 0;
};

Request RequestFrom(Input input) {
    constexpr std::size_t kSize = 6 * sizeof(std::int16_t);
    ByteCursor in(input.last(std::min(input.size(), kSize)));
    // Small numbers are as likely as large ones.
    const auto next = [&] {
        const auto number = static_cast<std::int16_t>(in.U16());
        return number >> (number & 15);
    };
    return {{next(), next()}, {next(), next(), next(), next()}};
}

void CheckBitmap(CCA_Dib* result) {
    const DibPtr dib(result);
    if (dib)
        Require(dib->GetBuffer() && dib->GetWidth() > 0 && dib->GetHeight() > 0, "has pixels");
}

void LoadAsRequested(ICA_StreamReader& reader, Request request) {
    CheckBitmap(
        CA_LoadBitmapFromStream(&reader, kFormat, &request.size, &request.rect, &request.partial));
    Require(reader.GetPosition() == 0, "loading puts the position back");
}

// Goes on whatever the answers are.
void CallEverything(ICA_StreamReader& reader) {
    const DecoderPtr decoder(CCA_Context::Get()->GetCodecFactory()->CreateImageDecoder(kFormat));
    decoder->Open(&reader, 1);
    int dpi = 0;
    decoder->GetDPI(&dpi, &dpi);
    decoder->GetCS();
    CheckBitmap(decoder->Decode(nullptr, nullptr, nullptr));
    for (int page = std::min(decoder->GetImageCount(), kMostPages); page >= -1; --page)
        CheckBitmap(decoder->Decode(page));
    CheckBitmap(decoder->Decode(nullptr, nullptr, nullptr));
    decoder->GetDPI(&dpi, &dpi);
}

void LoadDownsampled(ICA_StreamReader& reader, CCA_Size wanted) {
    CCA_DownsampledImageLoader loader;
    loader.Init(&reader, 1);
    loader.SetDownsampledSize(wanted.width, wanted.height);
    for (int round = 0; round < 2; ++round) {
        const bool loaded = loader.Load();
        Require(!loaded || loader.GetBitmap(), "a load that succeeds leaves a bitmap");
    }
    CheckBitmap(loader.TakeOver());
}

}  // namespace

void Run(Input input) {
    const ReaderPtr reader = ReaderOf(input);
    if (!reader)
        return;
    if (TESSEL_FUZZED_ROW_BY_ROW)
        return LoadDownsampled(*reader, RequestFrom(input).size);
    if (kFormat == CA_ImageFormat_Png)
        MendPngChecksums({reader->GetBuffer(), reader->GetSize()});
    CA_GetImageFormat(reader.get());
    LoadAsRequested(*reader, RequestFrom(input));
    CallEverything(*reader);
}

}  // namespace tessel::fuzz
