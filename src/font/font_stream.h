// Access to the stream behind an open face, for any thread.
//
// The faces of a collection share a reader, and the readers of different fonts may be ranges of one
// package, so all these calls in the process take turns. Fonts that are in memory need no reads.
#pragma once

#include <cstdint>
#include <span>

class ICA_StreamReader;

namespace tessel {

struct FontStreamInfo {
    const std::uint8_t* content;  // Null unless the reader has it all in memory.
    unsigned int size;
};

FontStreamInfo InspectFontStream(ICA_StreamReader& reader);
[[nodiscard]] bool ReadFontStream(ICA_StreamReader& reader, std::uint64_t offset,
                                  std::span<std::uint8_t> bytes);

}  // namespace tessel
