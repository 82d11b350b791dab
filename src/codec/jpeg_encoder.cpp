// Baseline JPEG from gray and colour bitmaps.

#include <optional>

#include "codec/codecs.h"
#include "codec/jpeg_io.h"

namespace tessel {
namespace {

using JpegCompressor = JpegObject<jpeg_compress_struct>;

// A bitmap with alpha is put over white this many rows at a time.
constexpr int kBandRows = 16;

struct InputLayout {
    J_COLOR_SPACE colourSpace;
    int components;
};

// How libjpeg is to read the rows; nothing for a bitmap that JPEG cannot hold.
std::optional<InputLayout> LayoutOf(const CCA_Dib& dib) {
    // Gray pictures from other formats carry the gray ramp as their palette.
    if (dib.GetBPP() == 1 || (dib.GetPalette() && !HasGrayRamp(dib, false)))
        return std::nullopt;
    if (dib.GetBPP() == 8)
        return InputLayout{JCS_GRAYSCALE, 1};
    if (dib.GetFormat() == CA_DibFormat_Bgrx32)
        return InputLayout{JCS_EXT_BGRX, 4};
    return InputLayout{JCS_EXT_BGR, 3};
}

bool WriteRows(JpegCompressor& jpeg, const CCA_Dib& rows) {
    return jpeg.Run([&](j_compress_ptr info) {
        for (int y = 0; y < rows.GetHeight(); ++y) {
            JSAMPROW row = rows.GetScanline(y);
            jpeg_write_scanlines(info, &row, 1);
        }
    });
}

bool WriteRowsOverWhite(JpegCompressor& jpeg, const CCA_Dib& dib) {
    for (int top = 0; top < dib.GetHeight(); top += kBandRows) {
        const CCA_Rect area(0, top, dib.GetWidth(), top + kBandRows);
        const DibPtr band(dib.CloneConvert(CA_DibFormat_Bgr24, &area));
        if (!band || !WriteRows(jpeg, *band))
            return false;
    }
    return true;
}

class CCA_JpgEncoder final : public ImageEncoder {
    bool EncodeImage(const CCA_Dib& dib, ICA_StreamWriter& writer) override {
        const std::optional<InputLayout> layout = LayoutOf(dib);
        JpegCompressor jpeg;
        const auto start = [&](j_compress_ptr info) {
            jpeg_create_compress(info);
            CA_JpgSetDestMgr(info, &writer);
            info->image_width = dib.GetWidth();
            info->image_height = dib.GetHeight();
            info->in_color_space = layout->colourSpace;
            info->input_components = layout->components;
            jpeg_set_defaults(info);
            jpeg_set_quality(info, m_quality, TRUE);
            jpeg_start_compress(info, TRUE);
        };
        return layout && jpeg.Run(start) &&
               (dib.HasAlpha() ? WriteRowsOverWhite(jpeg, dib) : WriteRows(jpeg, dib)) &&
               jpeg.Run(jpeg_finish_compress);
    }
};

}  // namespace

EncoderPtr MakeJpegEncoder() {
    return MakeUnique<CCA_JpgEncoder>();
}

}  // namespace tessel
