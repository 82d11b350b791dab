#include "codec/tiff_page.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <span>

#include "codec/swap_rgb.h"
#include "codec/tiff_directory.h"
#include "codec/tiff_samples.h"
#include "foundation/buffer.h"
#include "foundation/checked.h"
#include "graphics/dib_impl.h"

namespace tessel {
namespace {

constexpr std::size_t kPaletteSize = 256;
constexpr int kMaxSample = 255;
// 65535 / 255
constexpr int kWideSampleScale = 257;

// What the strips or tiles of a page may hold once decoded. It leaves room for deep samples and for
// tiles that overhang the picture, but not for a tiny picture that claims enormous tiles.
constexpr std::uint64_t kBlockBytesPerPixel = 64;
constexpr std::uint64_t kSpareBlockBytes = 128 << 20;

// The size of libtiff's buffer for a message about an RGBA picture.
constexpr std::size_t kMessageBytes = 1024;

using Palette = std::array<Colour, kPaletteSize>;

bool HasPlausibleBlocks(TIFF* tiff, CCA_Size size) {
    const auto bytes =
        TIFFIsTiled(tiff)
            ? CheckedMul<std::uint64_t>(TIFFNumberOfTiles(tiff), TIFFTileSize64(tiff))
            : CheckedMul<std::uint64_t>(TIFFNumberOfStrips(tiff), TIFFStripSize64(tiff));
    const std::uint64_t pixels = static_cast<std::uint64_t>(size.width) * size.height;
    return bytes && (*bytes <= kSpareBlockBytes ||
                     (*bytes - kSpareBlockBytes) / kBlockBytesPerPixel <= pixels);
}

// Whether libtiff has every strip or tile of the page in the file. Nothing of the page's size is
// allocated before, so that a small file that claims a large page costs little.
bool HasBlocksInFile(TIFF* tiff) {
    const std::uint64_t fileSize = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
    const bool isTiled = TIFFIsTiled(tiff);
    const std::uint32_t count = isTiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const bool isPlain =
        TiffField<std::uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == COMPRESSION_NONE;
    const std::uint32_t height = TiffField<std::uint32_t>(tiff, TIFFTAG_IMAGELENGTH);
    if (height == 0)
        return false;
    const std::uint32_t rowsPerStrip = std::clamp<std::uint32_t>(
        TiffField<std::uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP, height), 1, height);
    const std::uint32_t stripsPerPlane = isTiled ? 1 : (height - 1) / rowsPerStrip + 1;
    for (std::uint32_t block = 0; block < count; ++block) {
        const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, block);
        if (bytes == 0 || !RangeFits(TIFFGetStrileOffset(tiff, block), bytes, fileSize))
            return false;
        if (!isPlain)
            continue;
        // Uncompressed data must all be there; the last strip of each plane may be short.
        const std::uint32_t top = block % stripsPerPlane * rowsPerStrip;
        const std::uint64_t needed =
            isTiled ? TIFFTileSize64(tiff)
                    : TIFFVStripSize64(tiff, std::min(rowsPerStrip, height - top));
        if (bytes < needed)
            return false;
    }
    return count > 0;
}

// Pages of one bit or one byte a pixel, which keep their values and get a palette.

Palette GrayPalette(int entries, bool minIsWhite) {
    Palette palette = {};
    for (int i = 0; i < entries; ++i) {
        const int level = i * kMaxSample / (entries - 1);
        palette[i] = MakeGray(minIsWhite ? kMaxSample - level : level);
    }
    return palette;
}

bool ReadColourMap(TIFF* tiff, Palette& palette) {
    std::array<const std::uint16_t*, 3> map = {};
    auto& [red, green, blue] = map;
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        return false;
    // The values should have 16 bits, but some writers store 8, this library's among them.
    const bool isWide = std::any_of(map.begin(), map.end(), [](const std::uint16_t* channel) {
        return *std::max_element(channel, channel + kPaletteSize) > kMaxSample;
    });
    const int scale = isWide ? kWideSampleScale : 1;
    for (std::size_t i = 0; i < kPaletteSize; ++i)
        palette[i] = MakeColour(red[i] / scale, green[i] / scale, blue[i] / scale);
    return true;
}

// Each row is cleared just before libtiff reads it, since a truncated strip may leave some rows as
// they were.
bool ReadScanlines(TIFF* tiff, CCA_Dib& dib) {
    if (TIFFScanlineSize(tiff) > dib.GetPitch())
        return false;
    for (int y = 0; y < dib.GetHeight(); ++y) {
        std::memset(dib.GetScanline(y), 0, dib.GetPitch());
        if (TIFFReadScanline(tiff, dib.GetScanline(y), y, 0) < 0)
            return false;
    }
    return true;
}

// Copies `count` bits from the start of `from` to `to`, from bit `toBit` on, most significant bit
// first, and leaves the other bits of `to` as they were.
void CopyBits(const std::uint8_t* from, std::uint8_t* to, std::uint64_t toBit,
              std::uint64_t count) {
    to += toBit / CHAR_BIT;
    if (toBit % CHAR_BIT == 0) {
        std::memcpy(to, from, count / CHAR_BIT);
        if (const auto rest = count % CHAR_BIT) {
            const auto kept = static_cast<std::uint8_t>(0xFF >> rest);
            to[count / CHAR_BIT] = (to[count / CHAR_BIT] & kept) | (from[count / CHAR_BIT] & ~kept);
        }
        return;
    }
    // Tiles whose width is no whole number of bytes, which TIFF does not allow but libtiff reads.
    for (std::uint64_t i = 0, bit = toBit % CHAR_BIT; i < count; ++i, ++bit) {
        const auto mask = static_cast<std::uint8_t>(0x80 >> bit % CHAR_BIT);
        std::uint8_t& byte = to[bit / CHAR_BIT];
        byte = from[i / CHAR_BIT] << i % CHAR_BIT & 0x80 ? byte | mask : byte & ~mask;
    }
}

// Pages of one bit or one byte a pixel in tiles, which are decoded one at a time and copied into
// place.
bool ReadTiles(TIFF* tiff, CCA_Dib& dib, int bits) {
    const std::uint64_t tileWidth = TiffField<std::uint32_t>(tiff, TIFFTAG_TILEWIDTH);
    const std::uint64_t tileHeight = TiffField<std::uint32_t>(tiff, TIFFTAG_TILELENGTH);
    const std::uint64_t rowBytes = TIFFTileRowSize64(tiff);
    const std::uint64_t tileBytes = TIFFTileSize64(tiff);
    if (tileWidth == 0 || tileHeight == 0 || rowBytes * CHAR_BIT < tileWidth * bits ||
        tileBytes < rowBytes * tileHeight || tileBytes > kMaxDibBytes)
        return false;
    if (tileBytes > kProbedBlockBytes && !DecodesFirstRow(tiff, 0, 0, 0))
        return false;
    const auto tile = Buffer<std::uint8_t>::Zeroed(tileBytes);
    if (!tile)
        return false;

    const int width = dib.GetWidth();
    const int height = dib.GetHeight();
    // The bytes that the pixels do not fill, the last one's unused bits among them.
    const std::size_t filled = static_cast<std::size_t>(width) * bits / CHAR_BIT;
    for (int top = 0, rows = 0; top < height; top += rows) {
        rows = std::min(static_cast<int>(tileHeight), height - top);
        for (int left = 0, columns = 0; left < width; left += columns) {
            columns = std::min(static_cast<int>(tileWidth), width - left);
            if (TIFFReadTile(tiff, tile.data(), left, top, 0, 0) < 0)
                return false;
            for (int y = 0; y < rows; ++y) {
                std::uint8_t* row = dib.GetScanline(top + y);
                if (left == 0)
                    std::memset(row + filled, 0, dib.GetPitch() - filled);
                CopyBits(&tile[y * rowBytes], row, std::uint64_t{1} * left * bits,
                         std::uint64_t{1} * columns * bits);
            }
        }
    }
    return true;
}

// A large page must show that its first row decodes before it is paid for. Uncompressed data are
// known to be in the file already.
bool IsPromising(TIFF* tiff, CCA_Size size, int bits) {
    const std::uint64_t bytes = (std::uint64_t{1} * size.width * bits + 31) / 32 * 4 * size.height;
    const bool isPlain =
        TiffField<std::uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == COMPRESSION_NONE;
    return bytes <= kProbedBlockBytes || isPlain || DecodesFirstRowApart(tiff, 0, 0, 0);
}

DibPtr ReadIndexed(TIFF* tiff, CCA_Size size, int bits, int photometric) {
    Palette palette = GrayPalette(1 << bits, photometric == PHOTOMETRIC_MINISWHITE);
    if ((photometric == PHOTOMETRIC_PALETTE && !ReadColourMap(tiff, palette)) ||
        !IsPromising(tiff, size, bits))
        return nullptr;
    // Either road writes every byte of each row that libtiff accepts, padding included.
    DibPtr dib = MakeUnique<CCA_Dib>();
    if (!dib ||
        !CCA_DibImpl::CreateUncleared(*dib, size.width, size.height,
                                      bits == 1 ? CA_DibFormat_Palette1 : CA_DibFormat_Palette8))
        return nullptr;
    if (!HoldPalette(*dib, std::span(palette).first(dib->GetPaletteSize())))
        return nullptr;
    const bool read = TIFFIsTiled(tiff) ? ReadTiles(tiff, *dib, bits) : ReadScanlines(tiff, *dib);
    return read ? std::move(dib) : nullptr;
}

// All other pages, through libtiff's RGBA reader: the colour models that this library does not
// convert itself.

// libtiff's record of what the first of a pixel's extra samples means; null when there are none.
std::uint16_t* AlphaKind(TIFF* tiff) {
    std::uint16_t count = 0;
    std::uint16_t* kinds = nullptr;
    return TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count > 0 ? kinds : nullptr;
}

// Gives R, G, B, A in the stored order of rows and columns. libtiff may leave some pixels of odd
// tiles or subsampled colours unwritten, so each band of rows is cleared just before it is read:
// a page whose later strips are not there costs no more than those that are. A large band must
// show that it begins with data first. In old-style JPEG only the first one does, before the page
// is paid for: the strips of that compression are decoded in turn from the start of the page, so
// trying a later one would cost all those before it.
DibPtr ReadRgba(TIFF* tiff, CCA_Size size, CA_DibFormat format) {
    char message[kMessageBytes] = "";
    TIFFRGBAImage image;
    if (!TIFFRGBAImageBegin(&image, tiff, /*stopOnError=*/1, message)) {
        TIFFError(TIFFFileName(tiff), "%s", message);
        return nullptr;
    }
    const std::unique_ptr<TIFFRGBAImage, Calls<TIFFRGBAImageEnd>> owner(&image);
    image.req_orientation = image.orientation;
    std::uint32_t band = 0;
    if (TIFFIsTiled(tiff))
        band = TiffField<std::uint32_t>(tiff, TIFFTAG_TILELENGTH);
    else
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &band);
    const int bandRows = static_cast<int>(std::clamp<std::uint32_t>(band, 1, size.height));
    const bool isOldJpeg = TiffField<std::uint16_t>(tiff, TIFFTAG_COMPRESSION) == COMPRESSION_OJPEG;
    const auto isPromising = [&](int top, int rows) {
        const std::uint64_t bytes = std::uint64_t{4} * size.width * rows;
        return bytes <= kProbedBlockBytes || (isOldJpeg && top > 0) ||
               DecodesFirstRow(tiff, 0, top, 0);
    };
    if (!isPromising(0, bandRows))
        return nullptr;
    DibPtr dib = MakeDibForOverwrite(size.width, size.height, format);
    if (!dib)
        return nullptr;
    for (int top = 0; top < size.height; top += bandRows) {
        const int rows = std::min(bandRows, size.height - top);
        if (top > 0 && !isPromising(top, rows))
            return nullptr;
        std::memset(dib->GetScanline(top), 0, static_cast<std::size_t>(rows) * dib->GetPitch());
        image.row_offset = top;
        auto* pixels = reinterpret_cast<std::uint32_t*>(dib->GetScanline(top));
        if (!TIFFRGBAImageGet(&image, pixels, size.width, rows))
            return nullptr;
    }
    return dib;
}

// libtiff multiplies straight colours by their alpha, and no division would bring them back
// exactly. It leaves them alone while it believes that they are multiplied already.
DibPtr ReadStraightRgba(TIFF* tiff, CCA_Size size, CA_DibFormat format) {
    *AlphaKind(tiff) = EXTRASAMPLE_ASSOCALPHA;
    DibPtr dib = ReadRgba(tiff, size, format);
    *AlphaKind(tiff) = EXTRASAMPLE_UNASSALPHA;
    return dib;
}

DibPtr ReadColour(TIFF* tiff, CCA_Size size, int samples) {
    const int alpha = AlphaKind(tiff) ? *AlphaKind(tiff) : EXTRASAMPLE_UNSPECIFIED;
    const auto read = alpha == EXTRASAMPLE_UNASSALPHA ? ReadStraightRgba : ReadRgba;
    DibPtr dib = read(tiff, size, samples < 4 ? CA_DibFormat_Bgrx32 : CA_DibFormat_Bgra32);
    if (!dib)
        return nullptr;
    for (int y = 0; y < size.height; ++y) {
        std::uint8_t* row = dib->GetScanline(y);
        CA_SwapRgbRow(row, size.width, 4);
        if (alpha == EXTRASAMPLE_ASSOCALPHA && dib->HasAlpha())
            TiffUnpremultiply(row, size.width);
    }
    return dib;
}

// How a page is read.
enum class Road { kIndexed, kSamples, kRgba };

struct PageKind {
    int bits;
    int samples;
    int photometric;
    std::optional<TiffSampleLayout> layout;
    Road road;
};

PageKind KindOf(TIFF* tiff) {
    PageKind kind = {};
    kind.bits = TiffField<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    kind.samples = TiffField<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    kind.photometric = TiffField<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    const bool isGray =
        kind.photometric == PHOTOMETRIC_MINISWHITE || kind.photometric == PHOTOMETRIC_MINISBLACK;
    const bool isIndexed = isGray ? kind.bits == 1 || kind.bits == 8
                                  : kind.photometric == PHOTOMETRIC_PALETTE && kind.bits == 8;
    if (isIndexed && kind.samples == 1) {
        kind.road = Road::kIndexed;
        return kind;
    }
    kind.layout = TiffSampleLayoutOf(tiff, kind.bits, kind.samples, kind.photometric);
    kind.road = kind.layout ? Road::kSamples : Road::kRgba;
    return kind;
}

}  // namespace

bool NeedsMappedFile(TIFF* tiff) {
    return KindOf(tiff).road == Road::kRgba && TIFFIsTiled(tiff) &&
           TiffField<std::uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) ==
               COMPRESSION_NONE;
}

DibPtr ReadTiffPage(TIFF* tiff) {
    const CCA_Size size = TiffPageSize(tiff);
    const std::uint16_t compression =
        TiffField<std::uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (!TIFFIsCODECConfigured(compression) || !HasPlausibleBlocks(tiff, size) ||
        !HasBlocksInFile(tiff))
        return nullptr;
    const PageKind kind = KindOf(tiff);
    switch (kind.road) {
        case Road::kIndexed:
            return ReadIndexed(tiff, size, kind.bits, kind.photometric);
        case Road::kSamples:
            return ReadTiffSamples(tiff, *kind.layout, size);
        case Road::kRgba:
            break;
    }
    return ReadColour(tiff, size, kind.samples);
}

}  // namespace tessel
