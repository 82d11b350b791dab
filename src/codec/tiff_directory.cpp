#include "codec/tiff_directory.h"

#include <cstdio>

#include "codec/tiff_client.h"
#include "foundation/buffer.h"
#include "foundation/checked.h"

namespace tessel {
namespace {

bool DecodesFirstRowHere(TIFF* tiff, std::uint32_t x, std::uint32_t y, std::uint16_t plane) {
    // One row of pixels, or of blocks of pixels where colours are subsampled.
    const bool isTiled = TIFFIsTiled(tiff);
    const std::uint64_t bytes = isTiled ? TIFFVTileSize64(tiff, 1) : TIFFVStripSize64(tiff, 1);
    auto row = Buffer<std::uint8_t>::Allocate(bytes);
    if (bytes == 0 || !row)
        return false;
    const auto size = static_cast<tmsize_t>(bytes);
    return (isTiled
                ? TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, plane), row.data(), size)
                : TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, y, plane), row.data(), size)) >=
           0;
}

}  // namespace

CCA_Size TiffPageSize(TIFF* tiff) {
    const std::int64_t width = TiffField<std::uint32_t>(tiff, TIFFTAG_IMAGEWIDTH);
    const std::int64_t height = TiffField<std::uint32_t>(tiff, TIFFTAG_IMAGELENGTH);
    return {SaturateToInt(width), SaturateToInt(height)};
}

// The second libtiff opens the file from its start, and leaves it where it was.
bool DecodesFirstRowApart(TIFF* tiff, std::uint32_t x, std::uint32_t y, std::uint16_t plane) {
    const thandle_t file = TIFFClientdata(tiff);
    const TIFFSeekProc seek = TIFFGetSeekProc(tiff);
    const toff_t position = seek(file, 0, SEEK_CUR);
    const TiffOptionsPtr options = LimitedTiffOptions();
    if (!options || position == static_cast<toff_t>(-1) || seek(file, 0, SEEK_SET) != 0)
        return false;
    const TiffPtr apart(TIFFClientOpenExt("", "r", file, TIFFGetReadProc(tiff),
                                          TIFFGetWriteProc(tiff), seek, TIFFGetCloseProc(tiff),
                                          TIFFGetSizeProc(tiff), TIFFGetMapFileProc(tiff),
                                          TIFFGetUnmapFileProc(tiff), options.get()));
    const bool decodes = apart && TIFFSetDirectory(apart.get(), TIFFCurrentDirectory(tiff)) &&
                         DecodesFirstRowHere(apart.get(), x, y, plane);
    return seek(file, position, SEEK_SET) == position && decodes;
}

// Old-style JPEG goes on from wherever its last read stopped, in the strip and in the file,
// whatever is read next.
bool DecodesFirstRow(TIFF* tiff, std::uint32_t x, std::uint32_t y, std::uint16_t plane) {
    const bool isOldJpeg = TiffField<std::uint16_t>(tiff, TIFFTAG_COMPRESSION) == COMPRESSION_OJPEG;
    return isOldJpeg ? DecodesFirstRowApart(tiff, x, y, plane)
                     : DecodesFirstRowHere(tiff, x, y, plane);
}

}  // namespace tessel
