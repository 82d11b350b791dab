// The input of the libraries that want a file all at once.
#pragma once

#include "foundation/stream_util.h"

namespace tessel {

// All bytes of a reader, from position 0: its own block when it has one, and otherwise a copy.
class WholeFile {
public:
    explicit WholeFile(ICA_StreamReader& reader) {
        if (const std::uint8_t* block = reader.GetBuffer()) {
            m_bytes = {block, reader.GetSize()};
        } else {
            m_copy = ReadRange(reader, 0, reader.GetSize());
            m_bytes = m_copy.span();
        }
    }

    // None when they could not be read.
    std::span<const std::uint8_t> Bytes() const { return m_bytes; }

private:
    Buffer<std::uint8_t> m_copy;
    std::span<const std::uint8_t> m_bytes;
};

}  // namespace tessel
