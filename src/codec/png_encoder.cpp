/*
 * Writes bitmaps as PNG files through libpng. Each call for an image makes a fresh PngWriter,
 * which sends the header with any palette and then the rows, while callbacks pass the bytes on to
 * the stream. When a write fails or libpng finds an error, control jumps back to Encode, which
 * then returns false.
 */
#include <algorithm>
#include <array>

#include <png.h>

#include "codec/codecs.h"
#include "codec/jump_guard.h"
#include "codec/png_warnings.h"

namespace tessel {
namespace {

void CA_PngWriteData(png_structp png, png_bytep data, std::size_t size) {
    // libpng has no return value to look at here, so a failed write must be raised as an error.
    if (!Write(*static_cast<ICA_StreamWriter*>(png_get_io_ptr(png)), {data, size}))
        png_error(png, "Write Error, Not Enough Buffer");
}

void CA_PngFlushData(png_structp png) {
    static_cast<ICA_StreamWriter*>(png_get_io_ptr(png))->Flush();
}

// Drops the message, which libpng would print.
void CA_PngErrorFn(png_structp png, png_const_charp) {
    // libpng requires that an error handler never returns. The 1 is what the setjmp behind
    // png_jmpbuf then yields.
    png_longjmp(png, 1);
}

int ColourTypeOf(const CCA_Dib& dib) {
    // Tested first, so a mask is written as gray whatever its palette size.
    if (dib.IsMask())
        return PNG_COLOR_TYPE_GRAY;
    if (dib.GetPaletteSize() > 0)
        return PNG_COLOR_TYPE_PALETTE;
    return dib.HasAlpha() ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
}

// Writes one file.
class PngWriter {
public:
    PngWriter()
        : m_png(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, CA_PngErrorFn,
                                        CA_PngWarningFn)),
          m_info(png_create_info_struct(m_png)) {}
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter() { png_destroy_write_struct(&m_png, &m_info); }

    bool Encode(const CCA_Dib& dib, ICA_StreamWriter& writer) {
        // A null m_info also stands for a failed m_png, which must not reach png_jmpbuf.
        return m_info && RunGuarded(png_jmpbuf(m_png), [&] {
                   png_set_write_fn(m_png, &writer, CA_PngWriteData, CA_PngFlushData);
                   WriteHeader(dib);
                   WritePixels(dib);
               });
    }

private:
    void WriteHeader(const CCA_Dib& dib) {
        LiftPngSizeLimits(m_png);
        // PNG counts bits per channel: 1 stays 1, while 8, 24 and 32 all become 8.
        const int bitDepth = std::min(dib.GetBPP(), 8);
        const int colourType = ColourTypeOf(dib);
        png_set_IHDR(m_png, m_info, dib.GetWidth(), dib.GetHeight(), bitDepth, colourType,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (colourType == PNG_COLOR_TYPE_PALETTE)
            SetPalette(dib);
        // The brightest sample: 1 at one bit, 255 at eight. For a palette picture libpng uses the
        // first field of the background instead, which is entry 0.
        const auto white = static_cast<png_uint_16>((1 << bitDepth) - 1);
        const png_color_16 background = {0, white, white, white, white};
        png_set_bKGD(m_png, m_info, &background);
        png_write_info(m_png, m_info);
    }

    void SetPalette(const CCA_Dib& dib) {
        std::array<png_color, PNG_MAX_PALETTE_LENGTH> colours;
        std::array<png_byte, PNG_MAX_PALETTE_LENGTH> alphas;
        int alphaCount = 0;
        for (int i = 0; i < dib.GetPaletteSize(); ++i) {
            GetRGBAValue(dib.GetPaletteEntry(i), colours[i].red, colours[i].green, colours[i].blue,
                         alphas[i]);
            // The tRNS chunk may stop early, and the entries after it count as opaque. Alphas of
            // 255, 0, 255, 255 give a count of 2, and a fully opaque palette gets no chunk.
            if (alphas[i] != kChannelMax)
                alphaCount = i + 1;
        }
        // libpng copies the colours and alphas, so the local arrays need not outlive this method.
        png_set_PLTE(m_png, m_info, colours.data(), dib.GetPaletteSize());
        if (alphaCount > 0)
            png_set_tRNS(m_png, m_info, alphas.data(), alphaCount, nullptr);
    }

    void WritePixels(const CCA_Dib& dib) {
        // The file gets three channels, so libpng must drop the fourth byte of each pixel; the 0
        // is not used in writing. This has to come after png_write_info, which sets up the row
        // layout that the request changes.
        if (dib.GetFormat() == CA_DibFormat_Bgrx32)
            png_set_filler(m_png, 0, PNG_FILLER_AFTER);
        png_set_bgr(m_png);
        for (int y = 0; y < dib.GetHeight(); ++y)
            png_write_row(m_png, dib.GetScanline(y));
        png_write_end(m_png, m_info);
    }

    // Declared before m_info, whose initialiser uses it.
    png_structp m_png;
    png_infop m_info;
};

class CCA_PngEncoder final : public ImageEncoder {
    bool EncodeImage(const CCA_Dib& dib, ICA_StreamWriter& writer) override {
        return PngWriter().Encode(dib, writer);
    }
};

}  // namespace

EncoderPtr MakePngEncoder() {
    return MakeUnique<CCA_PngEncoder>();
}

}  // namespace tessel
