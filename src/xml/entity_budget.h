// The limit on what a document may make of its DTD.
#pragma once

#include <cstdint>

#include <libxml/entities.h>

namespace tessel::xml {

// A document may expand to 1 MiB, or to ten times its size if that is more. Checking costs no more
// than the budget itself, and each call tells whether it still holds.
class EntityBudget {
public:
    explicit EntityBudget(unsigned int documentSize);

    [[nodiscard]] bool Spend(std::uint64_t bytes);
    // Spends the replacement text of an entity and of all that it refers to. Entities that nest too
    // deep, or in a circle, are beyond any budget.
    [[nodiscard]] bool SpendOn(const xmlEntity& entity, int depth = 0);
    // Spends a text and the entities of `document` that it refers to.
    [[nodiscard]] bool SpendOnText(const xmlDoc* document, const char* text, int depth = 0);

private:
    [[nodiscard]] bool SpendOnReference(const xmlDoc* document, const char* name, int length,
                                        int depth);

    std::uint64_t m_left;
};

}  // namespace tessel::xml
