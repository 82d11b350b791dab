/*
 * Encodes a bitmap as WebP in memory, then passes the finished file to the stream writer in one
 * piece. ImportPixels copies the pixels into libwebp's picture, and WebPEncode appends its output
 * to the memory writer through the picture's callback. Nothing reaches the stream if either step
 * fails.
 */
#include <webp/encode.h>

#include "codec/codecs.h"

namespace tessel {
namespace {

bool ImportPixels(const CCA_Dib& dib, WebPPicture& picture) {
    switch (dib.GetFormat()) {
        case CA_DibFormat_Bgra32:
            return WebPPictureImportBGRA(&picture, dib.GetBuffer(), dib.GetPitch());
        case CA_DibFormat_Bgrx32:
            return WebPPictureImportBGRX(&picture, dib.GetBuffer(), dib.GetPitch());
        case CA_DibFormat_Bgr24:
            return WebPPictureImportBGR(&picture, dib.GetBuffer(), dib.GetPitch());
        default:
            // The recursion ends after one step, because the converted bitmap is Bgr24, which has
            // its own case.
            const DibPtr colours(dib.CloneConvert(CA_DibFormat_Bgr24, nullptr));
            return colours && ImportPixels(*colours, picture);
    }
}

class CCA_WebPEncoder final : public ImageEncoder {
    bool EncodeImage(const CCA_Dib& dib, ICA_StreamWriter& writer) override {
        WebPConfig config;
        WebPPicture picture;
        if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, static_cast<float>(m_quality)) ||
            !WebPPictureInit(&picture))
            return false;
        WebPMemoryWriter file;
        WebPMemoryWriterInit(&file);
        const std::unique_ptr<WebPPicture, Calls<WebPPictureFree>> releasePicture(&picture);
        const std::unique_ptr<WebPMemoryWriter, Calls<WebPMemoryWriterClear>> releaseFile(&file);

        // The import allocates by these dimensions, and use_argb makes it keep ARGB instead of
        // converting to YUV, so all three are set before it.
        picture.width = dib.GetWidth();
        picture.height = dib.GetHeight();
        picture.use_argb = 1;
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &file;
        return ImportPixels(dib, picture) && WebPEncode(&config, &picture) &&
               Write(writer, {file.mem, file.size});
    }
};

}  // namespace

EncoderPtr MakeWebPEncoder() {
    return MakeUnique<CCA_WebPEncoder>();
}

}  // namespace tessel
