// What the mappers share beside their public base.
#pragma once

#include <memory>

#include <tessel/font.h>
#include <tessel/font_mapper.h>

namespace tessel {

// A font over the reader's bytes; null without a reader and when the load fails.
std::unique_ptr<CCA_Font> MakeFont(std::unique_ptr<ICA_StreamReader> reader);

}  // namespace tessel
