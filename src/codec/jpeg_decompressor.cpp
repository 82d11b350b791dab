#include "codec/jpeg_decompressor.h"

#include <jerror.h>

#include "graphics/dib_util.h"

namespace tessel {
namespace {

// A scan of a dozen bytes costs a pass over the whole picture. Encoders write about ten of them.
constexpr int kMaxScans = 500;

void LimitScans(j_common_ptr common) {
    if (reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > kMaxScans)
        ERREXIT(common, JERR_BAD_PROG_SCRIPT);
}

// libjpeg holds a picture of several scans at its full size, whatever the size of the output.
void LimitCoefficients(j_decompress_ptr info) {
    const CA_DibFormat format = JpegDibFormat(info->num_components);
    if (jpeg_has_multiple_scans(info) &&
        !FitsDibLimit(info->image_width, info->image_height, format))
        ERREXIT(info, JERR_OUT_OF_MEMORY);
}

}  // namespace

CA_DibFormat JpegDibFormat(int components) {
    if (components == 4)
        return CA_DibFormat_Bgrx32;
    return components == 3 ? CA_DibFormat_Bgr24 : CA_DibFormat_Palette8;
}

bool JpegDecompressor::ReadHeader(ICA_StreamReader& reader) {
    return m_jpeg.Run([&](j_decompress_ptr info) {
        jpeg_create_decompress(info);
        CA_JpgSetSourceMgr(info, &reader);
        // This refuses an empty frame. It also takes the stored colour space from the JFIF marker,
        // failing that from Adobe's, and only then from the components' identifiers.
        jpeg_read_header(info, TRUE);
        if (info->out_color_space == JCS_RGB)
            info->out_color_space = JCS_EXT_BGR;
        else if (info->out_color_space != JCS_GRAYSCALE && info->out_color_space != JCS_CMYK)
            ERREXIT(info, JERR_CONVERSION_NOTIMPL);
    });
}

bool JpegDecompressor::SetScale(int denominator) {
    return m_jpeg.Run([&](j_decompress_ptr info) {
        info->scale_num = 1;
        info->scale_denom = denominator;
        jpeg_calc_output_dimensions(info);
    });
}

bool JpegDecompressor::Start() {
    m_progress.progress_monitor = LimitScans;
    return m_jpeg.Run([&](j_decompress_ptr info) {
        LimitCoefficients(info);
        info->progress = &m_progress;
        jpeg_start_decompress(info);
    });
}

bool JpegDecompressor::ReadRow(std::uint8_t* row) {
    return HasRowsLeft() &&
           m_jpeg.Run([&](j_decompress_ptr info) { jpeg_read_scanlines(info, &row, 1); });
}

bool JpegDecompressor::Finish() {
    return m_jpeg.Run(jpeg_finish_decompress);
}

}  // namespace tessel
