// The steps of reading a JPEG file, for the decoder of whole pictures and the one of rows.
#pragma once

#include <cstdint>

#include <tessel/dib.h>

#include "codec/jpeg_io.h"

namespace tessel {

// The bitmap format for the rows of a frame with 1, 3 or 4 components.
CA_DibFormat JpegDibFormat(int components);

// Once a step has failed, so does every later one.
class JpegDecompressor {
public:
    // What libjpeg knows of the file.
    const jpeg_decompress_struct* operator->() const { return m_jpeg.operator->(); }

    // Accepts gray, colour and CMYK frames.
    [[nodiscard]] bool ReadHeader(ICA_StreamReader& reader);
    // Has the picture reduced by 1, 2, 4 or 8, and works out the size of the output.
    [[nodiscard]] bool SetScale(int denominator);
    // Fails for a picture of which the file holds no scan.
    [[nodiscard]] bool Start();
    // Whether the file holds a scan that is worth decoding.
    bool HasScans() const { return m_hasScans; }

    bool IsCmyk() const { return m_jpeg->out_color_space == JCS_CMYK; }
    bool HasRowsLeft() const { return m_jpeg->output_scanline < m_jpeg->output_height; }
    // The next row as gray, as B, G, R or as the samples of four inks.
    [[nodiscard]] bool ReadRow(std::uint8_t* row);

    // Reads on to the end of the picture's data, once no rows are left.
    bool Finish();

private:
    JpegObject<jpeg_decompress_struct> m_jpeg;
    jpeg_progress_mgr m_progress = {};
    bool m_hasScans = false;
};

}  // namespace tessel
