/*
 * Supplies the defaults of the decoder interfaces and the checks that the formats share. Open
 * attaches the reader, runs ReadHeader and keeps its result in m_open; GetDPI and both forms of
 * Decode consult that before they call a format's own functions.
 */
#include "codec/image_decoder.h"

#include "foundation/checked.h"

ICA_ImageDecoder::~ICA_ImageDecoder() = default;

CCA_Dib* ICA_ImageDecoder::Decode(int) {
    return nullptr;
}

CA_ColorSpace ICA_ImageDecoder::GetCS() {
    return CA_ColorSpace_Other;
}

int ICA_ImageDecoder::GetImageCount() const {
    return 1;
}

ICA_ScanlineImageDecoder::~ICA_ScanlineImageDecoder() = default;

namespace tessel {
namespace {

constexpr float kInchesPerMetre = 39.37008F;
constexpr float kInchesPerCentimetre = 0.39370078F;

int DotsPerInch(float dots, float inches) {
    // The 0.5 is added before the conversion to int: 2835 dots per metre over 39.37008 give
    // 72.009, so 72.509 is converted.
    return SaturateToInt(dots / inches + 0.5);
}

}  // namespace

Resolution Resolution::FromDotsPerMetre(float x, float y) {
    return {DotsPerInch(x, kInchesPerMetre), DotsPerInch(y, kInchesPerMetre)};
}

Resolution Resolution::FromDotsPerCentimetre(float x, float y) {
    return {DotsPerInch(x, kInchesPerCentimetre), DotsPerInch(y, kInchesPerCentimetre)};
}

int ImageDecoder::Open(ICA_StreamReader* reader, int restorePos) {
    if (!m_reader.Attach(reader, restorePos != 0))
        return 0;
    m_open = ReadHeader();
    return m_open;
}

void ImageDecoder::GetDPI(int* x, int* y) {
    const Resolution resolution = m_open ? GetResolution() : Resolution();
    if (x)
        *x = resolution.x;
    if (y)
        *y = resolution.y;
}

CCA_Dib* ImageDecoder::Decode(int index) {
    // release() passes ownership of the bitmap to the caller.
    return m_open ? DecodePage(index).release() : nullptr;
}

CCA_Dib* ImageDecoder::Decode(CCA_Size* size, CCA_Rect* rect, int* partial) {
    return m_open ? DecodeImage({size, rect, partial}).release() : nullptr;
}

}  // namespace tessel
