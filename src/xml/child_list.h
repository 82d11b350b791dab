// The wrappers that a wrapper owns.
#pragma once

#include <algorithm>
#include <span>

#include "foundation/buffer.h"

namespace tessel {

class CCA_XmlImplementNode;

namespace xml {

// The listed children come first. The retired ones behind them no longer stand for a child, and are
// only kept because a caller may still hold them.
class ChildList {
public:
    using Child = CCA_XmlImplementNode*;

    std::span<Child> Listed() const { return All().first(m_listed); }
    std::span<Child> All() const { return m_slots.span().first(m_size); }

    // Makes room for `count` more. Most elements have few children, which the first step holds.
    [[nodiscard]] bool Reserve(std::size_t count) {
        constexpr std::size_t kFirstRoom = 4;
        return m_size + count <= m_slots.size() ||
               m_slots.Resize(std::max({m_size + count, std::size_t{m_size} * 2, kFirstRoom}));
    }

    // These two need room that was reserved.
    void Retire(Child child) { m_slots[m_size++] = child; }
    void Insert(std::size_t index, Child child) {
        Retire(child);
        std::rotate(All().begin() + static_cast<std::ptrdiff_t>(index), All().end() - 1,
                    All().end());
        ++m_listed;
    }

    // Searches from the back, where removing is cheap too.
    std::size_t IndexOf(const CCA_XmlImplementNode* child) const {
        std::size_t index = m_size - 1;
        while (m_slots[index] != child)
            --index;
        return index;
    }

    void Remove(const CCA_XmlImplementNode* child) {
        const std::size_t index = IndexOf(child);
        std::shift_left(All().begin() + static_cast<std::ptrdiff_t>(index), All().end(), 1);
        --m_size;
        if (index < m_listed)
            --m_listed;
    }

    // Drops the listed slots that were set to null.
    void Compact() {
        const auto gone = static_cast<unsigned int>(std::ranges::count(Listed(), nullptr));
        static_cast<void>(std::remove(All().begin(), All().end(), nullptr));
        m_size -= gone;
        m_listed -= gone;
    }

    // Null when the list is empty.
    Child TakeLast() {
        if (m_size == 0)
            return nullptr;
        m_listed = std::min(m_listed, --m_size);
        return m_slots[m_size];
    }

private:
    Buffer<Child> m_slots;
    unsigned int m_size = 0;
    unsigned int m_listed = 0;
};

}  // namespace xml
}  // namespace tessel
