// What the fuzz targets share. Each defines tessel::fuzz::Run, which is called with a live context.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/stream_util.h"

namespace tessel::fuzz {

using Input = std::span<const std::uint8_t>;

void Run(Input input);

// A reader over a copy of the bytes that is exactly as large, so the sanitizer sees any overrun.
ReaderPtr ReaderOf(Input input);

// Reports a broken promise as a crash.
void Require(bool ok, const char* what);

}  // namespace tessel::fuzz
