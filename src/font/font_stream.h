// Reading from the stream behind an open face.
#pragma once

#include <cstdint>
#include <span>

class ICA_StreamReader;

namespace tessel {

// ReadAt() for any thread. The faces of a collection share a reader, and the readers of different
// fonts may be ranges of one package, so all such reads in the process take turns. Readers that
// have their content in memory are used through GetBuffer() and never come here.
[[nodiscard]] bool ReadFontStream(ICA_StreamReader& reader, std::uint64_t offset,
                                  std::span<std::uint8_t> bytes);

}  // namespace tessel
