#include "codec/codecs.h"
#include "codec/jbig2/page.h"
#include "codec/whole_file.h"

namespace tessel {
namespace {

// Reads the whole file from position 0, wherever the reader stands, and gives its first page.
class CCA_Jb2Decoder final : public ImageDecoder {
    bool ReadHeader() override { return true; }

    DibPtr DecodeImage(const DecodeRequest&) override {
        DibPtr dib = DecodeJbig2Page(WholeFile(Reader()).Bytes(), 0);
        if (dib)
            SetSize(dib->GetWidth(), dib->GetHeight());
        return dib;
    }
};

}  // namespace

DecoderPtr MakeJbig2Decoder() {
    return MakeUnique<CCA_Jb2Decoder>();
}

}  // namespace tessel
