// JPEG files that no program writes on request, made with libjpeg.
#pragma once

#include <cstdio>

#include <jpeglib.h>

#include "codec/codec_test.h"

namespace tessel::test {

// A file of the best quality in which every pixel has those 1 to 4 samples. `adjust` changes
// libjpeg's defaults for RGB or CMYK.
Bytes FlatJpeg(const Bytes& samples, const std::function<void(j_compress_ptr)>& adjust = {});

// `file` with another size in its frame header.
Bytes WithFrameSize(const Bytes& file, int width, int height);

}  // namespace tessel::test
