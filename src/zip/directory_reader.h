// Finds the central directory of an archive and checks it against the local headers.
#pragma once

#include <cstdint>
#include <optional>

#include <tessel/array.h>
#include <tessel/stream.h>

#include "zip/format.h"

namespace tessel {

// An entry where it lies in a stream.
struct ArchivedEntry {
    // With the name, unsanitised, and the flags of the local header. The name is empty when the
    // stream ends inside it.
    CA_ZipRecord record;
    std::uint32_t headerPosition = 0;
    std::uint64_t dataPosition = 0;
    EntryTimes times{};
};

using ArchivedEntries = CCA_ObjArrayTemplate<ArchivedEntry>;

// Lists the entries of the last directory that is sound.
[[nodiscard]] bool ReadDirectory(ICA_StreamReader& reader, ArchivedEntries& entries);

}  // namespace tessel
