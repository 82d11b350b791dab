// A look at the claims of a JPEG 2000 file before OpenJPEG acts on them.
#pragma once

#include <cstdint>

#include "codec/file_source.h"

namespace tessel {

// OpenJPEG allocates for every tile, precinct and code-block that a header claims, and has no limit
// of its own: a hundred bytes can cost it gigabytes. Whatever else is wrong with a file is left for
// OpenJPEG to find.
struct Jp2Survey {
    // Whether the file is long enough for the tiles that reading the header sets up.
    bool canReadHeader = true;
    // Whether it is long enough for its packets and code-blocks, and no tile has too many of those.
    bool canDecode = true;
    // The components that a palette turns the image into; 0 without one.
    std::uint32_t paletteColumns = 0;
};

// Both move the source's position.
Jp2Survey SurveyJp2File(FileSource& source);
Jp2Survey SurveyJp2Codestream(FileSource& source);

}  // namespace tessel
