/*
 * Gives the encoder interface its do-nothing defaults, and the shared Encode that runs a format's
 * EncodeImage and then flushes the writer.
 */
#include "codec/image_encoder.h"

#include "foundation/stream_util.h"
#include "graphics/colour.h"

ICA_ImageEncoder::~ICA_ImageEncoder() = default;

int ICA_ImageEncoder::Encode(CCA_Dib*) {
    return 0;
}

int ICA_ImageEncoder::Begin(ICA_StreamWriter*) {
    return 0;
}

int ICA_ImageEncoder::End() {
    return 0;
}

void ICA_ImageEncoder::SetQuality(int quality) {
    m_quality = quality;
}

namespace tessel {
namespace {

constexpr int kPaletteSize = 256;

}  // namespace

bool HasGrayRamp(const CCA_Dib& dib, bool reversed) {
    for (int i = 0; i < kPaletteSize; ++i) {
        // When reversed, entry 0 must be gray 255 and entry 255 gray 0.
        if (dib.GetPaletteEntry(i) != MakeGray(reversed ? kPaletteSize - 1 - i : i))
            return false;
    }
    return true;
}

int ImageEncoder::Encode(const CCA_Dib* dib, ICA_StreamWriter* writer) {
    // The pointers are tested before they are dereferenced, and a failed EncodeImage skips the
    // flush.
    return dib && dib->GetBuffer() && writer && EncodeImage(*dib, *writer) && FlushChecked(*writer);
}

}  // namespace tessel
