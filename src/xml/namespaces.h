// Declaring namespaces.
#pragma once

#include "xml/store.h"

namespace tessel::xml {

// Declares a namespace on an element and puts the element in it, unless the prefix is taken there.
// False for a namespace without a URI, which only the default one may have empty, and when memory
// runs out.
[[nodiscard]] bool EnterNewNamespace(xmlNode* element, const char* href, const char* prefix);

// Ties each use of a loose namespace in the store's document to a declaration, which is added where
// none is in scope. False when memory runs out.
[[nodiscard]] bool DeclareLooseNamespaces(const Store& store);

}  // namespace tessel::xml
