#include "codec/bmp_format.h"

#include "codec/signatures.h"

namespace tessel {

BmpInfoHeader ReadBmpInfoHeader(ByteCursor& in) {
    return {.size = in.U32(),
            .width = in.I32(),
            .height = in.I32(),
            .planes = in.U16(),
            .bitsPerPixel = in.U16(),
            .compression = static_cast<BmpCompression>(in.U32()),
            .imageSize = in.U32(),
            .xPixelsPerMetre = in.I32(),
            .yPixelsPerMetre = in.I32(),
            .coloursUsed = in.U32(),
            .coloursImportant = in.U32()};
}

BmpInfoHeader ReadBmpCoreHeader(ByteCursor& in) {
    return {.size = in.U32(),
            .width = in.U16(),
            .height = in.U16(),
            .planes = in.U16(),
            .bitsPerPixel = in.U16()};
}

void WriteBmpHeaders(ByteWriter& out, const BmpInfoHeader& info, std::uint32_t paletteSize,
                     std::uint32_t fileSize) {
    for (const char letter : kBmpSignature)
        out.U8(letter);
    out.U32(fileSize);
    out.U32(0);  // Reserved.
    out.U32(kBmpHeadersSize + paletteSize * kBmpPaletteEntrySize);

    out.U32(info.size);
    out.U32(info.width);
    out.U32(info.height);
    out.U16(info.planes);
    out.U16(info.bitsPerPixel);
    out.U32(static_cast<std::uint32_t>(info.compression));
    out.U32(info.imageSize);
    out.U32(info.xPixelsPerMetre);
    out.U32(info.yPixelsPerMetre);
    out.U32(info.coloursUsed);
    out.U32(info.coloursImportant);
}

}  // namespace tessel
