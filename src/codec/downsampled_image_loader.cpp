#include <algorithm>
#include <utility>

#include <tessel/downsampled_image_loader.h>

#include "codec/codecs.h"
#include "codec/jpeg_decompressor.h"
#include "codec/subsampling.h"

using namespace tessel;

namespace {

bool ReadEveryStep(ICA_ScanlineImageDecoder& decoder, int step, CCA_Dib& dib) {
    for (int y = 0; y < dib.GetHeight(); ++y) {
        const unsigned char* row = decoder.ReadScanline();
        if (!row)
            return false;
        PickPixels(dib.GetScanline(y), row, dib.GetWidth(), decoder.GetComponents(),
                   [step](int x) { return x * step; });
        // The last block may have fewer rows, and a failure shows again at the next row.
        for (int skipped = 1; skipped < step; ++skipped)
            decoder.ReadScanline();
    }
    return true;
}

}  // namespace

CCA_DownsampledImageLoader::~CCA_DownsampledImageLoader() {
    delete m_decoder;
    delete m_bitmap;
}

int CCA_DownsampledImageLoader::Init(ICA_StreamReader* reader, int restorePos) {
    delete std::exchange(m_decoder, nullptr);
    m_sourceSize = CCA_Size();
    m_step = 1;
    if (CA_GetImageFormat(reader) != CA_ImageFormat_Jpeg)
        return 0;
    m_decoder = MakeJpegScanlineDecoder().release();
    if (!m_decoder || !m_decoder->Init(reader, restorePos))
        return 0;
    m_sourceSize = CCA_Size(m_decoder->GetWidth(), m_decoder->GetHeight());
    return 1;
}

void CCA_DownsampledImageLoader::SetDownsampledSize(int width, int height) {
    m_step = std::min(ReductionTowards({width, height}, m_sourceSize), kMaxJpegReduction);
}

int CCA_DownsampledImageLoader::Load() {
    delete TakeOver();
    if (!m_decoder)
        return 0;
    const auto reduced = [this](int length) { return (length + m_step - 1) / m_step; };
    const CA_DibFormat format = JpegDibFormat(m_decoder->GetComponents());
    m_bitmap = MakeDib(reduced(m_sourceSize.width), reduced(m_sourceSize.height), format).release();
    return m_bitmap && ReadEveryStep(*m_decoder, m_step, *m_bitmap);
}

CCA_Dib* CCA_DownsampledImageLoader::TakeOver() {
    return std::exchange(m_bitmap, nullptr);
}
