#include <array>

#include <tessel/image_codec.h>

#include "codec/signatures.h"
#include "foundation/byte_cursor.h"
#include "foundation/stream_util.h"

namespace tessel {
namespace {

using FileStart = std::array<std::uint8_t, 12>;

struct Signature {
    std::string_view bytes;
    CA_ImageFormat format;
};

constexpr Signature kSignatures[] = {
    {kBmpSignature, CA_ImageFormat_Bmp},
    {"GIF87a"sv, CA_ImageFormat_Gif},
    {"GIF89a"sv, CA_ImageFormat_Gif},
    {"\xFF\xD8"sv, CA_ImageFormat_Jpeg},
    {"MM"sv, CA_ImageFormat_Tiff},
    {"II"sv, CA_ImageFormat_Tiff},
    {"EP"sv, CA_ImageFormat_Tiff},
    {"\x30\x82"sv, CA_ImageFormat_Der},
    {kPngSignature, CA_ImageFormat_Png},
    {kJp2Signature, CA_ImageFormat_Jpeg2000},
    {kJp2ShortSignature, CA_ImageFormat_Jpeg2000},
    {"\xFF\x4F\xFF\x51\0"sv, CA_ImageFormat_Jpeg2000},
    {kJbig2Signature, CA_ImageFormat_Jbig2},
};

bool IsWebP(const FileStart& start) {
    return StartsWith(start, "RIFF") && StartsWith(std::span(start).last<4>(), "WEBP");
}

// Four bytes, three of them zero, are a weak signature, so the first entry must be plausible too.
bool IsIco(const FileStart& start) {
    ByteCursor entry(std::span{start}.last<3>());
    const std::uint8_t reserved = entry.U8();
    const std::uint16_t planes = entry.U16();
    return StartsWith(start, "\0\0\1\0"sv) && reserved == 0 && planes <= 1;
}

CA_ImageFormat FormatOf(const FileStart& start) {
    for (const Signature& signature : kSignatures) {
        if (StartsWith(start, signature.bytes))
            return signature.format;
    }
    if (IsWebP(start))
        return CA_ImageFormat_WebP;
    return IsIco(start) ? CA_ImageFormat_Ico : CA_ImageFormat_Unknown;
}

}  // namespace
}  // namespace tessel

CA_ImageFormat CA_GetImageFormat(ICA_StreamReader* reader) {
    if (!reader)
        return CA_ImageFormat_Unknown;
    const unsigned int position = reader->GetPosition();
    tessel::FileStart start;
    if (!tessel::Read(*reader, start))
        return CA_ImageFormat_Unknown;
    reader->SetPosition(position);
    return tessel::FormatOf(start);
}
