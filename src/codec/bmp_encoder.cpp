#include <array>

#include "codec/bmp_format.h"
#include "codec/codecs.h"
#include "foundation/checked.h"

namespace tessel {
namespace {

bool WriteHeadersAndPalette(const CCA_Dib& dib, ICA_StreamWriter& writer) {
    const int paletteSize = dib.GetPaletteSize();
    const std::int64_t imageSize = std::int64_t{dib.GetPitch()} * dib.GetHeight();
    const auto fileSize =
        CheckedAdd<std::uint32_t>(kBmpHeadersSize + paletteSize * kBmpPaletteEntrySize, imageSize);
    if (!fileSize)
        return false;

    const BmpInfoHeader info = {.width = dib.GetWidth(),
                                .height = dib.GetHeight(),
                                .bitsPerPixel = static_cast<std::uint16_t>(dib.GetBPP()),
                                .imageSize = static_cast<std::uint32_t>(imageSize)};
    std::array<std::uint8_t, kBmpHeadersSize + kBmpMaxPaletteBytes> bytes;
    ByteWriter out(bytes);
    WriteBmpHeaders(out, info, paletteSize, *fileSize);
    for (int i = 0; i < paletteSize; ++i)
        out.U32(dib.GetPaletteEntry(i));
    return Write(writer, std::span(bytes).first(out.Position()));
}

class CCA_BmpEncoder final : public ImageEncoder {
    bool EncodeImage(const CCA_Dib& dib, ICA_StreamWriter& writer) override {
        if (!WriteHeadersAndPalette(dib, writer))
            return false;
        // A bitmap's rows are laid out like the file's, padding included.
        for (int y = dib.GetHeight() - 1; y >= 0; --y) {
            if (!Write(writer, std::span(dib.GetScanline(y), dib.GetPitch())))
                return false;
        }
        return true;
    }
};

}  // namespace

EncoderPtr MakeBmpEncoder() {
    return MakeUnique<CCA_BmpEncoder>();
}

}  // namespace tessel
