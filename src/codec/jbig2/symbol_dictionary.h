// Symbol dictionaries: the bitmaps that text regions draw (ITU-T T.88, 6.5 and 7.4.3).
#pragma once

#include <cstdint>

#include <tessel/array.h>

#include "codec/jbig2/bitmap.h"
#include "codec/jbig2/segments.h"
#include "codec/mq_encoder.h"
#include "foundation/buffer.h"

namespace tessel {

// What a symbol dictionary segment leaves for the segments that refer to it.
class Jbig2Symbols final : public Jbig2Result {
public:
    Jbig2Symbols() : Jbig2Result(Kind::Symbols) {}

    // The symbols that it exports, in their order. Those that it took from the dictionaries that it
    // refers to still belong to them, so every result must outlive those that refer to it.
    Buffer<const Jbig2Bitmap*> exported;
    // The symbols that it decoded itself.
    CCA_ObjArrayTemplate<Jbig2Bitmap> decoded;
    // What its bitmaps taught the arithmetic decoder, when it keeps that for a later dictionary;
    // empty otherwise.
    Buffer<MqContext> genericContexts;
    Buffer<MqContext> refinementContexts;
};

}  // namespace tessel
