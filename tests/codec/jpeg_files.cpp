/*
 * Builds tiny JPEG files in memory with libjpeg's compressor, and rewrites the size in a finished
 * file's frame header so that header and data can disagree.
 */
#include "codec/jpeg_files.h"

#include <cstdlib>

namespace tessel::test {

Bytes FlatJpeg(const Bytes& samples, const std::function<void(j_compress_ptr)>& adjust) {
    constexpr int kSide = 8;
    constexpr J_COLOR_SPACE kSpaces[] = {JCS_GRAYSCALE, JCS_UNKNOWN, JCS_RGB, JCS_CMYK};
    jpeg_error_mgr errors;
    jpeg_compress_struct info;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = kSide;
    info.image_height = kSide;
    info.input_components = static_cast<int>(samples.size());
    info.in_color_space = kSpaces[samples.size() - 1];
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    if (adjust)
        adjust(&info);

    Bytes row;
    for (int x = 0; x < kSide; ++x)
        row = Join({row, samples});
    JSAMPROW rows[] = {row.data()};
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < kSide; ++y)
        jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const Bytes file(data, data + size);
    // jpeg_mem_dest allocates the buffer with malloc and leaves it to the caller.
    // jpeg_destroy_compress does not release it, so it is copied and then freed here.
    std::free(data);
    return file;
}

Bytes WithFrameSize(const Bytes& file, int width, int height) {
    constexpr std::uint8_t kBaselineFrame = 0xC0;
    constexpr std::uint8_t kProgressiveFrame = 0xC2;
    std::size_t segment = 2;
    // A segment's length counts its own two bytes but not the two of the marker, hence the 2 added
    // to each step.
    while (file.at(segment + 1) != kBaselineFrame && file.at(segment + 1) != kProgressiveFrame)
        segment += 2 + file.at(segment + 2) * 256 + file.at(segment + 3);
    // Marker, length and precision take five bytes, and the height comes before the width: 8 x 4
    // is written as 00 04 00 08.
    return Patched(file, segment + 5, Big32({std::int64_t{height} << 16 | width}));
}

}  // namespace tessel::test
