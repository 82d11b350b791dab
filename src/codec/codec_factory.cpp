// The image members of the codec factory.

#include <tessel/codec_factory.h>

#include "codec/codecs.h"

using namespace tessel;

ICA_ImageDecoder* CCA_CodecFactory::CreateImageDecoder(CA_ImageFormat format) {
    switch (format) {
        case CA_ImageFormat_Bmp:
            return MakeBmpDecoder().release();
        case CA_ImageFormat_Gif:
            return MakeGifDecoder().release();
        case CA_ImageFormat_Jbig2:
            return MakeJbig2Decoder().release();
        case CA_ImageFormat_Png:
            return MakePngDecoder().release();
        case CA_ImageFormat_WebP:
            return MakeWebPDecoder().release();
        case CA_ImageFormat_Ico:
            return MakeIcoDecoder().release();
        case CA_ImageFormat_Jpeg:
            return MakeJpegDecoder().release();
        case CA_ImageFormat_Tiff:
            return MakeTiffDecoder().release();
        case CA_ImageFormat_Jpeg2000:
            return MakeJp2Decoder().release();
        default:
            return nullptr;
    }
}

ICA_ImageEncoder* CCA_CodecFactory::CreateImageEncoder(CA_ImageFormat format) {
    switch (format) {
        case CA_ImageFormat_Bmp:
            return MakeBmpEncoder().release();
        case CA_ImageFormat_Jbig2:
            return MakeJbig2Encoder().release();
        case CA_ImageFormat_Png:
            return MakePngEncoder().release();
        case CA_ImageFormat_WebP:
            return MakeWebPEncoder().release();
        case CA_ImageFormat_Jpeg:
            return MakeJpegEncoder().release();
        case CA_ImageFormat_Tiff:
            return MakeTiffEncoder().release();
        default:
            return nullptr;
    }
}

ICA_ScanlineImageDecoder* CCA_CodecFactory::CreateScanlineImageDecoder(CA_ImageFormat format) {
    return format == CA_ImageFormat_Jpeg ? MakeJpegScanlineDecoder().release() : nullptr;
}
