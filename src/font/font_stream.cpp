#include "font/font_stream.h"

#include <tessel/lock.h>

#include "foundation/stream_util.h"

namespace tessel {

bool ReadFontStream(ICA_StreamReader& reader, std::uint64_t offset, std::span<std::uint8_t> bytes) {
    static CCA_MutexObject turn;
    CCA_MutexLock lock(&turn);
    return ReadAt(reader, offset, bytes);
}

}  // namespace tessel
