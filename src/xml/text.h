// Text on its way into and out of a tree. In every result, nothing or null means failure.
#pragma once

#include <optional>

#include <tessel/string.h>

#include "xml/libxml.h"

namespace tessel::xml {

// A text that a node may take over, since libxml2 frees through the memory manager.
using TextPtr = std::unique_ptr<xmlChar, MemoryDeleter>;

[[nodiscard]] TextPtr CopyText(const xmlChar* text);
// A copy that a document can hold: characters that XML forbids are left out, and each ill-formed
// sequence of UTF-8 becomes U+FFFD, as Unicode recommends.
[[nodiscard]] TextPtr LegalText(const char* text);
// A name or URI as a document can hold it: the text itself when it is UTF-8, or else a copy that
// `copy` keeps, in which each ill-formed sequence reads U+FFFD. Null when memory runs out.
[[nodiscard]] const char* WellFormed(const char* text, TextPtr& copy);
// Mends every text of a document that is not UTF-8 in the same way, so that what is saved can be
// read. False when memory runs out, and for such a name of an entity, of a reference to one or of
// anything else that the DTD declares, which could not change without breaking what uses it.
[[nodiscard]] bool MendEncoding(xmlDoc* document);

// The text of a node of any kind, with its descendants and entities. Unlike xmlNodeGetContent it
// takes linear time and never gives a part for the whole.
[[nodiscard]] std::optional<CCA_String> TextOf(const xmlNode* node);
// The number of nodes that reading the text of `node` passes.
std::size_t CountTextFragments(const xmlNode* node);

// libxml2 saves the default of an attribute as it holds it, so it is given one in which the
// characters that would not be read back are references. TextOf undoes that.
[[nodiscard]] std::optional<CCA_String> EscapeDefault(const xmlChar* value);

// The conversions of CCA_StringConverter, with failure told apart from empty text. Null is empty.
[[nodiscard]] std::optional<CCA_WString> Utf8ToWide(const char* text);
[[nodiscard]] std::optional<CCA_String> WideToUtf8(const CA_WChar* text);
[[nodiscard]] std::optional<CCA_WString> LocalToWide(const char* text);
[[nodiscard]] std::optional<CCA_String> WideToLocal(const CA_WChar* text);

}  // namespace tessel::xml
