// From a tree to text.
#pragma once

#include "foundation/stream_util.h"
#include "xml/store.h"

namespace tessel::xml {

// Each gives a memory writer that holds the whole text, or null.
[[nodiscard]] WriterPtr Serialise(const Store& store, const char* encoding);
[[nodiscard]] WriterPtr SerialiseCanonical(const Store& store);

}  // namespace tessel::xml
