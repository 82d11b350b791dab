/*
 * Decodes PNG files through libpng into palette or 32-bit bitmaps. The header step opens libpng
 * and leaves its two structures alive, and the decoding step uses them once and then frees them.
 * The format chosen from the header governs both the palette that is filled and the conversions
 * asked of libpng, so these must agree. libpng reports errors by jumping, so the calls that can
 * fail run inside RunGuarded, and code in there must not own objects whose destructors a jump
 * would skip.
 */
#include <algorithm>
#include <array>

#include <png.h>

#include "codec/codecs.h"
#include "codec/jump_guard.h"
#include "codec/png_warnings.h"
#include "codec/signatures.h"
#include "foundation/deflate_limit.h"

namespace tessel {
namespace {

// The checksum of the empty chunk that ends every file.
constexpr std::array<std::uint8_t, 4> kEndChunkCrc = {0xAE, 0x42, 0x60, 0x82};

// The tRNS chunk: alphas for the first entries of a palette, or one colour that is transparent.
struct Transparency {
    // These pointers lead into libpng's own storage and are valid only until Close.
    png_bytep alphas = nullptr;
    int count = 0;
    png_color_16p colour = nullptr;
};

class CCA_PngDecoder final : public ImageDecoder {
public:
    ~CCA_PngDecoder() override { Close(); }

private:
    bool ReadHeader() override;
    Resolution GetResolution() override;
    DibPtr DecodeImage(const DecodeRequest&) override;

    static void CA_PngReadData(png_structp png, png_bytep data, std::size_t size);
    void SkipUnusedChunks();
    void RequireRoomForPixels() const;
    Transparency GetTransparency() const;
    CA_DibFormat ChooseFormat() const;
    DibPtr CA_PngPrepareDib() const;
    void FillGrayPalette(CCA_Dib& dib) const;
    void FillColourPalette(CCA_Dib& dib) const;
    void RequestLayout(CA_DibFormat format);
    void ReadPixels(CCA_Dib& dib);
    void Close() { png_destroy_read_struct(&m_png, &m_info, nullptr); }

    int ColourType() const { return png_get_color_type(m_png, m_info); }
    int BitDepth() const { return png_get_bit_depth(m_png, m_info); }

    // Both exist from the header to the end of the one decoding.
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    bool m_isPastPixels = false;
};

bool CCA_PngDecoder::ReadHeader() {
    std::array<std::uint8_t, kPngSignature.size()> signature;
    // These bytes are now consumed, which is why png_set_sig_bytes below has to tell libpng not to
    // expect them again.
    if (!Read(Reader(), signature) || !StartsWith(signature, kPngSignature))
        return false;
    // libpng's own handler prints an error and jumps.
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, CA_PngWarningFn);
    m_info = png_create_info_struct(m_png);
    // libpng returns a null info structure for a null m_png, so this one test covers both
    // allocations, and it comes before png_jmpbuf touches m_png.
    return m_info && RunGuarded(png_jmpbuf(m_png), [&] {
               png_set_read_fn(m_png, this, CA_PngReadData);
               png_set_sig_bytes(m_png, signature.size());
               // The limits and the chunks to skip must be set before png_read_info, which already
               // reads the chunks ahead of the pixels.
               LiftPngSizeLimits(m_png);
               SkipUnusedChunks();
               png_read_info(m_png, m_info);
               SetSize(static_cast<int>(png_get_image_width(m_png, m_info)),
                       static_cast<int>(png_get_image_height(m_png, m_info)));
           });
}

Resolution CCA_PngDecoder::GetResolution() {
    return Resolution::FromDotsPerMetre(
        static_cast<float>(png_get_x_pixels_per_meter(m_png, m_info)),
        static_cast<float>(png_get_y_pixels_per_meter(m_png, m_info)));
}

DibPtr CCA_PngDecoder::DecodeImage(const DecodeRequest&) {
    // Close sets the pointer to null, so a second decoding ends here.
    if (!m_png)
        return nullptr;
    const bool hasRoom = RunGuarded(png_jmpbuf(m_png), [&] { RequireRoomForPixels(); });
    // The bitmap is made and owned outside the guarded calls, so it is freed normally when a jump
    // ends the reading.
    DibPtr dib = hasRoom ? CA_PngPrepareDib() : nullptr;
    const bool decoded = dib && RunGuarded(png_jmpbuf(m_png), [&] { ReadPixels(*dib); });
    Close();
    return decoded ? std::move(dib) : nullptr;
}

void CCA_PngDecoder::CA_PngReadData(png_structp png, png_bytep data, std::size_t size) {
    const auto& decoder = *static_cast<CCA_PngDecoder*>(png_get_io_ptr(png));
    ICA_StreamReader& reader = decoder.Reader();
    // Some writers leave out the last four bytes, which are always the same.
    if (decoder.m_isPastPixels && size == kEndChunkCrc.size() && RemainingBytes(reader) < size) {
        std::ranges::copy(kEndChunkCrc, data);
        reader.SetPosition(reader.GetSize());
    } else if (!Read(reader, {data, size})) {
        // Does not return: it jumps back to the RunGuarded that is active.
        png_error(png, "Read Error, Not Enough Buffer");
    }
}

// Otherwise libpng inflates and keeps texts and profiles, gigabytes of them if a file asks for it.
void CCA_PngDecoder::SkipUnusedChunks() {
    constexpr int kAllThatCanBeSkipped = -1;
    constexpr png_byte kResolutionChunk[] = "pHYs";
    // A negative count covers the known optional chunks too, but libpng exempts tRNS, on which the
    // choice of format depends.
    png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, nullptr, kAllThatCanBeSkipped);
    // Has to follow the call above, which would otherwise switch pHYs off again and leave
    // GetResolution without data. The literal's closing zero supplies the fifth byte that libpng
    // expects with each name.
    png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_AS_DEFAULT, kResolutionChunk, 1);
}

// A file that is too short for its picture ends as libpng would end it, but without a bitmap.
void CCA_PngDecoder::RequireRoomForPixels() const {
    const std::uint64_t width = png_get_image_width(m_png, m_info);
    const std::uint64_t height = png_get_image_height(m_png, m_info);
    // The size of the unpacked pixels: 1000 x 1000 in RGB at 8 bits makes 1000 * 1000 * 3 * 8 / 8
    // = 3,000,000 bytes.
    const std::uint64_t bytes = width * height * png_get_channels(m_png, m_info) * BitDepth() / 8;
    if (FitsDibLimit(width, height, ChooseFormat()) &&
        bytes / kMaxDeflateExpansion > RemainingBytes(Reader()))
        png_error(m_png, "Not enough image data");
}

Transparency CCA_PngDecoder::GetTransparency() const {
    Transparency chunk;
    png_get_tRNS(m_png, m_info, &chunk.alphas, &chunk.count, &chunk.colour);
    return chunk;
}

CA_DibFormat CCA_PngDecoder::ChooseFormat() const {
    const bool hasTransparency = GetTransparency().count > 0;
    // Covers gray with alpha as well as RGB with alpha. After the RGB test below, only plain gray
    // and palette pictures are left.
    if ((ColourType() & PNG_COLOR_MASK_ALPHA) != 0)
        return CA_DibFormat_Bgra32;
    if (ColourType() == PNG_COLOR_TYPE_RGB)
        return hasTransparency ? CA_DibFormat_Bgra32 : CA_DibFormat_Bgrx32;
    // A palette cannot tell one 16-bit gray from its neighbours.
    if (BitDepth() == 16 && hasTransparency)
        return CA_DibFormat_Bgra32;
    // Depths of 2 and 4 are widened to a byte per pixel, and 16-bit gray is cut down to 8.
    return BitDepth() == 1 ? CA_DibFormat_Palette1 : CA_DibFormat_Palette8;
}

// The blank bitmap, with its palette.
DibPtr CCA_PngDecoder::CA_PngPrepareDib() const {
    DibPtr dib = MakeDib(png_get_image_width(m_png, m_info), png_get_image_height(m_png, m_info),
                         ChooseFormat());
    if (!dib || dib->GetPaletteSize() == 0)
        return dib;
    if (!HoldPalette(*dib))
        return nullptr;
    if (ColourType() == PNG_COLOR_TYPE_PALETTE)
        FillColourPalette(*dib);
    else
        FillGrayPalette(*dib);
    return dib;
}

void CCA_PngDecoder::FillGrayPalette(CCA_Dib& dib) const {
    if (BitDepth() == 1) {
        // White comes first because RequestLayout has libpng invert one-bit gray, so a stored 1,
        // which PNG defines as white, arrives as 0.
        dib.SetPaletteEntry(0, kWhite);
        dib.SetPaletteEntry(1, kBlack);
        return;
    }
    // Two-bit gray has 4 levels, so its entries are 0, a third, two thirds and the whole of
    // kChannelMax. Sixteen bits count as 8, as the low byte is stripped.
    const int levels = 1 << std::min(BitDepth(), 8);
    for (int i = 0; i < levels; ++i)
        dib.SetPaletteEntry(i, MakeGray(i * kChannelMax / (levels - 1)));
    const Transparency transparency = GetTransparency();
    // The chunk stores a 16-bit number, which in a damaged file may lie beyond the levels.
    if (transparency.count > 0 && transparency.colour->gray < levels)
        dib.SetPaletteEntry(transparency.colour->gray, 0);
}

void CCA_PngDecoder::FillColourPalette(CCA_Dib& dib) const {
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(m_png, m_info, &colours, &count);
    const Transparency transparency = GetTransparency();
    // The file may list more colours than the bitmap's palette holds. Entries past the end of the
    // tRNS chunk are opaque.
    for (int i = 0; i < std::min(count, dib.GetPaletteSize()); ++i) {
        const std::uint32_t alpha = i < transparency.count ? transparency.alphas[i] : kChannelMax;
        dib.SetPaletteEntry(i,
                            MakeColour(colours[i].red, colours[i].green, colours[i].blue, alpha));
    }
}

// libpng passes over the requests that do not concern the image.
void CCA_PngDecoder::RequestLayout(CA_DibFormat format) {
    png_set_strip_16(m_png);
    if (format == CA_DibFormat_Palette1) {
        // Affects gray only; the indices of a one-bit palette picture stay as they are.
        png_set_invert_mono(m_png);
    } else if (format == CA_DibFormat_Palette8) {
        // Gives each pixel of 1, 2 or 4 bits a byte of its own, without scaling it, so that it
        // still indexes the palette.
        png_set_packing(m_png);
    } else {
        // Turns a tRNS colour into an alpha channel. The filler then adds a fourth byte only where
        // there is still no alpha.
        png_set_expand(m_png);
        png_set_gray_to_rgb(m_png);
        png_set_filler(m_png, kChannelMax, PNG_FILLER_AFTER);
        png_set_bgr(m_png);
    }
}

void CCA_PngDecoder::ReadPixels(CCA_Dib& dib) {
    // Interlaced files take 7 passes and others 1. Each pass adds pixels to what the earlier ones
    // left in the rows, so the rows must be kept between passes.
    const int passes = png_set_interlace_handling(m_png);
    RequestLayout(dib.GetFormat());
    // Puts the requests into effect, so it must come after all of them and before the first row.
    png_read_update_info(m_png, m_info);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < dib.GetHeight(); ++y)
            png_read_row(m_png, dib.GetScanline(y), nullptr);
    }
    // Set before png_read_end, since that is what reads the final checksum.
    m_isPastPixels = true;
    png_read_end(m_png, m_info);
}

}  // namespace

DecoderPtr MakePngDecoder() {
    return MakeUnique<CCA_PngDecoder>();
}

}  // namespace tessel
