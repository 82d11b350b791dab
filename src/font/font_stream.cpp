/*
 * Makes each access to a font's stream wait for one process-wide lock, whichever reader it uses.
 */
#include "font/font_stream.h"

#include <tessel/lock.h>

#include "foundation/stream_util.h"

namespace tessel {
namespace {

// The lock is returned to the caller and held until the caller's variable goes out of scope.
CCA_MutexLock TakeTurn() {
    static CCA_MutexObject turn;
    return CCA_MutexLock(&turn);
}

}  // namespace

FontStreamInfo InspectFontStream(ICA_StreamReader& reader) {
    const CCA_MutexLock turn = TakeTurn();
    return {reader.GetBuffer(), reader.GetSize()};
}

bool ReadFontStream(ICA_StreamReader& reader, std::uint64_t offset, std::span<std::uint8_t> bytes) {
    const CCA_MutexLock turn = TakeTurn();
    return ReadAt(reader, offset, bytes);
}

}  // namespace tessel
