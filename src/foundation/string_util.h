// Between the library's strings and views of their text.
#pragma once

#include <optional>
#include <string_view>

#include <tessel/string.h>

#include "foundation/checked.h"

namespace tessel {

// The whole text, zeros included; valid until the string changes.
inline std::string_view ViewOf(const CCA_String& text) {
    return {text, static_cast<std::size_t>(text.GetLength())};
}

// A string that shares its text with no other; nothing when memory runs out.
[[nodiscard]] inline std::optional<CCA_String> CopyOf(std::string_view text) {
    CCA_String copy(text.data(), CheckedCast<int>(text.size()).value_or(0));
    if (ViewOf(copy).size() != text.size())
        return std::nullopt;
    return copy;
}

}  // namespace tessel
