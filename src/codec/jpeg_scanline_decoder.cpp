// JPEG pictures row by row, as they are stored.

#include "codec/borrowed_reader.h"
#include "codec/cmyk.h"
#include "codec/codecs.h"
#include "codec/jpeg_decompressor.h"

namespace tessel {
namespace {

// `m_row` doubles as the sign that Init() succeeded: without it no row is read and nothing is
// finished. SetScale() is not called, so rows come at the stored width.
class CCA_JpgScanlineDecoder final : public CCA_Object, public ICA_ScanlineImageDecoder {
public:
    ~CCA_JpgScanlineDecoder() override {
        // libjpeg refuses to finish while rows are left, so a picture given up halfway is only
        // destroyed.
        if (m_row && !m_jpeg.HasRowsLeft())
            m_jpeg.Finish();
    }

    int Init(ICA_StreamReader* reader, int restorePos) override {
        if (!m_reader.Attach(reader, restorePos != 0) || !m_jpeg.ReadHeader(*reader) ||
            !m_jpeg.Start())
            return 0;
        // Callers may copy a row as they would a bitmap's, padding included.
        m_row = Buffer<std::uint8_t>::Zeroed(PitchOf(GetWidth(), JpegDibFormat(GetComponents())));
        return static_cast<bool>(m_row);
    }

    int GetWidth() override { return static_cast<int>(m_jpeg->image_width); }
    int GetHeight() override { return static_cast<int>(m_jpeg->image_height); }
    int GetComponents() override { return m_jpeg->num_components; }
    int GetBitsPerComponent() override { return BITS_IN_JSAMPLE; }

    // Every row goes into the same buffer, so one is good only until the next call. Null after the
    // last row or an error.
    unsigned char* ReadScanline() override {
        if (!m_row || !m_jpeg.ReadRow(m_row.data()))
            return nullptr;
        // Four ink samples and a BGRx pixel both take four bytes, so the row is converted where it
        // lies.
        if (m_jpeg.IsCmyk())
            CA_CmykToBgrxInPlace(m_row.data(), GetWidth(), true);
        return m_row.data();
    }

private:
    BorrowedReader m_reader;
    JpegDecompressor m_jpeg;
    Buffer<std::uint8_t> m_row;
};

}  // namespace

ScanlineDecoderPtr MakeJpegScanlineDecoder() {
    return MakeUnique<CCA_JpgScanlineDecoder>();
}

}  // namespace tessel
