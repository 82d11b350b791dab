// What all encoders do, written once.
#pragma once

#include <memory>

#include <tessel/image_codec.h>

namespace tessel {

// Lets only a writer and a bitmap that has pixels through to the format, and sees that
// the file has arrived.
class ImageEncoder : public CCA_Object, public ICA_ImageEncoder {
public:
    using ICA_ImageEncoder::Encode;
    int Encode(const CCA_Dib* dib, ICA_StreamWriter* writer) final;

private:
    virtual bool EncodeImage(const CCA_Dib& dib, ICA_StreamWriter& writer) = 0;
};

using EncoderPtr = std::unique_ptr<ICA_ImageEncoder>;

// Whether the 256 entries of an 8-bit bitmap's palette run from black to white, or from white to
// black when `reversed`.
bool HasGrayRamp(const CCA_Dib& dib, bool reversed);

}  // namespace tessel
