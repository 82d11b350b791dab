/*
 * Measures how far entities would expand without building the text. The length of each text is
 * taken from one shared remainder, then its references are looked up and walked in the same way,
 * and the first failure ends the whole walk.
 */
#include "xml/entity_budget.h"

#include <algorithm>
#include <cstring>

#include <tessel/string.h>

#include "xml/libxml.h"

namespace tessel::xml {
namespace {

constexpr std::uint64_t kLeastBudget = 1 << 20;
constexpr std::uint64_t kBudgetPerByte = 10;
constexpr int kDeepestNesting = 40;

}  // namespace

// 50,000 bytes get the minimum of 1,048,576, and 200,000 bytes get 2,000,000.
EntityBudget::EntityBudget(unsigned int documentSize)
    : m_left(std::max(kLeastBudget, documentSize * kBudgetPerByte)) {}

bool EntityBudget::Spend(std::uint64_t bytes) {
    const bool holds = bytes <= m_left;
    // Overspending empties the budget, so later calls fail too unless they spend 0 bytes.
    m_left = holds ? m_left - bytes : 0;
    return holds;
}

bool EntityBudget::SpendOn(const xmlEntity& entity, int depth) {
    if (entity.etype != XML_INTERNAL_GENERAL_ENTITY || !entity.content)
        return true;
    // A circle of entities raises the depth with each step and ends here at 41.
    return depth <= kDeepestNesting && SpendOnText(entity.doc, FromXml(entity.content), depth);
}

bool EntityBudget::SpendOnText(const xmlDoc* document, const char* text, int depth) {
    if (!Spend(std::strlen(text)))
        return false;
    while ((text = std::strchr(text, '&'))) {
        const char* name = text + 1;
        // In "&a&b;" this stops at the second ampersand, where the search resumes, so only "b" is
        // looked up.
        text = name + std::strcspn(name, "&;");
        if (*text == ';' &&
            !SpendOnReference(document, name, static_cast<int>(text - name), depth + 1))
            return false;
    }
    return true;
}

bool EntityBudget::SpendOnReference(const xmlDoc* document, const char* name, int length,
                                    int depth) {
    const CCA_String terminated(name, length);
    // A shortened copy could name another entity, so it counts as failure.
    if (terminated.GetLength() != length)
        return false;
    const xmlEntity* entity = xmlGetDocEntity(document, ToXml(terminated));
    return !entity || SpendOn(*entity, depth);
}

}  // namespace tessel::xml
