// From a stream to a tree.
#pragma once

#include <tessel/stream.h>

#include "xml/store.h"

namespace tessel::xml {

// The document in the rest of the stream, repaired where it is damaged. Null when it has no root,
// and when it was cut short by anything but its own damage.
[[nodiscard]] Store::Ptr Parse(ICA_StreamReader& reader);

// The same with the DTD applied: elements get their default attributes, and references in text give
// way to their entities. Null also for any damage, and for an entity whose content is not known.
[[nodiscard]] Store::Ptr ParseExpanded(ICA_StreamReader& reader);

}  // namespace tessel::xml
