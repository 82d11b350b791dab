// The codecs that the factory hands out. Each class is private to its format's source file, which
// keeps the dependencies' headers there too. Null means that memory ran out.
#pragma once

#include "codec/image_decoder.h"
#include "codec/image_encoder.h"

namespace tessel {

DecoderPtr MakeBmpDecoder();
DecoderPtr MakeGifDecoder();
DecoderPtr MakeIcoDecoder();
DecoderPtr MakeJbig2Decoder();
DecoderPtr MakeJp2Decoder();
DecoderPtr MakeJpegDecoder();
DecoderPtr MakePngDecoder();
DecoderPtr MakeTiffDecoder();
DecoderPtr MakeWebPDecoder();

EncoderPtr MakeBmpEncoder();
EncoderPtr MakeJbig2Encoder();
EncoderPtr MakeJpegEncoder();
EncoderPtr MakePngEncoder();
EncoderPtr MakeTiffEncoder();
EncoderPtr MakeWebPEncoder();

ScanlineDecoderPtr MakeJpegScanlineDecoder();

}  // namespace tessel
