// What all decoders do, written once.
#pragma once

#include <memory>

#include <tessel/image_codec.h>

#include "codec/borrowed_reader.h"
#include "graphics/dib_util.h"

namespace tessel {

// The arguments of ICA_ImageDecoder::Decode. Each may be null.
struct DecodeRequest {
    CCA_Size* size;
    CCA_Rect* rect;
    int* partial;
};

// In dots per inch; 0 for none.
struct Resolution {
    int x = 0;
    int y = 0;

    static Resolution FromDotsPerMetre(float x, float y);
    static Resolution FromDotsPerCentimetre(float x, float y);
};

// Borrows the reader and keeps the order of calls: a format's own functions run only once its
// ReadHeader() has succeeded, and that runs only once. The reader's position is put back after the
// format's members are gone.
class ImageDecoder : public CCA_Object, public ICA_ImageDecoder {
public:
    int Open(ICA_StreamReader* reader, int restorePos) final;
    int GetWidth() final { return m_width; }
    int GetHeight() final { return m_height; }
    void GetDPI(int* x, int* y) final;
    CCA_Dib* Decode(int index) final;
    CCA_Dib* Decode(CCA_Size* size, CCA_Rect* rect, int* partial) final;

protected:
    bool IsOpen() const { return m_open; }
    ICA_StreamReader& Reader() const { return m_reader.Get(); }
    // The position at which the file begins.
    unsigned int Start() const { return m_reader.Start(); }

    // What GetWidth() and GetHeight() give from now on.
    void SetSize(int width, int height) {
        m_width = width;
        m_height = height;
    }

private:
    virtual bool ReadHeader() = 0;
    virtual Resolution GetResolution() { return {}; }
    // May be called any number of times.
    virtual DibPtr DecodeImage(const DecodeRequest& request) = 0;
    virtual DibPtr DecodePage(int /*index*/) { return nullptr; }

    BorrowedReader m_reader;
    bool m_open = false;
    int m_width = 0;
    int m_height = 0;
};

using DecoderPtr = std::unique_ptr<ICA_ImageDecoder>;
using ScanlineDecoderPtr = std::unique_ptr<ICA_ScanlineImageDecoder>;

}  // namespace tessel
