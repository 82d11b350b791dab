#include "codec/jpeg_decompressor.h"

#include <cmath>
#include <span>

#include <jerror.h>

#include "codec/file_source.h"
#include "codec/jpeg_survey.h"
#include "graphics/dib_util.h"

namespace tessel {
namespace {

// A scan of a dozen bytes costs a pass over the whole picture. Encoders write about ten of them.
constexpr int kMaxScans = 500;

void LimitScans(j_common_ptr common) {
    if (reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > kMaxScans)
        ERREXIT(common, JERR_BAD_PROG_SCRIPT);
}

// libjpeg holds a picture of several scans at its full size, whatever the size of the output: a
// block of coefficients for every block of every component, rounded up to whole MCUs. That may
// take no more than the largest bitmap.
void LimitCoefficients(j_decompress_ptr info) {
    if (!jpeg_has_multiple_scans(info))
        return;
    const auto roundUp = [](double count, int step) { return std::ceil(count / step) * step; };
    double bytes = 0;
    for (const jpeg_component_info& component : std::span(info->comp_info, info->num_components))
        bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
                 roundUp(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
    if (bytes > kMaxDibBytes)
        ERREXIT(info, JERR_OUT_OF_MEMORY);
}

}  // namespace

CA_DibFormat JpegDibFormat(int components) {
    if (components == 4)
        return CA_DibFormat_Bgrx32;
    return components == 3 ? CA_DibFormat_Bgr24 : CA_DibFormat_Palette8;
}

bool JpegDecompressor::ReadHeader(ICA_StreamReader& reader) {
    const std::uint64_t start = reader.GetPosition();
    JpegSurvey survey;
    {
        const PositionGuard guard(reader);
        FileSource source(reader);
        survey = SurveyJpegFile(source);
    }
    m_hasScans = survey.hasScans;
    return m_jpeg.Run([&](j_decompress_ptr info) {
        jpeg_create_decompress(info);
        CA_JpgSetSourceMgr(info, &reader);
        // Without a scan there is nothing to end, and the header is still worth reading.
        if (survey.hasScans)
            CA_JpgEndSourceAt(info, start + survey.usableSize);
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
        // Known before the bitmap is allocated.
        LimitCoefficients(info);
    });
}

bool JpegDecompressor::Start() {
    if (!m_hasScans)
        return false;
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
