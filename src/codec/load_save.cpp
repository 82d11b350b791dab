// Loading and saving an image in one call.

#include <tessel/codec_factory.h>
#include <tessel/context.h>
#include <tessel/image_codec.h>

#include "codec/image_decoder.h"
#include "codec/image_encoder.h"
#include "foundation/stream_util.h"

using namespace tessel;

namespace {

// Null while there is no context, so callers test it before use.
CCA_CodecFactory* Factory() {
    const CCA_Context* context = CCA_Context::Get();
    return context ? context->GetCodecFactory() : nullptr;
}

// A memory writer that holds the whole file; null on failure.
WriterPtr EncodeToMemory(const CCA_Dib* dib, CA_ImageFormat format) {
    const EncoderPtr encoder(Factory() ? Factory()->CreateImageEncoder(format) : nullptr);
    if (!encoder)
        return nullptr;
    WriterPtr writer(ICA_StreamWriter::CreateMemoryStreamWriter());
    return encoder->Encode(dib, writer.get()) ? std::move(writer) : nullptr;
}

}  // namespace

// When there is no reader or no decoder, or the decoder does not open, `size`, `rect` and
// `partial` stay untouched.
CCA_Dib* CA_LoadBitmapFromStream(ICA_StreamReader* reader, CA_ImageFormat format, CCA_Size* size,
                                 CCA_Rect* rect, int* partial) {
    if (!reader)
        return nullptr;
    // Declared before the decoder and so destroyed after it.
    const PositionGuard guard(*reader);
    // Only an unknown format is worked out from the data; any other is taken at the caller's word.
    if (format == CA_ImageFormat_Unknown)
        format = CA_GetImageFormat(reader);
    const DecoderPtr decoder(Factory() ? Factory()->CreateImageDecoder(format) : nullptr);
    if (!decoder || !decoder->Open(reader, 0))
        return nullptr;
    CCA_Dib* dib = decoder->Decode(size, rect, partial);
    // Replaces whatever Decode() stored there, and is filled in even when `dib` is null.
    if (size)
        *size = CCA_Size(decoder->GetWidth(), decoder->GetHeight());
    return dib;
}

int CA_SaveImage(const CCA_Dib* dib, const char* path, CA_ImageFormat format) {
    // Opening the file empties it, so that waits until nothing can be refused any more.
    const WriterPtr file = EncodeToMemory(dib, format);
    // A failed encoding gives 0 and never gets as far as `path`. `file` stays alive until
    // SaveBytes() has returned.
    return file && SaveBytes(path, {file->GetBuffer(), file->GetSize()});
}

int CA_SaveBmp(const CCA_Dib* dib, const char* path) {
    return CA_SaveImage(dib, path, CA_ImageFormat_Bmp);
}

ICA_StreamReader* CA_CreateReaderFromDIB(CCA_Dib* dib, CA_ImageFormat format) {
    const WriterPtr file = EncodeToMemory(dib, format);
    // Released to the caller, who has to dispose of the reader; null when the encoding failed.
    return file ? DetachToReader(*file).release() : nullptr;
}
