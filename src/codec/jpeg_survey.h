// A look at the scans of a JPEG file before libjpeg decodes them.
#pragma once

#include <cstdint>

#include "codec/file_source.h"

namespace tessel {

// libjpeg makes up whatever a scan lacks, and makes it up for every block that the scan covers. A
// scan of Huffman codes that holds nothing, or far too little for its blocks, is damage: it would
// cost a pass over the picture and give nothing. So the file is taken to end before the first such
// scan, as if it had been cut off there. Arithmetic coding may honestly leave a scan empty, so its
// scans are all taken as they are.
struct JpegSurvey {
    // From the start of the file.
    std::uint64_t usableSize = 0;
    // Whether a scan before that end holds data.
    bool hasScans = false;
};

// Moves the source's position. A file that is not JPEG, or that cannot be read, is all usable.
JpegSurvey SurveyJpegFile(FileSource& source);

}  // namespace tessel
