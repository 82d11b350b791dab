// The names of entries. The local code page is UTF-8, so a name's bytes need no conversion, whether
// or not the archive flags them as UTF-8.
#pragma once

#include <optional>
#include <string_view>

#include <tessel/string.h>

namespace tessel {

// The part of `name` that CA_SanitizeZipPath() keeps.
std::string_view SafePart(std::string_view name);
// The same as a string, which costs no memory when all of `name` is safe. Nothing when memory runs
// out.
[[nodiscard]] std::optional<CCA_String> Sanitized(const CCA_String& name);

}  // namespace tessel
