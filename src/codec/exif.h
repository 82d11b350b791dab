// Finding the orientation among the EXIF data of a JPEG file.
#pragma once

#include <tessel/stream.h>

namespace tessel {

// Both functions put the reader's position back, and give orientation 1 where the data state none
// or are damaged. False means that the reader failed, so that the orientation is not known.

// Reads the TIFF structure at the reader's position.
[[nodiscard]] bool CA_ReadExifOrientation(ICA_StreamReader* reader, unsigned short* orientation);

// Looks at the first APP1 segment of the file that begins at `start`, provided that only comments
// and other applications' segments come before it.
[[nodiscard]] bool ReadJpegOrientation(ICA_StreamReader& reader, unsigned int start,
                                       unsigned short* orientation);

}  // namespace tessel
