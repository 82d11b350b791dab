// Big-endian TIFF files of any number of pages, each in one strip.

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "codec/codecs.h"
#include "codec/file_sink.h"
#include "codec/swap_rgb.h"
#include "codec/tiff_client.h"

namespace tessel {
namespace {

constexpr int kPaletteSize = 256;
// The longest side that libjpeg takes.
constexpr int kMaxJpegSide = 65500;

// Above 8 bits a page is RGB. At 1 bit the two palette entries are compared as packed numbers:
// with white at 0 and black at 1, entry 1 is the smaller, so 0 means white. At 8 bits a gray ramp
// in either direction spares the page a colour map.
int PhotometricOf(const CCA_Dib& dib) {
    if (dib.GetBPP() > 8)
        return PHOTOMETRIC_RGB;
    if (dib.GetBPP() == 1) {
        const bool zeroIsLighter = dib.GetPaletteEntry(1) < dib.GetPaletteEntry(0);
        return zeroIsLighter ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    }
    if (dib.IsMask() || HasGrayRamp(dib, false))
        return PHOTOMETRIC_MINISBLACK;
    return HasGrayRamp(dib, true) ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_PALETTE;
}

// Group 4 fax coding takes one-bit pixels only. Palette indices need a lossless coding, since JPEG
// would change an index slightly and so pick an unrelated colour. Gray ramps and RGB can bear that
// loss.
int CompressionOf(const CCA_Dib& dib, int photometric) {
    if (dib.GetBPP() == 1)
        return COMPRESSION_CCITTFAX4;
    return photometric == PHOTOMETRIC_PALETTE ? COMPRESSION_LZW : COMPRESSION_JPEG;
}

// Writes one bitmap as the next page.
class PageWriter {
public:
    // The initialisers run in the order the members are declared, so m_photometric must stay
    // declared before m_compression, which is worked out from it.
    PageWriter(TIFF* tiff, const CCA_Dib& dib)
        : m_tiff(tiff),
          m_dib(dib),
          m_samples(dib.GetBPP() > 8 ? dib.GetBPP() / 8 : 1),
          m_photometric(PhotometricOf(dib)),
          m_compression(CompressionOf(dib, m_photometric)) {}

    // Whatever can refuse the page without having touched the file.
    [[nodiscard]] bool Prepare() {
        // AddPage returns on a refusal here without abandoning the sink, so the pages already
        // written stand and others may follow.
        const int longestSide = std::max(m_dib.GetWidth(), m_dib.GetHeight());
        if (m_compression == COMPRESSION_JPEG && longestSide > kMaxJpegSide)
            return false;
        // The row is as long as the bitmap's pitch, because WriteRows copies whole rows with their
        // padding.
        m_row = Buffer<std::uint8_t>::Allocate(m_dib.GetPitch());
        return static_cast<bool>(m_row);
    }

    // The order matters to libtiff: the tags that describe the samples come before the rows, and
    // TIFFWriteDirectory ends the page last. The first step that fails stops the rest.
    [[nodiscard]] bool Write(int quality) {
        return SetLayout() && SetExtraSample() && SetColourMap() && SetCompression(quality) &&
               WriteRows() && TIFFWriteDirectory(m_tiff);
    }

private:
    bool Set(std::uint32_t tag, auto... values) { return TIFFSetField(m_tiff, tag, values...); }

    bool SetLayout() {
        // Depth is given per sample, so 32 bits a pixel become 4 samples of 8. ROWSPERSTRIP equal
        // to the height is what makes the page one strip.
        return Set(TIFFTAG_IMAGEWIDTH, m_dib.GetWidth()) &&
               Set(TIFFTAG_IMAGELENGTH, m_dib.GetHeight()) &&
               Set(TIFFTAG_SAMPLESPERPIXEL, m_samples) &&
               Set(TIFFTAG_BITSPERSAMPLE, m_dib.GetBPP() / m_samples) &&
               Set(TIFFTAG_PHOTOMETRIC, m_photometric) &&
               Set(TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
               Set(TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
               Set(TIFFTAG_ROWSPERSTRIP, m_dib.GetHeight());
    }

    bool SetExtraSample() {
        const std::uint16_t kind =
            m_dib.HasAlpha() ? EXTRASAMPLE_UNASSALPHA : EXTRASAMPLE_UNSPECIFIED;
        // The count of 1 goes with a pointer to one 16-bit value. Pages of 1 or 3 samples have
        // nothing extra to declare.
        return m_samples < 4 || Set(TIFFTAG_EXTRASAMPLES, 1, &kind);
    }

    // The values keep their 8 bits. Readers recognise such a map by none being above 255.
    bool SetColourMap() {
        if (m_photometric != PHOTOMETRIC_PALETTE)
            return true;
        std::array<std::uint16_t, kPaletteSize> reds, greens, blues;
        // libtiff takes 1 << BITSPERSAMPLE values from each array, which is 256 at 8 bits, so
        // SetLayout must have set the depth already.
        for (int i = 0; i < kPaletteSize; ++i) {
            const Colour colour = m_dib.GetPaletteEntry(i);
            reds[i] = RedOf(colour);
            greens[i] = GreenOf(colour);
            blues[i] = BlueOf(colour);
        }
        return Set(TIFFTAG_COLORMAP, reds.data(), greens.data(), blues.data());
    }

    bool SetCompression(int quality) {
        if (!Set(TIFFTAG_COMPRESSION, m_compression))
            return false;
        // Both tags belong to the JPEG codec, and libtiff knows them only once that compression
        // has been set.
        return m_compression != COMPRESSION_JPEG ||
               (Set(TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) && Set(TIFFTAG_JPEGQUALITY, quality));
    }

    // Each row is copied, because libtiff may change what it is given.
    bool WriteRows() {
        for (int y = 0; y < m_dib.GetHeight(); ++y) {
            std::memcpy(m_row.data(), m_dib.GetScanline(y), m_row.size());
            // The bitmap has blue first and TIFF has red first. Gray, palette and one-bit rows go
            // out as they are.
            if (m_photometric == PHOTOMETRIC_RGB)
                CA_SwapRgbRow(m_row.data(), m_dib.GetWidth(), m_samples);
            if (TIFFWriteScanline(m_tiff, m_row.data(), y, 0) != 1)
                return false;
        }
        return true;
    }

    TIFF* m_tiff;
    const CCA_Dib& m_dib;
    int m_samples;
    int m_photometric;
    int m_compression;
    Buffer<std::uint8_t> m_row;
};

// Begin opens a file, each Encode adds a page and End completes it; EncodeImage does all three for
// a single picture. A file that is replaced or destroyed before End is abandoned.
class CCA_TifEncoder final : public ImageEncoder {
public:
    ~CCA_TifEncoder() override { Abandon(); }

    int Begin(ICA_StreamWriter* writer) override {
        if (!writer)
            return 0;
        // This must come before emplace, which destroys the old sink while an open libtiff handle
        // could still write to it.
        Abandon();
        // In libtiff's mode string, b asks for big-endian order, not for binary.
        m_tiff = TiffClient<FileSink>::Open(m_sink.emplace(*writer), "wb+", nullptr);
        return m_tiff != nullptr;
    }

    using ImageEncoder::Encode;
    int Encode(CCA_Dib* dib) override { return dib && dib->GetBuffer() && AddPage(*dib); }

    int End() override {
        if (!m_tiff)
            return 1;
        // Closing may still write through the sink, so the handle goes before Finish. With m_tiff
        // null, a second End returns 1 and AddPage refuses.
        m_tiff.reset();
        return m_sink->Finish();
    }

private:
    bool EncodeImage(const CCA_Dib& dib, ICA_StreamWriter& writer) override {
        if (!Begin(&writer))
            return false;
        const bool added = AddPage(dib);
        // End stands first so that the file is closed even when the page was not added.
        return End() && added;
    }

    bool AddPage(const CCA_Dib& dib) {
        if (!m_tiff || m_sink->HasFailed())
            return false;
        PageWriter page(m_tiff.get(), dib);
        if (!page.Prepare())
            return false;
        // libtiff cannot take half a page back, and would complete it as the file is closed.
        if (!page.Write(m_quality))
            m_sink->Abandon();
        return !m_sink->HasFailed();
    }

    // Lets go of a file that was never ended, without touching its writer.
    void Abandon() {
        // The sink is abandoned before the handle is closed, because closing makes libtiff write
        // out whatever it still holds.
        if (m_sink)
            m_sink->Abandon();
        m_tiff.reset();
    }

    std::optional<FileSink> m_sink;
    TiffPtr m_tiff;
};

}  // namespace

EncoderPtr MakeTiffEncoder() {
    return MakeUnique<CCA_TifEncoder>();
}

}  // namespace tessel
