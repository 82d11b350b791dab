#include "codec/image_encoder.h"

#include "foundation/stream_util.h"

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

int ImageEncoder::Encode(const CCA_Dib* dib, ICA_StreamWriter* writer) {
    return dib && dib->GetBuffer() && writer && EncodeImage(*dib, *writer) && FlushChecked(*writer);
}

}  // namespace tessel
